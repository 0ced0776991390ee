// BCD, byte-order and number primitives used to read packet fields.
// BCD nibbles above 9 are never rejected: as characters they become ':' to
// '?', as values they count 10 to 15.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pk {

// Writes 2n digit characters (no NUL): '0' + high nibble, '0' + low nibble.
void unbcd(char* dst, const uint8_t* src, uint16_t n);
// Value of the 2n BCD digits, modulo 65536.  Inline: every data packet's
// sample count goes through it.
inline uint16_t bcd2i(const uint8_t* src, uint16_t n) {
    uint16_t value = 0;
    for (uint16_t i = 0; i < n; ++i) {
        value = static_cast<uint16_t>(value * 10u + (src[i] >> 4));
        value = static_cast<uint16_t>(value * 10u + (src[i] & 0x0F));
    }
    return value;
}
// Same result as bcd2i; used by the log writers.
uint16_t bcdtoi(const uint8_t* src, uint16_t n);
int16_t swap16(uint16_t v);
uint32_t swap32(uint32_t v);
// n bytes (2 or 4), first most significant, zero-extended; other n: message, 0.
uint32_t reverse(const uint8_t* p, uint8_t n);
// Packed disk-directory time (word loaded from the packet in host order) as
// "%04lu%03lu%02lu%02lu%02lu" into dst (at least 14 bytes); returns chars written.
int secs_split(uint32_t packed, char* dst);
// Numeric text field of width n (0: whole NUL-terminated text), with an
// optional fraction form "num/den".  Never fails: unparsable text gives 0.0.
float stof(const char* text, uint16_t n);
// Value of a hexadecimal digit of either case (a gain code names its row of
// the gain table this way); -1 for any other character.
int hex_digit(uint8_t c);

// Big-endian loads from packet bytes.
inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace pk
