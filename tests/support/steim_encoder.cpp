/*
 * Packs integer samples into Steim-1 or Steim-2 frames as differences between neighbours, and
 * builds single code words and data words by hand. Both public encoders run encode(), which looks
 * ahead up to seven differences, picks a layout that holds them, has encode_word() pack the word
 * and gathers the 2-bit codes for word 0 of the frame. X0 and Xn go in last, once the number of
 * samples that fit is known. steim2_word() uses the same encode_word(), so hand-made and encoded
 * words share one bit layout.
 */
#include "steim_encoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pb {
namespace {

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Two's-complement range of the field: 4 bits hold -8 to 7.
bool fits(int32_t v, int width) {
    if (width >= 32) return true;
    const int64_t lim = int64_t(1) << (width - 1);
    return v >= -lim && v < lim;
}

// One way of packing a data word: `n` differences of `width` bits.
struct Layout {
    int n;
    int width;
};

// Ordered from most fields to fewest, because encode() takes the first layout that fits. Steim-1
// ends in a 32-bit field that holds any difference, so only Steim-2 can find no layout.
constexpr Layout STEIM1_LAYOUTS[] = {{4, 8}, {2, 16}, {1, 32}};
constexpr Layout STEIM2_LAYOUTS[] = {{7, 4}, {6, 5}, {5, 6}, {4, 8}, {3, 10}, {2, 15}, {1, 30}};

// The first value takes the highest bits: 3 fields of 10 bits below top_bit 29 get shifts 20, 10
// and 0. The mask cuts off the sign extension, so -1 becomes 0x3FF there. Width 32 has its own
// mask since shifting a 32-bit value by 32 is undefined.
uint32_t pack_fields(const int32_t* v, int n, int width, int top_bit) {
    uint32_t word = 0;
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((uint32_t(1) << width) - 1);
    for (int i = 0; i < n; ++i) {
        const int shift = top_bit + 1 - width * (i + 1);
        word |= (uint32_t(v[i]) & mask) << shift;
    }
    return word;
}

// Data word and its 2-bit code for the given layout.
uint32_t encode_word(bool steim2, const Layout& l, const int32_t* d, int* code) {
    if (!steim2) {
        *code = l.n == 4 ? 1 : l.n == 2 ? 2 : 3;
        return pack_fields(d, l.n, l.width, 31);
    }
    *code = steim2_code(l.n);
    // Four 8-bit fields fill the word, leaving no room for a sub-code; code 1 identifies them
    // alone.
    if (l.n == 4) return pack_fields(d, 4, 8, 31);
    uint32_t sub = 0;
    int top = 29;
    switch (l.n) {
        case 1: sub = 1; break;
        case 2: sub = 2; break;
        case 3: sub = 3; break;
        case 5: sub = 0; break;
        case 6: sub = 1; break;
        default:
            sub = 2;
            top = 27;
            break;  // 7 x 4 bits in bits 27-0
    }
    return (sub << 30) | pack_fields(d, l.n, l.width, top);
}

size_t encode(std::span<const int32_t> s, int32_t prev, uint8_t* frames, bool steim2) {
    std::memset(frames, 0, STEIM_BYTES);
    const std::span<const Layout> layouts =
        steim2 ? std::span<const Layout>(STEIM2_LAYOUTS) : std::span<const Layout>(STEIM1_LAYOUTS);
    size_t pos = 0;
    int32_t before = prev;
    for (size_t f = 0; f < STEIM_FRAMES && pos < s.size(); ++f) {
        uint8_t* frame = frames + f * 64;
        uint32_t codes = 0;
        // Words 1 and 2 of the first frame are kept for X0 and Xn, so it has 13 data words and
        // later frames 15.
        for (int w = f == 0 ? 3 : 1; w < 16 && pos < s.size(); ++w) {
            int32_t d[7];
            const size_t avail = std::min<size_t>(7, s.size() - pos);
            for (size_t i = 0; i < avail; ++i) {
                const int32_t p = i == 0 ? before : s[pos + i - 1];
                // Unsigned subtraction wraps where signed would overflow: from INT32_MAX to
                // INT32_MIN the difference is 1.
                d[i] = int32_t(uint32_t(s[pos + i]) - uint32_t(p));
            }
            const Layout* pick = nullptr;
            for (const Layout& l : layouts) {
                // Keeps padding out of the last word: six small differences left over go as 6 x 5
                // bits, not 7 x 4.
                if (size_t(l.n) > avail) continue;
                if (std::all_of(d, d + l.n, [&](int32_t v) { return fits(v, l.width); })) {
                    pick = &l;
                    break;
                }
            }
            if (!pick)
                throw std::domain_error("steim2_encode: difference " + std::to_string(d[0]) + " at sample " +
                                        std::to_string(pos) + " needs more than 30 bits");
            int code = 0;
            put_be32(frame + 4 * w, encode_word(steim2, *pick, d, &code));
            codes |= uint32_t(code) << (30 - 2 * w);
            pos += size_t(pick->n);
            // The next difference starts from the last sample packed, not the last one looked at.
            before = s[pos - 1];
        }
        put_be32(frame, codes);
    }
    put_be32(frames + 4, uint32_t(s.empty() ? prev : s[0]));
    put_be32(frames + 8, uint32_t(pos == 0 ? prev : s[pos - 1]));
    return pos;
}

}  // namespace

uint32_t code_word(std::initializer_list<int> codes) {
    if (codes.size() > 16) throw std::out_of_range("code_word: more than 16 codes");
    uint32_t w = 0;
    int k = 0;
    // Codes not given stay 0: {0, 1, 2} makes 0x18000000.
    for (int c : codes) w |= uint32_t(c & 3) << (30 - 2 * k++);
    return w;
}

uint32_t code_word(std::span<const uint8_t> codes) {
    if (codes.size() > 16) throw std::out_of_range("code_word: more than 16 codes");
    uint32_t w = 0;
    for (size_t k = 0; k < codes.size(); ++k) w |= uint32_t(codes[k] & 3) << (30 - 2 * k);
    return w;
}

size_t steim1_encode(std::span<const int32_t> samples, int32_t prev, uint8_t* frames) {
    return encode(samples, prev, frames, false);
}

size_t steim2_encode(std::span<const int32_t> samples, int32_t prev, uint8_t* frames) {
    return encode(samples, prev, frames, true);
}

int steim2_code(int nfields) {
    switch (nfields) {
        case 4: return 1;
        case 1:
        case 2:
        case 3: return 2;
        case 5:
        case 6:
        case 7: return 3;
        default:
            throw std::invalid_argument("steim2_code: no layout for " + std::to_string(nfields) + " fields");
    }
}

uint32_t steim2_word(int nfields, std::initializer_list<int32_t> values) {
    if (values.size() != size_t(nfields) || nfields < 1 || nfields > 7)
        throw std::invalid_argument("steim2_word: wrong number of values");
    // Indexed by field count; entry 0 is a filler, as the check above rejects 0.
    static constexpr int WIDTH[8] = {0, 30, 15, 10, 8, 6, 5, 4};
    int code = 0;
    // The code is dropped here; callers get it from steim2_code(). A value too wide is cut, so 9
    // in a 4-bit field reads back as -7.
    return encode_word(true, Layout{nfields, WIDTH[nfields]}, values.begin(), &code);
}

}  // namespace pb
