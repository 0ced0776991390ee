// Placeholder: replaced by the real implementation of this concern.
#include "int_decoder.h"
void Buf_16(CHNLST_T*, const uint8_t*, int32_t* buf) { buf[0] = 0; }
void Buf_32(CHNLST_T*, const uint8_t*, int32_t* buf) { buf[0] = 0; }
