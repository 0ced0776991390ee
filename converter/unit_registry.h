// Registry of recording units: one record per unit ID, with its log and QC
// files, which stay open from the unit's first packet to the end of the input
// (the open-file budget may close one in between to make room; it is then
// reopened for appending when needed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pk {

struct UNIT_T;

// The unit of the packet (bytes 4-5, 0 read as 0xFFFF), created on first
// sight; it becomes the current unit, with its files open.
// Never returns null: no memory ends the run with status 40.
UNIT_T* Unit_find(const uint8_t* pkt);
// The two files of a unit.
enum class Unit_file : uint8_t { log, qcc };
// Names and creates the unit's file of the kind, with its file header.
void Unit_file_create(UNIT_T* unit, Unit_file kind);
// The unit's stream of the kind, reopened for appending (no new file header)
// when the open-file budget closed it, and made the most recently used.
FILE* Unit_file_reopen(UNIT_T* unit, Unit_file kind);
// A note of the archive outputs in the unit's log, on a line of its own:
// nothing when logging is off, the unit has no log or the run is being
// ended by a fatal error.
void Unit_log_note(UNIT_T* unit, const std::string& text);
// Closes the unit's file of the kind (a failed write or close ends the run
// with code 22); the log kind also closes the SAC files of the unit's
// current event, without finishing them.
void Unit_file_close(UNIT_T* unit, Unit_file kind);
// The registry's current unit (null before the first packet of a known type).
UNIT_T* Unit_current();

// Ends the work of every unit early (the run is being ended): each open
// event's SAC files are finished as the event's end would finish them, and
// the unit logs and QC files are flushed and closed.  The records stay.
void Unit_registry_finish();

// Forgets every unit: closes their files and the SAC files of their open
// events and frees all records, without finishing anything.  For tests, which
// run several conversions in one process.
void Unit_registry_reset();

}  // namespace pk
