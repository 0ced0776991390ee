/*
 * Writes labelled packet fields to a log. Table rows pass from put_fields to put_field, which
 * tests the field's range through inside_packet before it prints the label or reads a byte, then
 * picks the writer by the row's kind.
 */
#include "listing_text.h"

#include "console_text.h"
#include "packet.h"

namespace pk {

namespace {

// Sixteen single characters followed by the line end; a blank becomes '_'
// when asked for.
void put_sixteen(FILE* fp, const uint8_t* p, bool blank_as_underscore) {
    for (size_t i = 0; i < 16; ++i) {
        const char c = Printable_char(static_cast<char>(p[i]));
        std::fprintf(fp, "%c", blank_as_underscore && c == ' ' ? '_' : c);
    }
    std::fprintf(fp, "\r\n");
}

}  // namespace

std::string shown_text(const uint8_t* p, size_t n) { return Printable_field(pkt_text(p), n); }

char shown_char(uint8_t c) { return Printable_char(static_cast<char>(c)); }

// Testing pos first keeps PKT_SIZE - pos from wrapping below zero, and no sum is formed that could
// overflow: with 1024 bytes, pos 1000 and n 24 pass, n 25 fails.
bool inside_packet(size_t pos, size_t n) { return pos <= PKT_SIZE && n <= PKT_SIZE - pos; }

bool put_field(FILE* fp, const uint8_t* pkt, size_t base, const TextField& f) {
    const size_t pos = base + f.off;
    if (!inside_packet(pos, f.width)) return false;
    std::fputs(f.label, fp);
    switch (f.kind) {
        case FieldKind::Text: std::fprintf(fp, f.fmt, shown_text(pkt + pos, f.width).c_str()); break;
        case FieldKind::Channels: put_sixteen(fp, pkt + pos, true); break;
        case FieldKind::RawChars: put_sixteen(fp, pkt + pos, false); break;
    }
    return true;
}

void put_fields(FILE* fp, const uint8_t* pkt, size_t base, const TextField* fields, size_t n) {
    for (size_t i = 0; i < n; ++i) put_field(fp, pkt, base, fields[i]);
}

}  // namespace pk
