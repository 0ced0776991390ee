#include "run_counters.h"

uint32_t Blk_cnt = 0;
uint16_t N_opn_fls = 0;
int sign = 0;
