// Listings of event header/trailer (EH, ET) and NH/NT packets in the unit log.
// Lines end with "\r\n"; the caller writes one more "\r\n" after each listing.
#pragma once

#include <cstdint>
#include <cstdio>

namespace pk {

// EH/ET packet: a header whose byte count is below 58 is listed as its
// 31-character text alone; otherwise station, stream, timing, the channel
// table and, in the link variant (bytes 1016-1021 not blank), the link
// parameters.  Reads nothing outside the 1024 bytes at pkt.
void log_eh_et(FILE* fp, const uint8_t* pkt);
// NH/NT packet: the four raw time texts, rate, stream name and, in the link
// variant, the receiver's link parameters.
void log_nh_nt(FILE* fp, const uint8_t* pkt);

}  // namespace pk
