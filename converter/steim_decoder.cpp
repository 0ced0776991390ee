// Placeholder: replaced by the real implementation of this concern.
#include "steim_decoder.h"
void Buf_c0(CHNLST_T*, const uint8_t*, int32_t* buf) { buf[0] = 0; }
void Buf_c2(CHNLST_T*, const uint8_t*, int32_t* buf) { buf[0] = 0; }
void C0_flag_clr(uint8_t*) {}
void C0_flag_cvt(uint32_t, uint8_t*) {}
int32_t Steim2_get_bits(uint32_t, int, int) { return 0; }
