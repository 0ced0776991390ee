// The SAC binary file as pk_sac writes it and pk_look reads it: header
// version 6, big-endian, a 632-byte header followed by single-precision
// samples.  The header is 110 four-byte words (70 floats, then 40 integers:
// 15 plain, 20 enumerated, 5 logical) and 192 bytes of character fields.
// Only the fields this tool chest uses are named; every other one stays at
// its undefined value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sacfmt {

inline constexpr size_t HEADER_BYTES = 632;
inline constexpr int N_FLOATS = 70;        // words 0-69
inline constexpr int FIRST_LOGICAL = 105;  // words 105-109 are logical
inline constexpr int N_WORDS = 110;
inline constexpr size_t CHAR_START = 4 * N_WORDS;  // 440: the character fields
inline constexpr size_t CHAR_BYTES = HEADER_BYTES - CHAR_START;
static_assert(CHAR_BYTES == 192);

// Word indices (byte offset = 4 * index).
enum Word : int {
    DELTA = 0,
    DEPMIN = 1,
    DEPMAX = 2,
    SCALE = 3,
    ODELTA = 4,
    B = 5,
    E = 6,
    O = 7,
    STLA = 31,
    STLO = 32,
    STEL = 33,
    STDP = 34,
    DEPMEN = 56,
    CMPAZ = 57,
    CMPINC = 58,
    NZYEAR = 70,
    NZJDAY = 71,
    NZHOUR = 72,
    NZMIN = 73,
    NZSEC = 74,
    NZMSEC = 75,
    NVHDR = 76,
    NPTS = 79,
    IFTYPE = 85,
    IDEP = 86,
    IZTYPE = 87,
    IEVTYP = 92,
    IQUAL = 93,
    ISYNTH = 94,
    LEVEN = 105,
    LPSPOL = 106,
};

// A character field: byte offset in the header and width.
struct Text {
    size_t offset;
    size_t width;
};
inline constexpr Text KSTNM{440, 8};
inline constexpr Text KEVNM{448, 16};  // the only 16-character field
inline constexpr Text KHOLE{464, 8};
inline constexpr Text KCMPNM{600, 8};
inline constexpr Text KNETWK{608, 8};
inline constexpr Text KDATRD{616, 8};
inline constexpr Text KINST{624, 8};

// Undefined values.
inline constexpr float UNDEF_FLOAT = -12345.0f;
inline constexpr int32_t UNDEF_INT = -12345;
inline constexpr char UNDEF_TEXT[] = "-12345";  // blank-padded to the field's width

// Enumerated values.
inline constexpr int32_t ITIME = 1;    // IFTYPE: time series of evenly spaced samples
inline constexpr int32_t IUNKN = 5;    // unknown (IDEP, IZTYPE, IEVTYP)
inline constexpr int32_t IGOOD = 45;   // IQUAL: good data
inline constexpr int32_t IRLDTA = 49;  // ISYNTH: real data

inline constexpr int32_t HEADER_VERSION = 6;  // NVHDR

// NPTS is a signed 32-bit word: the most samples a file can count.
inline constexpr uint32_t MAX_NPTS = 2147483647u;

}  // namespace sacfmt
