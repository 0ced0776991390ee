/*
 * Builds 1024-byte packets in memory, packs most header numbers as BCD, and moves packets to and
 * from files. The setters return the packet itself, so calls chain and a later one overwrites an
 * earlier one. Every data packet starts from make_packet by way of dt_shell, gets its samples, and
 * ends in finish_dt, which fills in the count and length the caller left open. A negative format,
 * sample count or byte count in the header means "work it out". make_dt_series repeats this over a
 * long run of samples, carrying position, last sample, sequence number and time onward.
 */
#include "packet_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

using namespace pk;

namespace pb {
namespace {

bool carries_event_fields(std::string_view t) {
    return t == "DT" || t == "EH" || t == "ET" || t == "NH" || t == "NT";
}

// make_packet fills the body of these types with blanks.
bool has_text_body(std::string_view t) {
    for (std::string_view c : {"EH", "ET", "SH", "SC", "DS", "CD", "OM", "AD", "NH", "NT"})
        if (t == c) return true;
    return false;
}

// Compares by subtraction, since off + n could wrap around for huge values. At offset 1020, 4
// bytes pass and 5 throw.
void check_range(size_t off, size_t n) {
    if (off > PKT_SIZE || n > PKT_SIZE - off)
        throw std::out_of_range("packet write of " + std::to_string(n) + " bytes at offset " +
                                std::to_string(off) + " leaves the 1024-byte packet");
}

// Cuts a number down to the two decimal digits per byte that BCD can hold. For two bytes the limit
// is 10000: 12345 becomes 2345, and -1 becomes 9999 because a negative remainder is lifted by the
// limit.
unsigned modulo_digits(int v, size_t nbytes) {
    unsigned lim = 1;
    for (size_t i = 0; i < nbytes; ++i) lim *= 100;
    long long x = v % static_cast<long long>(lim);
    if (x < 0) x += lim;
    return unsigned(x);
}

// Integer samples begin later when the flags announce an extended header, which leaves less room
// for them.
size_t int_start(uint8_t flags) { return (flags & FLAG_EXT) ? PKT_DATA_EXT : PKT_DATA; }

// Two-digit years 85 to 99 belong to the 1900s and 0 to 84 to the 2000s, so 0 is 2000, a leap
// year.
int days_in_year(int yy) {
    const int full = yy > 84 ? 1900 + yy : 2000 + yy;
    const bool leap = (full % 4 == 0 && full % 100 != 0) || full % 400 == 0;
    return leap ? 366 : 365;
}

// DT packet with the header of h; the sample count and format default to
// the encoded count and the encoding's usual format code.
Packet dt_shell(const Header& h, uint8_t usual_format) {
    Packet p = make_packet("DT", h);
    if (h.format < 0) p.format(usual_format);
    return p;
}

// Replaces the provisional values of make_packet, a count of 0 and a length of 1024, unless the
// caller gave explicit ones. Explicit values stay even if they disagree with the samples, which
// allows deliberately inconsistent headers.
void finish_dt(Packet& p, const Header& h, size_t n, size_t* used, int natural_bytes) {
    if (h.nsamp < 0) p.nsamp(int(n));
    if (h.bytes < 0) p.byte_count(natural_bytes);
    if (used) *used = n;
}

Packet make_steim(const Header& h, std::span<const int32_t> s, size_t* used, int32_t prev, bool two) {
    Packet p = dt_shell(h, two ? 0xC2 : 0xC0);
    const size_t n =
        two ? steim2_encode(s, prev, p.data() + STEIM_START) : steim1_encode(s, prev, p.data() + STEIM_START);
    // The length is the full packet, however few samples were encoded.
    finish_dt(p, h, n, used, int(PKT_SIZE));
    return p;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

void put_file(const std::string& path, const char* mode, std::span<const uint8_t> bytes) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), mode));
    if (!f) throw std::runtime_error("cannot open " + path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        throw std::runtime_error("cannot write " + path);
    // Buffered data may fail to reach the disk only at the close, so its result is checked.
    // release hands over the pointer first, otherwise the deleter would close the file a second
    // time.
    if (std::fclose(f.release()) != 0) throw std::runtime_error("cannot close " + path);
}

}  // namespace

Packet::Packet() = default;

Packet::Packet(const Header& h) : Packet(make_packet(h.type, h)) {}

Packet& Packet::type(std::string_view two_letters) { return text(PKT_TYPE, two_letters, 2); }
Packet& Packet::experiment(int v) { return bcd(PKT_EXPT, modulo_digits(v, 1), 1); }
Packet& Packet::year(int yy) { return bcd(PKT_YEAR, modulo_digits(yy, 1), 1); }
Packet& Packet::unit(uint16_t id) { return be16(PKT_UNIT, id); }
Packet& Packet::time(const Time& t) { return time(t.day, t.hour, t.minute, t.second, t.msec); }
// Writes twelve digits, DDDHHMMSSmmm, two to a byte. Day 1, 00:00:30.100 gives hi 100 and lo
// 30100, so the text 001000030100 and the bytes 00 10 00 03 01 00. Day and millisecond wrap at
// 1000, the other fields at 100; hour 25 is therefore written as it is.
Packet& Packet::time(int day, int hour, int minute, int second, int msec) {
    const unsigned d = modulo_digits(day, 2) % 1000;
    const unsigned hi = d * 100 + modulo_digits(hour, 1);  // DDDHH
    const unsigned lo = (modulo_digits(minute, 1) * 100 + modulo_digits(second, 1)) * 1000 +
                        modulo_digits(msec, 2) % 1000;  // MMSSmmm
    // 12 digits: DDDHH (5) + MMSSmmm (7).
    char digits[13];
    std::snprintf(digits, sizeof digits, "%05u%07u", hi, lo);
    for (size_t i = 0; i < 6; ++i)
        b_[PKT_TIME + i] = uint8_t(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
    return *this;
}
Packet& Packet::byte_count(int n) { return bcd(PKT_BYTES, modulo_digits(n, 2), 2); }
Packet& Packet::seq(int n) { return bcd(PKT_SEQ, modulo_digits(n, 2), 2); }
Packet& Packet::event(int n) { return bcd(PKT_EVENT, modulo_digits(n, 2), 2); }
Packet& Packet::stream(int n) { return bcd(PKT_STREAM, modulo_digits(n, 1), 1); }
Packet& Packet::channel(int n) { return bcd(PKT_CHANNEL, modulo_digits(n, 1), 1); }
Packet& Packet::nsamp(int n) { return bcd(PKT_NSAMP, modulo_digits(n, 2), 2); }
Packet& Packet::flags(uint8_t f) { return u8(PKT_FLAGS, f); }
Packet& Packet::format(uint8_t f) { return u8(PKT_FORMAT, f); }

Packet& Packet::u8(size_t off, uint8_t v) {
    check_range(off, 1);
    b_[off] = v;
    return *this;
}
Packet& Packet::bytes_at(size_t off, std::span<const uint8_t> b) {
    check_range(off, b.size());
    std::copy(b.begin(), b.end(), b_.begin() + std::ptrdiff_t(off));
    return *this;
}
Packet& Packet::bytes_at(size_t off, std::initializer_list<uint8_t> b) {
    return bytes_at(off, std::span<const uint8_t>(b.begin(), b.size()));
}
Packet& Packet::fill(size_t off, size_t n, uint8_t v) {
    check_range(off, n);
    std::fill_n(b_.begin() + std::ptrdiff_t(off), n, v);
    return *this;
}
Packet& Packet::text(size_t off, std::string_view s) {
    check_range(off, s.size());
    std::copy(s.begin(), s.end(), b_.begin() + std::ptrdiff_t(off));
    return *this;
}
// Fixed-width field: blanks go in first, then the text over them, so short text is padded and long
// text cut.
Packet& Packet::text(size_t off, std::string_view s, size_t width) {
    check_range(off, width);
    fill(off, width, ' ');
    return text(off, s.substr(0, width));
}
// Works from the last byte back, taking two digits each time: 1234 in two bytes becomes 0x12 0x34.
// Digits that do not fit are dropped at the high end.
Packet& Packet::bcd(size_t off, unsigned value, size_t nbytes) {
    check_range(off, nbytes);
    for (size_t i = nbytes; i-- > 0;) {
        const unsigned two = value % 100;
        value /= 100;
        b_[off + i] = uint8_t(((two / 10) << 4) | (two % 10));
    }
    return *this;
}
Packet& Packet::be16(size_t off, uint16_t v) { return bytes_at(off, {uint8_t(v >> 8), uint8_t(v)}); }
Packet& Packet::be32(size_t off, uint32_t v) {
    return bytes_at(off, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
Packet& Packet::steim(int frame, int word, uint32_t v) {
    if (frame < 1 || frame > 15 || word < 0 || word > 15)
        throw std::out_of_range("Steim frame 1-15 and word 0-15 expected");
    return be32(steim_word(frame, word), v);
}
uint32_t Packet::be32_at(size_t off) const {
    check_range(off, 4);
    return (uint32_t(b_[off]) << 24) | (uint32_t(b_[off + 1]) << 16) | (uint32_t(b_[off + 2]) << 8) |
           uint32_t(b_[off + 3]);
}

// The blanks must go in before the header fields, because they start at byte 16 and would wipe out
// any field from there on. Types without event fields ignore those members of h, so their place
// keeps the blanks or the packet's initial bytes.
Packet make_packet(std::string_view type, const Header& h) {
    Packet p;
    if (has_text_body(type)) p.fill(16, PKT_SIZE - 16, ' ');
    p.type(type).experiment(h.experiment).year(h.year).unit(h.unit).time(h.time);
    p.byte_count(h.bytes < 0 ? int(PKT_SIZE) : h.bytes).seq(h.seq);
    if (carries_event_fields(type)) {
        p.event(h.event).stream(h.stream).channel(h.channel).nsamp(std::max(h.nsamp, 0));
        p.flags(h.flags).format(uint8_t(std::max(h.format, 0)));
    }
    return p;
}

// The length covers header and text, without the blanks behind them. Text too long for the packet
// throws.
Packet make_sh(const Header& h, std::string_view text) {
    Packet p = make_packet("SH", h);
    p.text(PKT_DATA, text);
    if (h.bytes < 0) p.byte_count(int(PKT_DATA + text.size()));
    return p;
}

// Takes as many samples as fit and leaves the rest; used tells the caller where to go on. A sample
// outside 16 bits throws instead of being cut silently.
Packet make_dt_int16(const Header& h, std::span<const int32_t> s, size_t* used) {
    Packet p = dt_shell(h, 0x16);
    const size_t start = int_start(h.flags);
    const size_t n = std::min(s.size(), (PKT_SIZE - start) / 2);
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < INT16_MIN || s[i] > INT16_MAX)
            throw std::out_of_range("make_dt_int16: sample " + std::to_string(s[i]) + " outside 16 bits");
        p.be16(start + 2 * i, uint16_t(s[i]));
    }
    finish_dt(p, h, n, used, int(start + 2 * n));
    return p;
}

// Same scheme as the 16-bit packet with four bytes per sample, so no range check is needed.
Packet make_dt_int32(const Header& h, std::span<const int32_t> s, size_t* used) {
    Packet p = dt_shell(h, 0x32);
    const size_t start = int_start(h.flags);
    const size_t n = std::min(s.size(), (PKT_SIZE - start) / 4);
    for (size_t i = 0; i < n; ++i) p.be32(start + 4 * i, uint32_t(s[i]));
    finish_dt(p, h, n, used, int(start + 4 * n));
    return p;
}

// prev is the sample before s[0], from which the first difference is taken; it matters when a
// packet continues a channel.
Packet make_dt_steim1(const Header& h, std::span<const int32_t> s, size_t* used, int32_t prev) {
    return make_steim(h, s, used, prev, false);
}

Packet make_dt_steim2(const Header& h, std::span<const int32_t> s, size_t* used, int32_t prev) {
    return make_steim(h, s, used, prev, true);
}

Packet make_dt(Encoding enc, const Header& h, std::span<const int32_t> s, size_t* used, int32_t prev) {
    switch (enc) {
        case Encoding::Int16: return make_dt_int16(h, s, used);
        case Encoding::Int32: return make_dt_int32(h, s, used);
        case Encoding::Steim1: return make_dt_steim1(h, s, used, prev);
        case Encoding::Steim2: break;
    }
    return make_dt_steim2(h, s, used, prev);
}

// For the integer formats this is exact. For Steim it is the upper limit, reached only when every
// difference is small enough for the densest packing, and the flags play no part.
size_t dt_capacity(Encoding enc, uint8_t flags) {
    switch (enc) {
        case Encoding::Int16: return (PKT_SIZE - int_start(flags)) / 2;
        case Encoding::Int32: return (PKT_SIZE - int_start(flags)) / 4;
        case Encoding::Steim1: return 892;  // 13 + 14 * 15 words of four differences
        case Encoding::Steim2: break;
    }
    return 1561;  // 223 words of seven differences
}

// Turns the time into milliseconds since the start of the year, adds ms, and moves across years
// until the total lies within one. Day 365 of year 5 at 23:59:59.500 plus 1000 ms leaves 500,
// which is day 1 of year 6 at 00:00:00.500. A negative ms goes back the same way.
void advance(Time& t, int& year, long long ms) {
    long long total = ((((t.day - 1) * 24LL + t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.msec + ms;
    const long long day_ms = 86400000LL;
    while (total < 0) {
        // The year steps back before its days are added, since it is the earlier year's length
        // that counts. Adding 99 keeps 0 from going negative and makes it 99.
        year = (year + 99) % 100;
        total += days_in_year(year) * day_ms;
    }
    while (total >= days_in_year(year) * day_ms) {
        // Here the days come off before the year moves on, as they are those of the year being
        // left.
        total -= days_in_year(year) * day_ms;
        year = (year + 1) % 100;
    }
    t.day = int(total / day_ms) + 1;
    total %= day_ms;
    t.hour = int(total / 3600000);
    t.minute = int(total / 60000 % 60);
    t.second = int(total / 1000 % 60);
    t.msec = int(total % 1000);
}

std::vector<Packet> make_dt_series(Encoding enc, const Header& h, std::span<const int32_t> s, double rate,
                                   int32_t prev) {
    std::vector<Packet> out;
    Header cur = h;
    size_t pos = 0;
    do {
        size_t used = 0;
        out.push_back(make_dt(enc, cur, s.subspan(pos), &used, prev));
        if (used == 0) break;  // nothing left (or an empty series: one empty packet)
        // The next packet's first difference is taken from the last sample of this one.
        prev = s[pos + used - 1];
        pos += used;
        cur.seq = (cur.seq + 1) % 10000;
        if (rate > 0) {
            // Time restarts from h and is computed from the total sample position, so rounding
            // does not pile up: at 3 Hz, sample 1000 lies 333333 ms in, while two rounded steps of
            // 500 would give 333334. With a rate of 0 or less every packet keeps the time of h.
            cur.time = h.time;
            cur.year = h.year;
            advance(cur.time, cur.year, std::llround(double(pos) * 1000.0 / rate));
        }
    } while (pos < s.size());
    return out;
}

std::vector<uint8_t> concat(std::span<const Packet> pkts) {
    std::vector<uint8_t> all;
    all.reserve(pkts.size() * PKT_SIZE);
    for (const Packet& p : pkts) all.insert(all.end(), p.bytes().begin(), p.bytes().end());
    return all;
}

void write_packets(const std::string& path, std::span<const Packet> pkts) {
    put_file(path, "wb", concat(pkts));
}
void write_packets(const std::string& path, std::initializer_list<Packet> pkts) {
    write_packets(path, std::span<const Packet>(pkts.begin(), pkts.size()));
}
void append_packets(const std::string& path, std::span<const Packet> pkts) {
    put_file(path, "ab", concat(pkts));
}
void write_bytes(const std::string& path, std::span<const uint8_t> bytes) { put_file(path, "wb", bytes); }

// Reads whole packets only: a shorter remainder at the end makes the read fail, and it is dropped
// without an error.
std::vector<Packet> read_packets(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<Packet> out;
    Packet p;
    while (in.read(reinterpret_cast<char*>(p.data()), std::streamsize(PKT_SIZE))) out.push_back(p);
    return out;
}

}  // namespace pb
