// Decoders of uncompressed 16- and 32-bit big-endian samples.
//
// Both read the sample count of bytes 20-21 (BCD), cut it to what the
// sample area can hold (500 16-bit or 250 32-bit samples from byte 24; 480
// or 240 when flags bit 3 announces the 40-byte extension and the samples
// start at byte 64), and fill buf: word 0 the count, then the samples
// sign-extended to 32 bits.  The channel record is neither read nor changed.
#pragma once

#include <cstdint>

namespace pk {

struct CHNLST_T;

void Buf_16(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);
void Buf_32(CHNLST_T* chn, const uint8_t* pkt, int32_t* buf);

}  // namespace pk
