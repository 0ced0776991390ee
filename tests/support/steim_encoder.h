// Steim-1 and Steim-2 encoders for tests, and the layout of the Steim frames
// of a DT packet: 15 frames of 16 big-endian 32-bit words from byte 64;
// word 0 of a frame holds the sixteen 2-bit codes (word k's code in bits
// 31-2k and 30-2k), words 1 and 2 of frame 1 the integration constants X0
// (first sample) and Xn (last sample).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace pb {

inline constexpr size_t STEIM_FRAMES = 15;
inline constexpr size_t STEIM_START = 64;  // byte of frame 1, word 0
inline constexpr size_t STEIM_BYTES = STEIM_FRAMES * 64;

// Byte offset in the packet of word `word` (0-15) of frame `frame` (1-15).
constexpr size_t steim_word(int frame, int word) {
    return STEIM_START + size_t(frame - 1) * 64 + size_t(word) * 4;
}
inline constexpr size_t STEIM_X0 = steim_word(1, 1);
inline constexpr size_t STEIM_XN = steim_word(1, 2);

// Code word from up to 16 codes (0-3), word 0's code first.
uint32_t code_word(std::initializer_list<int> codes);
uint32_t code_word(std::span<const uint8_t> codes);

// Encoders.  Write the 15 frames (STEIM_BYTES bytes at `frames`, cleared
// first) with as many samples as fit, each data word taking the densest code
// that the next differences allow; the first difference is samples[0] - prev.
// Return the number of samples written.  X0 and Xn are the first and last
// samples written (both `prev` when there are no samples).
// steim2_encode throws std::domain_error for a difference outside 30 bits.
size_t steim1_encode(std::span<const int32_t> samples, int32_t prev, uint8_t* frames);
size_t steim2_encode(std::span<const int32_t> samples, int32_t prev, uint8_t* frames);

// Steim-2 data words by hand (code 2 or 3 with the sub-code in bits 31-30):
// the fields are packed from the most significant end; values are cut to
// the field width.
uint32_t steim2_word(int nfields, std::initializer_list<int32_t> values);
// Code (2 or 3) that steim2_word's layout for nfields needs; 1 for 4 fields.
int steim2_code(int nfields);

}  // namespace pb
