// Steim-1 and Steim-2 decoders with their integrity check.
//
// The 15 frames of 64 bytes start at byte 64 (bytes 24-63 are never read,
// whatever the flags say).  Word 0 of a frame holds the 2-bit codes of its
// 16 words; words 1 and 2 of frame 1 hold X0 (first sample) and Xn (last
// sample).  All data words of all frames are decoded, whatever the sample
// count of bytes 20-21 says; buf receives the count in word 0 and the
// samples after it (at most 1561, Steim-2 with seven 4-bit differences in
// every data word); the words of buf after the samples, up to buf[1561],
// may be overwritten.
//
// The first difference is chained to chn->last, the last sample of the
// channel's previous Steim packet (0: none).  A packet whose start does not
// follow `last`, whose integration does not end at Xn or whose decoded count
// differs from the header's count is reported in the unit log when logging
// is on (two lines and the hex dump of the packet) and leaves last = Xn;
// otherwise last = the final sample.  The samples stay in buf in every case.
#pragma once

#include <cstdint>

namespace pk {

struct CHNLST_T;

void Buf_c0(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);  // Steim-1
void Buf_c2(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);  // Steim-2
// The same decoders walking the data words one at a time, each word's
// layout chosen by a switch: the plain reading of the format, kept as the
// reference that the faster Buf_c0 and Buf_c2 must match word for word.
void Buf_c0_by_word(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);
void Buf_c2_by_word(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);
// Sets the 16 entries of the code table to 0.
void C0_flag_clr(uint8_t* table16);
// Splits a code word (its value, as read big-endian from the packet) into
// the 16 codes, word 0's code (bits 31-30) first.
void C0_flag_cvt(uint32_t code_word, uint8_t* table16);
// The `width`-bit field of `word` whose lowest bit is bit `shift`,
// sign-extended from its top bit.  Width 0 or above 32, a negative argument
// or shift above 32 give 0; bits above bit 31 read as 0.
int32_t Steim2_get_bits(uint32_t word, int shift, int width);

}  // namespace pk
