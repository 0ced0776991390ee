// Listings of the parameter packets SC, DS, CD, OM and AD in the unit log:
// one field per line, a label and then the value; lines end with "\r\n".
// No listing reads outside the 1024 bytes at pkt.
#pragma once

#include <cstdint>
#include <cstdio>

namespace pk {

void log_sc(FILE* fp, const uint8_t* pkt);
void log_ds(FILE* fp, const uint8_t* pkt);
void log_cd(FILE* fp, const uint8_t* pkt);
void log_om(FILE* fp, const uint8_t* pkt);
void log_ad(FILE* fp, const uint8_t* pkt);

}  // namespace pk
