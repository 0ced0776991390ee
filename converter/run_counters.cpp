/*
 * Holds plain globals that Run_state_reset zeroes, so counts don't carry over.
 */
#include "run_counters.h"

namespace pk {

uint32_t Blk_cnt = 0;
uint16_t N_opn_fls = 0;
int sign = 0;

void Run_counters_reset() {
    Blk_cnt = 0;
    N_opn_fls = 0;
    sign = 0;
}

}  // namespace pk
