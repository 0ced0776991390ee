// Builds PASSCAL packets for tests: any of the 13 packet types with chosen
// header fields and body bytes, data (DT) packets in the four sample
// encodings, and files holding a sequence of packets.
//
//   pb::Header h;                       // DT, unit 0x1234, event 1, ...
//   h.unit = 0x91F5; h.channel = 2;
//   size_t used = 0;
//   pb::Packet dt = pb::make_dt_steim1(h, samples, &used);
//   pb::Packet eh = pb::make_packet("EH", h).text(60, "KW1 ").text(88, "200 ");
//   dt.flags(pb::FLAG_EXT).u8(300, 0xFF);          // setters chain
//   pb::write_packets(path, {eh, dt});
//   decoder(&chn, dt.data(), Data_buf);
//
// Numbers given to header setters are written the way the packet holds them:
// BCD fields in BCD (two digits per byte, high nibble first, value taken
// modulo the field's width), the unit ID big-endian binary.  Any byte can be
// overwritten afterwards with the raw setters (u8, bytes_at, ...) to build
// malformed packets (BCD nibbles above 9 and the like).  Offsets beyond the
// 1024-byte packet throw std::out_of_range.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packet.h"         // PKT_* offsets, FLAG_EXT, FLAG_BANK1, PktType
#include "steim_encoder.h"  // steim1_encode, steim2_encode, steim_word, ...

namespace pb {

using pk::FLAG_BANK1;
using pk::FLAG_EXT;

// Packet time DDD HH MM SS mmm (day of year from 1).
struct Time {
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// Header fields of a packet.  Bytes 0-15 are written for every type; bytes
// 16-23 (event, stream, channel, sample count, flags, format) only for the
// types that carry them: DT, EH, ET, NH and NT.
struct Header {
    std::string type = "DT";  // two letters, written as given (may be invalid)
    int experiment = 0;       // byte 2, 2 BCD digits
    int year = 5;             // byte 3, year within the century (5 = 2005)
    uint16_t unit = 0x1234;   // bytes 4-5, big-endian
    Time time{};              // bytes 6-11
    int bytes = -1;           // bytes 12-13; -1: natural value (below)
    int seq = 1;              // bytes 14-15
    int event = 1;            // bytes 16-17
    int stream = 0;           // byte 18, from 0
    int channel = 0;          // byte 19, from 0
    int nsamp = -1;           // bytes 20-21; -1: DT makers write the count encoded, others 0
    uint8_t flags = 0;        // byte 22
    int format = -1;          // byte 23; -1: DT makers write 0x16, 0x32, 0xC0, 0xC2, others 0
};
// Natural byte count: 1024, except 16/32-bit DT packets (start of the
// samples plus their bytes, as recorders write them) and SH packets made by
// make_sh (24 plus the text length).

enum class Encoding { Int16, Int32, Steim1, Steim2 };

// One 1024-byte packet.  Setters return *this so that they chain.
class Packet {
public:
    Packet();                          // 1024 zero bytes
    explicit Packet(const Header& h);  // same as make_packet(h.type, h)

    // Header fields (BCD unless noted).
    Packet& type(std::string_view two_letters);
    Packet& experiment(int v);
    Packet& year(int yy);
    Packet& unit(uint16_t id);  // binary big-endian
    Packet& time(const Time& t);
    Packet& time(int day, int hour, int minute, int second, int msec);
    Packet& byte_count(int n);
    Packet& seq(int n);
    Packet& event(int n);
    Packet& stream(int n);
    Packet& channel(int n);
    Packet& nsamp(int n);
    Packet& flags(uint8_t f);   // raw byte 22
    Packet& format(uint8_t f);  // raw byte 23

    // Raw body writes at any offset.
    Packet& u8(size_t off, uint8_t v);
    Packet& bytes_at(size_t off, std::span<const uint8_t> b);
    Packet& bytes_at(size_t off, std::initializer_list<uint8_t> b);
    Packet& fill(size_t off, size_t n, uint8_t v);
    Packet& text(size_t off, std::string_view s);                // as given, no terminator
    Packet& text(size_t off, std::string_view s, size_t width);  // cut or blank-padded to width
    Packet& bcd(size_t off, unsigned value, size_t nbytes);      // 2*nbytes digits
    Packet& be16(size_t off, uint16_t v);
    Packet& be32(size_t off, uint32_t v);
    // Steim frame word (frame 1-15, word 0-15), big-endian.
    Packet& steim(int frame, int word, uint32_t v);

    // Access.
    uint8_t* data() { return b_.data(); }
    const uint8_t* data() const { return b_.data(); }
    std::array<uint8_t, pk::PKT_SIZE>& bytes() { return b_; }
    const std::array<uint8_t, pk::PKT_SIZE>& bytes() const { return b_; }
    uint8_t operator[](size_t i) const { return b_.at(i); }
    uint32_t be32_at(size_t off) const;
    bool operator==(const Packet&) const = default;

private:
    std::array<uint8_t, pk::PKT_SIZE> b_{};
};

// A packet of the given type with the header fields of h (h.type ignored).
// The body of the text-bodied types (EH, ET, SH, SC, DS, CD, OM, AD, NH, NT)
// is filled with blanks, as recorders leave unused text fields; DT, DR, FD
// and unknown types get zero bytes.
Packet make_packet(std::string_view type, const Header& h = {});
// An SH packet carrying the text from byte 24; byte count 24 + text length
// unless h.bytes is given.
Packet make_sh(const Header& h, std::string_view text);

// Data packets.  Each writes as many of the samples as fit in one packet,
// stores that number in *used (when not null) and in the sample count
// (unless h.nsamp >= 0).  16/32-bit samples start at byte 24, or 64 when
// h.flags has FLAG_EXT; Steim frames always start at byte 64.  `prev` is the
// channel's previous sample, from which the first Steim difference is taken
// (0 for the first packet: the first difference is then the first sample).
// Int16 throws std::out_of_range for a sample outside 16 bits; Steim2 throws
// std::domain_error for a difference outside 30 bits.
Packet make_dt_int16(const Header& h, std::span<const int32_t> samples, size_t* used = nullptr);
Packet make_dt_int32(const Header& h, std::span<const int32_t> samples, size_t* used = nullptr);
Packet make_dt_steim1(const Header& h, std::span<const int32_t> samples, size_t* used = nullptr,
                      int32_t prev = 0);
Packet make_dt_steim2(const Header& h, std::span<const int32_t> samples, size_t* used = nullptr,
                      int32_t prev = 0);
Packet make_dt(Encoding enc, const Header& h, std::span<const int32_t> samples, size_t* used = nullptr,
               int32_t prev = 0);
// Most samples of the encoding in one packet for the given flags (Steim:
// the upper bound 892 / 1561; the real number depends on the differences).
size_t dt_capacity(Encoding enc, uint8_t flags = 0);

// Splits a whole series into consecutive DT packets of one channel: the
// first gets h, each next one the sequence number plus 1 (modulo 10000) and,
// when rate > 0, the time of its first sample (rounded to the millisecond,
// day of year and year carried over).  Steim packets chain their first
// difference to the previous packet's last sample (`prev` for the first).
std::vector<Packet> make_dt_series(Encoding enc, const Header& h, std::span<const int32_t> samples,
                                   double rate = 0.0, int32_t prev = 0);
// Time plus ms milliseconds (day and year carried; year is within the century).
void advance(Time& t, int& year, long long ms);

// Files.  write_* create or truncate; append_* add at the end.  All throw
// std::runtime_error when the file cannot be written.
void write_packets(const std::string& path, std::span<const Packet> pkts);
void write_packets(const std::string& path, std::initializer_list<Packet> pkts);
void append_packets(const std::string& path, std::span<const Packet> pkts);
void write_bytes(const std::string& path, std::span<const uint8_t> bytes);  // e.g. a cut packet
std::vector<uint8_t> concat(std::span<const Packet> pkts);
// Reads a packet file back; a trailing piece shorter than 1024 bytes is dropped.
std::vector<Packet> read_packets(const std::string& path);

}  // namespace pb
