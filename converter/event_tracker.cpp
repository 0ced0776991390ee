// Placeholder: replaced by the real implementation of this concern.
#include "event_tracker.h"
EVTLST_T* Evt_find(UNIT_T*, const uint8_t*) { return nullptr; }
void Evt_info(EVTLST_T*, const uint8_t*) {}
void Evt_remove(EVTLST_T*) {}
void Evt_close_files(EVTLST_T*) {}
