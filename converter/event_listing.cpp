// Placeholder: replaced by the real implementation of this concern.
#include "event_listing.h"
void log_eh_et(FILE*, const uint8_t*) {}
void log_nh_nt(FILE*, const uint8_t*) {}
