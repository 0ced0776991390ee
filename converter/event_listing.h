// Listings of event header/trailer (EH, ET) and NH/NT packets in the unit log.
#pragma once

#include <cstdint>
#include <cstdio>

void log_eh_et(FILE* fp, const uint8_t* pkt);
void log_nh_nt(FILE* fp, const uint8_t* pkt);
