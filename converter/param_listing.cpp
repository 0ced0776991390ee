// Placeholder: replaced by the real implementation of this concern.
#include "param_listing.h"
void log_sc(FILE*, const uint8_t*) {}
void log_ds(FILE*, const uint8_t*) {}
void log_cd(FILE*, const uint8_t*) {}
void log_om(FILE*, const uint8_t*) {}
void log_ad(FILE*, const uint8_t*) {}
