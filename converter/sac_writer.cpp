// Placeholder: replaced by the real implementation of this concern.
#include "sac_writer.h"
void Sac_dhdr_init(const CHNLST_T*, uint8_t*) {}
void Sac_dhdr_out(CHNLST_T*) {}
void Sac_data_out(CHNLST_T*, const int32_t*, uint16_t) {}
void Sac_data_close(CHNLST_T*) {}
