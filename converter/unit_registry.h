// Registry of recording units: one record per unit ID, with its log and QC
// files; only the current unit's files are open.
#pragma once

#include <cstdint>

struct UNIT_T;

UNIT_T* Unit_find(const uint8_t* pkt);
void Unit_file_create(UNIT_T* unit, int kind);   // 0 log, 1 QC
void Unit_file_close(UNIT_T* unit, int kind);
// The registry's current unit (null before the first packet of a known type).
UNIT_T* Unit_current();
