// Decoders of uncompressed 16- and 32-bit big-endian samples.
#pragma once

#include <cstdint>

struct CHNLST_T;

void Buf_16(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);
void Buf_32(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);
