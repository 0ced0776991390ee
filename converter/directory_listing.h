// Listing of disk directory (DR) packets in the unit log.  Lines end with
// "\r\n"; the caller writes one more "\r\n" after the listing.
#pragma once

#include <cstdint>
#include <cstdio>

namespace pk {

// Header lines, then every counted entry that lies whole inside the 1024
// bytes at pkt; never reads outside them.
void log_dr(FILE* fp, const uint8_t* pkt);

}  // namespace pk
