// Helpers shared by the packet listings of the unit log: labelled text
// fields taken from fixed positions of a 1024-byte packet.
//
// Every field printer checks that the whole field lies inside the packet and
// prints nothing at all for a field that would reach past its last byte, so
// that no listing reads beyond the packet whatever its contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pk {

// How a field's bytes are written.
enum class FieldKind {
    Text,      // printed with the value format, e.g. "%.24s\r\n"
    Channels,  // 16 characters, a blank written as '_', then "\r\n"
    RawChars,  // 16 characters as they stand, then "\r\n"
};

// Precision N of the first "%.N" in a value format; 0 when there is none.
constexpr size_t format_precision(const char* fmt) {
    for (; *fmt != '\0'; ++fmt) {
        if (fmt[0] != '%' || fmt[1] != '.') continue;
        size_t n = 0;
        for (const char* d = fmt + 2; *d >= '0' && *d <= '9'; ++d) n = n * 10 + size_t(*d - '0');
        return n;
    }
    return 0;
}

// One labelled field: its position (from the start of the packet or of a
// repeated block), its label and how its value is written.
struct TextField {
    size_t off;
    const char* label;
    const char* fmt;  // Text only: value format with the field width as precision
    FieldKind kind;
    size_t width;  // bytes the value occupies in the packet
};

constexpr TextField text_field(size_t off, const char* label, const char* fmt) {
    return {off, label, fmt, FieldKind::Text, format_precision(fmt)};
}
constexpr TextField channels_field(size_t off, const char* label) {
    return {off, label, nullptr, FieldKind::Channels, 16};
}
constexpr TextField raw_chars_field(size_t off, const char* label) {
    return {off, label, nullptr, FieldKind::RawChars, 16};
}

// True when every field of the table has a width, i.e. every value format
// names its field width; the tables check this at compile time.
template <size_t N>
constexpr bool all_sized(const TextField (&fields)[N]) {
    for (const TextField& f : fields)
        if (f.width == 0) return false;
    return true;
}

// Packet bytes seen as characters.
inline const char* pkt_text(const uint8_t* p) { return reinterpret_cast<const char*>(p); }
// The n packet bytes at p as the logs show them: each byte outside printable
// ASCII as "?" (as on the console), a NUL kept so that a "%.Ns" print still
// stops there.  A `cat` of a log cannot drive the terminal.
std::string shown_text(const uint8_t* p, size_t n);
// One packet byte as the logs show it.
char shown_char(uint8_t c);

// True when the n bytes from packet position pos lie inside the packet.
bool inside_packet(size_t pos, size_t n);

// Writes the label and the value of field f of the block starting at packet
// position base; writes nothing when the field does not lie whole inside
// the packet.  Returns whether it wrote the field.
bool put_field(FILE* fp, const uint8_t* pkt, size_t base, const TextField& f);

// put_field for each of the n fields, in order.
void put_fields(FILE* fp, const uint8_t* pkt, size_t base, const TextField* fields, size_t n);

template <size_t N>
void put_fields(FILE* fp, const uint8_t* pkt, size_t base, const TextField (&fields)[N]) {
    put_fields(fp, pkt, base, fields, N);
}

}  // namespace pk
