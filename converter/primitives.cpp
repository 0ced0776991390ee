/*
 * Turns raw packet bytes and short text fields into digits, integers, time strings and floats. The
 * functions keep no state and can be called in any order; bad input gives a defined result instead
 * of ending the run.
 */
#include "primitives.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pk {

// dst must have room for 2n characters, and a caller that needs a C string adds the NUL. Byte 0x47
// becomes '4', '7'.
void unbcd(char* dst, const uint8_t* src, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        dst[2 * i] = static_cast<char>('0' + (src[i] >> 4));
        dst[2 * i + 1] = static_cast<char>('0' + (src[i] & 0x0F));
    }
}

// Bytes 0x12 0x34 give 12 * 100 + 34 = 1234. Three bytes can overflow: 07 00 00 is 70000, which
// wraps to 4464.
uint16_t bcdtoi(const uint8_t* src, uint16_t n) {
    uint16_t value = 0;
    for (uint16_t i = 0; i < n; ++i)
        value = static_cast<uint16_t>(value * 100u + (src[i] >> 4) * 10u + (src[i] & 0x0F));
    return value;
}

// The inner cast drops the bits shifted above 16; 0x00FF becomes 0xFF00, returned as -256.
int16_t swap16(uint16_t v) { return static_cast<int16_t>(static_cast<uint16_t>((v >> 8) | (v << 8))); }

uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// The 0 returned for a wrong n looks the same as a field holding zero.
uint32_t reverse(const uint8_t* p, uint8_t n) {
    if (n == 2) return be16(p);
    if (n == 4) return be32(p);
    std::printf("reverse: Incorrect no of bytes passed\n");
    return 0;
}

int secs_split(uint32_t packed, char* dst) {
    // The word was loaded from the packet in host (little-endian) order, so
    // its first packet byte b0 is the lowest byte of the word.
    const uint8_t b0 = packed & 0xFF, b1 = (packed >> 8) & 0xFF, b2 = (packed >> 16) & 0xFF,
                  b3 = (packed >> 24) & 0xFF;
    // The upper seven bits of b0 count years; its lowest bit tops a 25-bit count of seconds into
    // the year. Bytes 49 00 00 00 give 2020 and 16777216 seconds, written as "2020195042016".
    const unsigned long year = 1984ul + (b0 >> 1);
    const unsigned long s = (static_cast<unsigned long>(b0 & 1) << 24) |
                            (static_cast<unsigned long>(b1) << 16) | (static_cast<unsigned long>(b2) << 8) |
                            b3;
    return std::snprintf(dst, 14, "%04lu%03lu%02lu%02lu%02lu", year, s / 86400 + 1, (s / 3600) % 24,
                         (s / 60) % 60, s % 60);
}

float stof(const char* text, uint16_t n) {
    size_t len = n;
    if (len == 0) len = std::strlen(text);
    if (len == 0) return 0.0f;
    // Leaves room for the NUL in buf; longer text is cut to 19 characters.
    if (len > 19) len = 19;
    char buf[20];
    size_t i = 0;
    for (; i < len && text[i] != '\0'; ++i) buf[i] = text[i];
    buf[i] = '\0';
    const float num = static_cast<float>(std::strtod(buf, nullptr));
    const char* slash = std::strchr(buf, '/');
    if (slash == nullptr) return num;
    const double den = std::strtod(slash + 1, nullptr);
    // A zero or unreadable denominator leaves the numerator: "3/0" gives 3, "1/4" gives 0.25.
    if (den == 0.0) return num;
    return static_cast<float>(static_cast<double>(num) / den);
}

// Callers must check for -1 before using the result as an index.
int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace pk
