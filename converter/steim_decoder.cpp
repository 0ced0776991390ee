#include "steim_decoder.h"

#include <array>
#include <cstddef>
#include <cstdio>

#include <immintrin.h>

#include "cpu_features.h"
#include "log_file.h"
#include "packet.h"
#include "primitives.h"
#include "records.h"
#include "run_settings.h"

namespace pk {

namespace {

constexpr int FRAMES = 15;
constexpr int FRAME_BYTES = 64;
constexpr int WORDS = 16;
constexpr int FIRST_DATA_WORD = 3;  // in frame 1; words 1 and 2 hold X0 and Xn

inline const uint8_t* frame_at(const uint8_t* pkt, int f) { return pkt + PKT_DATA_EXT + f * FRAME_BYTES; }

// Field of `width` bits whose most significant bit is bit `top`, signed.
// Left shift of the unsigned word, then an arithmetic right shift.
inline int32_t field(uint32_t w, int top, int width) {
    return static_cast<int32_t>(w << (31 - top)) >> (32 - width);
}

// Integration state of one packet: the running value (32-bit wrapping
// arithmetic, kept unsigned) and the last buffer word written.
struct Integrator {
    uint32_t p;
    int32_t* out;

    template <int N, int WIDTH, int TOP>
    inline void add(uint32_t w) {
        for (int i = 0; i < N; ++i) {
            p += static_cast<uint32_t>(field(w, TOP - i * WIDTH, WIDTH));
            *++out = static_cast<int32_t>(p);
        }
    }
};

// Steim-1 data word by its code (0: no data).
inline void steim1_word(Integrator& in, int code, uint32_t w) {
    switch (code) {
        case 1: in.add<4, 8, 31>(w); break;
        case 2: in.add<2, 16, 31>(w); break;
        case 3: in.add<1, 32, 31>(w); break;
        default: break;
    }
}

void wtype_error(int sub) { std::printf("Error in Steim2 W-type (%d) for C=2\n", sub); }

// Steim-2 data word by its code and the sub-code in bits 31-30.  A word
// with an invalid sub-code yields nothing and is reported on the console.
inline void steim2_word(Integrator& in, int code, uint32_t w) {
    const int sub = static_cast<int>(w >> 30);
    switch (code) {
        case 1: in.add<4, 8, 31>(w); break;
        case 2:
            switch (sub) {
                case 1: in.add<1, 30, 29>(w); break;
                case 2: in.add<2, 15, 29>(w); break;
                case 3: in.add<3, 10, 29>(w); break;
                default: wtype_error(sub); break;
            }
            break;
        case 3:
            switch (sub) {
                case 0: in.add<5, 6, 29>(w); break;
                case 1: in.add<6, 5, 29>(w); break;
                case 2: in.add<7, 4, 27>(w); break;
                default: wtype_error(sub); break;
            }
            break;
        default: break;
    }
}

// Steim-1 first difference: word 3 of frame 1, whatever its code.
int32_t steim1_d1(const uint8_t* pkt) {
    uint8_t codes[WORDS];
    C0_flag_cvt(be32(frame_at(pkt, 0)), codes);
    const uint32_t w = be32(frame_at(pkt, 0) + 4 * FIRST_DATA_WORD);
    switch (codes[FIRST_DATA_WORD]) {
        case 1: return field(w, 31, 8);
        case 2: return field(w, 31, 16);
        case 3: return static_cast<int32_t>(w);
        default: return 0;
    }
}

// First field of a Steim-2 data word; the whole word when the sub-code is
// invalid.
int32_t steim2_first(int code, uint32_t w) {
    const int sub = static_cast<int>(w >> 30);
    if (code == 1) return Steim2_get_bits(w, 24, 8);
    if (code == 2) {
        switch (sub) {
            case 1: return Steim2_get_bits(w, 0, 30);
            case 2: return Steim2_get_bits(w, 15, 15);
            case 3: return Steim2_get_bits(w, 20, 10);
            default: return static_cast<int32_t>(w);
        }
    }
    switch (sub) {
        case 0: return Steim2_get_bits(w, 24, 6);
        case 1: return Steim2_get_bits(w, 25, 5);
        case 2: return Steim2_get_bits(w, 24, 4);
        default: return static_cast<int32_t>(w);
    }
}

// Steim-2 first difference: the first word of frame 1 from word 3 on whose
// code is not 0.  When every data word of frame 1 has code 0 there is no
// first difference there; 0 is used and decoding goes on with the later
// frames (the search does not leave frame 1).
int32_t steim2_d1(const uint8_t* pkt) {
    uint8_t codes[WORDS];
    C0_flag_cvt(be32(frame_at(pkt, 0)), codes);
    for (int k = FIRST_DATA_WORD; k < WORDS; ++k)
        if (codes[k] != 0) return steim2_first(codes[k], be32(frame_at(pkt, 0) + 4 * k));
    return 0;
}

// Walks all data words of the 15 frames in order.  Words with code 0, and
// so the words before a Steim-2 packet's first coded word, yield nothing.
template <void (*DecodeWord)(Integrator&, int, uint32_t)>
void integrate(const uint8_t* pkt, Integrator& in) {
    for (int f = 0; f < FRAMES; ++f) {
        const uint8_t* frame = frame_at(pkt, f);
        uint8_t codes[WORDS];
        C0_flag_cvt(be32(frame), codes);
        for (int k = f == 0 ? FIRST_DATA_WORD : 1; k < WORDS; ++k)
            if (codes[k] != 0) DecodeWord(in, codes[k], be32(frame + 4 * k));
    }
}

// Field layout of a data word: how many differences it holds, their width
// and the top bit of the first one (the others follow it downwards).  A row
// marked invalid is a Steim-2 word whose sub-code has no meaning for its code.
struct WordLayout {
    int fields;
    int width;
    int top;
    bool invalid;
};

// Steim-1, by the word's code.
constexpr WordLayout STEIM1_LAYOUTS[4] = {
    {0, 32, 31, false}, {4, 8, 31, false}, {2, 16, 31, false}, {1, 32, 31, false}};

// Steim-2, by code * 4 + sub-code (bits 31-30 of the word).
constexpr WordLayout STEIM2_LAYOUTS[16] = {
    {0, 32, 31, false}, {0, 32, 31, false}, {0, 32, 31, false}, {0, 32, 31, false},  // code 0
    {4, 8, 31, false},  {4, 8, 31, false},  {4, 8, 31, false},  {4, 8, 31, false},   // code 1
    {0, 32, 31, true},  {1, 30, 29, false}, {2, 15, 29, false}, {3, 10, 29, false},  // code 2
    {5, 6, 29, false},  {6, 5, 29, false},  {7, 4, 27, false},  {0, 32, 31, true},   // code 3
};

// A layout as shift counts for eight 32-bit lanes: lane i holds field i as
// int32(word << left[i]) >> right[i].  Lanes past the word's fields shift by
// 32, which a vector shift turns into 0.
constexpr int LANES = 8;
struct WordShifts {
    alignas(32) uint32_t left[LANES];
    alignas(32) uint32_t right[LANES];
    int fields;
    bool invalid;
};

template <size_t N>
constexpr std::array<WordShifts, N> shifts_of(const WordLayout (&layouts)[N]) {
    std::array<WordShifts, N> out{};
    for (size_t k = 0; k < N; ++k) {
        const WordLayout& l = layouts[k];
        WordShifts& s = out[k];
        for (int i = 0; i < LANES; ++i)
            s.left[i] = i < l.fields ? static_cast<uint32_t>(31 - (l.top - i * l.width)) : 32;
        for (uint32_t& r : s.right) r = static_cast<uint32_t>(32 - l.width);
        s.fields = l.fields;
        s.invalid = l.invalid;
    }
    return out;
}

constexpr auto STEIM1_SHIFTS = shifts_of(STEIM1_LAYOUTS);
constexpr auto STEIM2_SHIFTS = shifts_of(STEIM2_LAYOUTS);

// Most samples of a packet (Steim-2, seven differences in each of the 223
// data words); buf holds them from buf[1].
constexpr int MAX_SAMPLES = 1561;

inline int steim2_key(uint32_t code, uint32_t w) { return static_cast<int>(code << 2 | w >> 30); }

// Samples and final value of an integration from `start`, the samples
// written from buf[1] on.
struct Integrated {
    uint32_t p;
    unsigned count;
};

// Steim-2 in eight lanes, for processors with AVX2: a word's fields come
// out of two vector shifts, their running sum out of a few in-register
// adds, and the eight sums are stored at once (lanes past the word's fields
// are overwritten by the next word, or lie past the packet's count).  The
// running value stays in every lane of `run`.  An invalid Steim-2 word is
// reported as it is met.
[[gnu::target("avx2")]] Integrated by_lanes(const uint8_t* pkt, uint32_t start, int32_t* buf) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lane3 = _mm256_set1_epi32(3);
    __m256i run = _mm256_set1_epi32(static_cast<int32_t>(start));
    int n = 0;
    for (int f = 0; f < FRAMES; ++f) {
        const uint8_t* frame = frame_at(pkt, f);
        const uint32_t codes = be32(frame);
        for (int k = f == 0 ? FIRST_DATA_WORD : 1; k < WORDS; ++k) {
            const uint32_t w = be32(frame + 4 * k);
            const WordShifts& s =
                STEIM2_SHIFTS[static_cast<size_t>(steim2_key(codes >> (30 - 2 * k) & 3u, w))];
            if (s.invalid) [[unlikely]]
                wtype_error(static_cast<int>(w >> 30));
            __m256i v = _mm256_sllv_epi32(_mm256_set1_epi32(static_cast<int32_t>(w)),
                                          _mm256_load_si256(reinterpret_cast<const __m256i*>(s.left)));
            v = _mm256_srav_epi32(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(s.right)));
            // Running sum over the eight lanes: within each half, then the
            // lower half's total into the upper half.
            v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
            v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
            v = _mm256_add_epi32(v, _mm256_blend_epi32(zero, _mm256_permutevar8x32_epi32(v, lane3), 0xF0));
            const __m256i out = _mm256_add_epi32(run, v);
            if (n + LANES <= MAX_SAMPLES) [[likely]] {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + 1 + n), out);
            } else {
                alignas(32) int32_t tail[LANES];
                _mm256_store_si256(reinterpret_cast<__m256i*>(tail), out);
                for (int i = 0; i < s.fields; ++i) buf[1 + n + i] = tail[i];
            }
            // Lanes past the fields are 0, so the last lane holds the word's total.
            run = _mm256_add_epi32(run, _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(LANES - 1)));
            n += s.fields;
        }
    }
    return {static_cast<uint32_t>(_mm256_cvtsi256_si32(run)), static_cast<unsigned>(n)};
}

// 32-bit packet words print as eight hexadecimal digits, negative ones too.
unsigned long hex32(uint32_t v) { return static_cast<unsigned long>(v); }

void report(FILE* fp, const uint8_t* pkt, uint32_t x0, uint32_t xn, unsigned n, uint32_t calc_start,
            uint32_t p, unsigned count) {
    std::fprintf(fp, "     Read start 0x%08lX  ", hex32(x0));
    std::fprintf(fp, "stop 0x%08lX  ", hex32(xn));
    std::fprintf(fp, "samples %d\r\n", static_cast<int>(n));
    std::fprintf(fp, "     Calc start 0x%08lX  ", hex32(calc_start));
    std::fprintf(fp, "stop 0x%08lX  ", hex32(p));
    std::fprintf(fp, "samples %d\r\n", static_cast<int>(count));
    log_block(fp, pkt, 0);
}

using Integrate = Integrated (*)(const uint8_t* pkt, uint32_t start, int32_t* buf);

// Word by word: each word's switch adds its differences in turn.
template <void (*DecodeWord)(Integrator&, int, uint32_t)>
Integrated by_word(const uint8_t* pkt, uint32_t start, int32_t* buf) {
    Integrator in{start, buf};
    integrate<DecodeWord>(pkt, in);
    return {in.p, static_cast<unsigned>(in.out - buf)};
}

// Steim-1 in four lanes, as by_lanes does Steim-2: a Steim-1 word holds at
// most four fields.
[[gnu::target("avx2")]] Integrated by_quads(const uint8_t* pkt, uint32_t start, int32_t* buf) {
    __m128i run = _mm_set1_epi32(static_cast<int32_t>(start));
    int n = 0;
    for (int f = 0; f < FRAMES; ++f) {
        const uint8_t* frame = frame_at(pkt, f);
        const uint32_t codes = be32(frame);
        for (int k = f == 0 ? FIRST_DATA_WORD : 1; k < WORDS; ++k) {
            const uint32_t w = be32(frame + 4 * k);
            const WordShifts& s = STEIM1_SHIFTS[codes >> (30 - 2 * k) & 3u];
            __m128i v = _mm_sllv_epi32(_mm_set1_epi32(static_cast<int32_t>(w)),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(s.left)));
            v = _mm_srav_epi32(v, _mm_load_si128(reinterpret_cast<const __m128i*>(s.right)));
            v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
            v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
            const __m128i out = _mm_add_epi32(run, v);
            if (n + 4 <= MAX_SAMPLES) [[likely]] {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + 1 + n), out);
            } else {
                alignas(16) int32_t tail[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(tail), out);
                for (int i = 0; i < s.fields; ++i) buf[1 + n + i] = tail[i];
            }
            run = _mm_add_epi32(run, _mm_shuffle_epi32(v, 0xFF));  // lanes past the fields are 0
            n += s.fields;
        }
    }
    return {static_cast<uint32_t>(_mm_cvtsi128_si32(run)), static_cast<unsigned>(n)};
}

// The lane integrations where the processor has AVX2, else word by
// word; both give the same samples, value and messages.
Integrated steim1_fast(const uint8_t* pkt, uint32_t start, int32_t* buf) {
    if (Cpu_has_avx2()) return by_quads(pkt, start, buf);
    return by_word<steim1_word>(pkt, start, buf);
}

Integrated steim2_fast(const uint8_t* pkt, uint32_t start, int32_t* buf) {
    if (Cpu_has_avx2()) return by_lanes(pkt, start, buf);
    return by_word<steim2_word>(pkt, start, buf);
}

// Common frame of both decoders: continuity with chn->last, integration,
// end check, report and the update of chn->last.
void steim_decode(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf, int32_t d1_signed, Integrate integrate) {
    const unsigned n = bcd2i(pkt + PKT_NSAMP, 2);
    buf[0] = 0;
    const uint32_t x0 = be32(frame_at(pkt, 0) + 4);
    const uint32_t xn = be32(frame_at(pkt, 0) + 8);
    const uint32_t d1 = static_cast<uint32_t>(d1_signed);
    const uint32_t last = static_cast<uint32_t>(chn ? chn->last : 0);

    // The first difference must lead from the previous packet's last sample
    // to X0; either way decoding starts so that the first sample is X0.
    const bool start_bad = last != 0 && last + d1 != x0;
    const Integrated in = integrate(pkt, x0 - d1, buf);
    const unsigned count = in.count;
    buf[0] = static_cast<int32_t>(count);

    if (!start_bad && in.p == xn && (count & 0xFFFFu) == n) {
        if (chn) chn->last = static_cast<int32_t>(in.p);
        return;
    }
    if (Log_on && chn && chn->unit && chn->unit->log_fp)
        report(chn->unit->log_fp, pkt, x0, xn, n, last + d1, in.p, count & 0xFFFFu);
    if (chn) chn->last = static_cast<int32_t>(xn);
}

}  // namespace

void C0_flag_clr(uint8_t* table16) {
    for (int k = 0; k < WORDS; ++k) table16[k] = 0;
}

void C0_flag_cvt(uint32_t code_word, uint8_t* table16) {
    for (int k = 0; k < WORDS; ++k) table16[k] = static_cast<uint8_t>((code_word >> (30 - 2 * k)) & 3u);
}

int32_t Steim2_get_bits(uint32_t word, int shift, int width) {
    if (width <= 0 || width > 32 || shift < 0 || shift > 32) return 0;
    uint64_t v = shift == 32 ? 0 : (uint64_t{word} >> shift);
    const uint64_t span = uint64_t{1} << width;
    v &= span - 1;
    if (v & (span >> 1)) return static_cast<int32_t>(static_cast<int64_t>(v) - static_cast<int64_t>(span));
    return static_cast<int32_t>(v);
}

void Buf_c0(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf) {
    steim_decode(chn, pkt, buf, steim1_d1(pkt), steim1_fast);
}

void Buf_c2(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf) {
    steim_decode(chn, pkt, buf, steim2_d1(pkt), steim2_fast);
}

void Buf_c0_by_word(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf) {
    steim_decode(chn, pkt, buf, steim1_d1(pkt), by_word<steim1_word>);
}

void Buf_c2_by_word(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf) {
    steim_decode(chn, pkt, buf, steim2_d1(pkt), by_word<steim2_word>);
}

}  // namespace pk
