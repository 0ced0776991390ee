// Layout of a PASSCAL packet: 1024 bytes, a 16-byte common header, the data
// packet header, the flags and data-format bytes and the packet type codes.
// BCD fields hold two digits per byte, high nibble first; binary fields are
// big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pk {

inline constexpr size_t PKT_SIZE = 1024;

// Common header.
inline constexpr size_t PKT_TYPE = 0;    // 2 ASCII letters
inline constexpr size_t PKT_EXPT = 2;    // BCD, 2 digits
inline constexpr size_t PKT_YEAR = 3;    // BCD, 2 digits (above 84: 19yy)
inline constexpr size_t PKT_UNIT = 4;    // binary big-endian u16
inline constexpr size_t PKT_TIME = 6;    // BCD DDDHHMMSSmmm, 6 bytes
inline constexpr size_t PKT_BYTES = 12;  // BCD, 4 digits
inline constexpr size_t PKT_SEQ = 14;    // BCD, 4 digits

// Data packet header (event headers share 16-18 and 22-23).
inline constexpr size_t PKT_EVENT = 16;    // BCD, 4 digits
inline constexpr size_t PKT_STREAM = 18;   // BCD, 2 digits, from 0
inline constexpr size_t PKT_CHANNEL = 19;  // BCD, 2 digits, from 0
inline constexpr size_t PKT_NSAMP = 20;    // BCD, 4 digits
inline constexpr size_t PKT_FLAGS = 22;
inline constexpr size_t PKT_FORMAT = 23;
inline constexpr size_t PKT_DATA = 24;      // sample area
inline constexpr size_t PKT_DATA_EXT = 64;  // sample area after the 40-byte extension

inline constexpr uint8_t FLAG_BANK1 = 0x04;  // EH/ET: channels 17-32, does not open/close
inline constexpr uint8_t FLAG_EXT = 0x08;    // DT: 40-byte extension at bytes 24-63

// Packet type numbers; their code letters, names and listings are the rows
// of packet_types.
enum PktType : int {
    PT_NONE = 0,
    PT_EH = 1,
    PT_ET,
    PT_DT,
    PT_SH,
    PT_SC,
    PT_DS,
    PT_CD,
    PT_OM,
    PT_AD,
    PT_DR,
    PT_NH,
    PT_NT,
    PT_FD
};

}  // namespace pk
