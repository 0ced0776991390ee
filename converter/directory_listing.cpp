// Placeholder: replaced by the real implementation of this concern.
#include "directory_listing.h"
void log_dr(FILE*, const uint8_t*) {}
