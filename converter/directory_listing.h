// Listing of disk directory (DR) packets in the unit log.
#pragma once

#include <cstdint>
#include <cstdio>

void log_dr(FILE* fp, const uint8_t* pkt);
