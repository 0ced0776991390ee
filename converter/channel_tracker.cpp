// Placeholder: replaced by the real implementation of this concern.
#include "channel_tracker.h"
CHNLST_T* Chn_find(EVTLST_T*, const uint8_t*) { return nullptr; }
CHNLST_T* Chn_create(EVTLST_T*, uint16_t, uint16_t, uint16_t, const char*) { return nullptr; }
void Chn_ehet(CHNLST_T*) {}
int Chn_file_open(CHNLST_T*, const char*) { return 0; }
void Chn_file_close(CHNLST_T*) {}
void Chn_show(const CHNLST_T*) {}
