// Registry of recording units: one record per unit ID, with its log and QC
// files; only the current unit's files are open.
#pragma once

#include <cstdint>

struct UNIT_T;

// The unit of the packet (bytes 4-5, 0 read as 0xFFFF), created on first
// sight; it becomes the current unit and its files are the open ones.
// Never returns null: no memory ends the run with status 40.
UNIT_T* Unit_find(const uint8_t* pkt);
void Unit_file_create(UNIT_T* unit, int kind);   // 0 log, 1 QC
void Unit_file_close(UNIT_T* unit, int kind);
// The registry's current unit (null before the first packet of a known type).
UNIT_T* Unit_current();

// Forgets every unit: closes their files and the SAC files of their open
// events and frees all records, without finishing anything.  For tests, which
// run several conversions in one process.
void Unit_registry_reset();
