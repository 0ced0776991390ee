// Steim-1 and Steim-2 decoders with their integrity check.
#pragma once

#include <cstdint>

struct CHNLST_T;

void Buf_c0(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);   // Steim-1
void Buf_c2(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);   // Steim-2
void C0_flag_clr(uint8_t* table16);
void C0_flag_cvt(uint32_t code_word, uint8_t* table16);
int32_t Steim2_get_bits(uint32_t word, int shift, int width);
