// Reading the input packet by packet and naming packet types.
#pragma once

#include <cstdint>

namespace pk {

// Reads the next 1024 bytes of FdIn into buf. Returns 0 for a whole packet,
// 29 at the end of the input (a trailing piece shorter than a packet is
// dropped); a read error ends the run with fatal code 21.
int Blk_read(uint8_t* buf);

// Type number (packet_types) of the packet whose two type letters are at
// pkt, PT_NONE when they are not one of the known codes (exact, upper case
// only).
int code_set(const uint8_t* pkt);

}  // namespace pk
