#include "int_decoder.h"

#include <algorithm>
#include <cstddef>

#include <immintrin.h>

#include "cpu_features.h"
#include "packet.h"
#include "primitives.h"

namespace pk {

namespace {

// First sample byte and the most samples of `width` bytes that fit between
// it and the end of the packet, never more than `limit`.
struct IntArea {
    const uint8_t* data;
    unsigned count;
};

IntArea int_area(const uint8_t* pkt, unsigned width, unsigned limit) {
    const size_t start = (pkt[PKT_FLAGS] & FLAG_EXT) ? PKT_DATA_EXT : PKT_DATA;
    const unsigned room = static_cast<unsigned>((PKT_SIZE - start) / width);
    const unsigned n = bcd2i(pkt + PKT_NSAMP, 2);
    return {pkt + start, std::min({n, limit, room})};
}

// The n samples at src into out, sign-extended: one at a time, then the
// same eight at a time for processors with AVX2 (a byte shuffle reverses
// each sample's bytes), the last few one at a time.
void swap16_into(const uint8_t* src, int32_t* out, unsigned n) {
    for (unsigned i = 0; i < n; ++i) out[i] = static_cast<int16_t>(be16(src + 2 * i));
}

void swap32_into(const uint8_t* src, int32_t* out, unsigned n) {
    for (unsigned i = 0; i < n; ++i) out[i] = static_cast<int32_t>(be32(src + 4 * i));
}

[[gnu::target("avx2")]] void swap16_lanes(const uint8_t* src, int32_t* out, unsigned n) {
    const __m128i reverse = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    unsigned i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i)), reverse);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepi16_epi32(v));
    }
    swap16_into(src + 2 * i, out + i, n - i);
}

[[gnu::target("avx2")]] void swap32_lanes(const uint8_t* src, int32_t* out, unsigned n) {
    const __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0,
                                             7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    unsigned i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_shuffle_epi8(v, reverse));
    }
    swap32_into(src + 4 * i, out + i, n - i);
}

}  // namespace

void Buf_16(CHNLST_T*, const uint8_t* pkt, int32_t* buf) {
    const IntArea a = int_area(pkt, 2, 500);
    buf[0] = 0;
    (Cpu_has_avx2() ? swap16_lanes : swap16_into)(a.data, buf + 1, a.count);
    buf[0] = static_cast<int32_t>(a.count);
}

void Buf_32(CHNLST_T*, const uint8_t* pkt, int32_t* buf) {
    const IntArea a = int_area(pkt, 4, 250);
    buf[0] = 0;
    (Cpu_has_avx2() ? swap32_lanes : swap32_into)(a.data, buf + 1, a.count);
    buf[0] = static_cast<int32_t>(a.count);
}

}  // namespace pk
