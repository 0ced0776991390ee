// Placeholder: replaced by the real implementation of this concern.
#include "qcc_file.h"
void Qcc_fhdr(FILE*) {}
void Qcc_init(CHNLST_T*) {}
void Qcc_store(UNIT_T*, EVTLST_T*, const uint8_t*) {}
