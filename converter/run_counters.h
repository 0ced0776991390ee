// Process-wide counters of the conversion.
#pragma once

#include <cstdint>

namespace pk {

extern uint32_t Blk_cnt;    // packets taken so far, all types counted
extern uint16_t N_opn_fls;  // SAC files open at this moment
extern int sign;            // latest continuity comparison of a channel (0 = contiguous)

// Puts every counter back to 0 (start of a run).
void Run_counters_reset();

}  // namespace pk
