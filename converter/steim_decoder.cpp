#include "steim_decoder.h"

#include <cstdio>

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

// Common frame of both decoders: continuity with chn->last, integration,
// end check, report and the update of chn->last.
template <void (*DecodeWord)(Integrator&, int, uint32_t)>
void steim_decode(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf, int32_t d1_signed) {
    const unsigned n = bcd2i(pkt + PKT_NSAMP, 2);
    buf[0] = 0;
    const uint32_t x0 = be32(frame_at(pkt, 0) + 4);
    const uint32_t xn = be32(frame_at(pkt, 0) + 8);
    const uint32_t d1 = static_cast<uint32_t>(d1_signed);
    const uint32_t last = static_cast<uint32_t>(chn ? chn->last : 0);

    // The first difference must lead from the previous packet's last sample
    // to X0; either way decoding starts so that the first sample is X0.
    const bool start_bad = last != 0 && last + d1 != x0;
    Integrator in{x0 - d1, buf};
    integrate<DecodeWord>(pkt, in);
    const unsigned count = static_cast<unsigned>(in.out - buf);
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
    steim_decode<steim1_word>(chn, pkt, buf, steim1_d1(pkt));
}

void Buf_c2(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf) {
    steim_decode<steim2_word>(chn, pkt, buf, steim2_d1(pkt));
}

}  // namespace pk
