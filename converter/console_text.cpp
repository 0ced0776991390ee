/*
 * Makes text fit to print under two policies. Packet text swaps each unprintable byte for "?", one
 * for one, so column widths hold; names are escaped instead and may grow. Shown_name relies on
 * utf8_length to tell which bytes above ASCII may pass unchanged.
 */
#include "console_text.h"

#include <cstdio>
#include <cstring>

namespace pk {

char Printable_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E ? c : '?';
}

std::string Printable(const char* text, std::size_t max) {
    // strnlen stops at max, so a packet field that fills its width needs no closing NUL.
    std::string s(text, strnlen(text, max));
    for (char& c : s) c = Printable_char(c);
    return s;
}

std::string Printable_field(const char* field, std::size_t width) {
    // Copies past any NUL, so all `width` bytes must be readable.
    std::string s(field, width);
    for (char& c : s)
        if (c != '\0') c = Printable_char(c);
    return s;
}

namespace {

// Length of the UTF-8 character that starts at s[i] (2 to 4 bytes), or 0
// when the bytes there are no well-formed character above U+009F (C1
// controls, U+0080-U+009F, are escaped like the C0 ones).
std::size_t utf8_length(const std::string& s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    unsigned cp = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    // Smallest code point allowed for each length, which refuses overlong forms: E0 80 AF decodes
    // to 0x2F, below 0x800.
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp <= 0x9F) return 0;
    return n;
}

}  // namespace

std::string Shown_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto u = static_cast<unsigned char>(name[i]);
        if (u >= 0x20 && u < 0x7F) {
            out += name[i++];
            continue;
        }
        // On 0 only this one byte is escaped and the scan resumes at the next, so C2 85 becomes
        // "\xC2\x85".
        if (const std::size_t n = u >= 0x80 ? utf8_length(name, i) : 0) {
            out.append(name, i, n);
            i += n;
            continue;
        }
        char esc[8];
        if (u == '\n')
            std::strcpy(esc, "\\n");
        else if (u == '\r')
            std::strcpy(esc, "\\r");
        else if (u == '\t')
            std::strcpy(esc, "\\t");
        else
            std::snprintf(esc, sizeof esc, "\\x%02X", u);
        out += esc;
        ++i;
    }
    return out;
}

}  // namespace pk
