// Budget of open output files.  The SAC files of open events and the unit
// log and QC files stay open from their first use until their event or unit
// ends; the only thing that closes one earlier is this budget: when a file is
// about to be opened and the budget is spent, the file used least recently
// is closed (and reopened for appending, later, by its owner when it is
// needed again).  Which file is closed changes no byte of any output: every
// file is written by one stream only, always at its end, and a SAC header is
// rewritten only when its event ends.
//
// The budget follows the process's limit on open files (RLIMIT_NOFILE),
// less a reserve for the standard streams, the input, the main log and QC
// files and the short-lived opens of the run (INI file, folder levels), so
// that the number of open files stays bounded whatever the number of units,
// events and channels.
#pragma once

#include <cstddef>

namespace pk {

// Place of one open file in the budget.  Embedded in the record that owns
// the file; `close_it` closes the file through its owner (and must end with
// File_slot_release).  A pinned slot is never chosen to make room.
struct FILE_SLOT_T {
    FILE_SLOT_T* older = nullptr;
    FILE_SLOT_T* newer = nullptr;
    void* owner = nullptr;
    void (*close_it)(FILE_SLOT_T*) = nullptr;
    bool held = false;
    bool pinned = false;
    unsigned generation = 0;  // budget reset the slot was held under
};

// Most files of the budget open at once when the process has no (or a very
// high) limit: each open SAC file carries a stream buffer, so this also
// bounds the memory of a recording with very many active channels.
inline constexpr size_t FILES_BUDGET_MAX = 256;
// Files kept out of the budget: the three standard streams, the input, the
// main log and QC files, the INI file while it is read, the output folder
// and the date and time levels entered while a file is opened, and a small
// margin.
inline constexpr size_t FILES_RESERVED = 12;
// Smallest budget: the current unit's log and QC file, one SAC file and the
// reopen for a header.
inline constexpr size_t FILES_BUDGET_MIN = 4;

// Empties the budget (no file held) and sets its size from the process's
// open-file limit.  Called when a conversion starts.  Slots held before are
// not touched (their records may be gone): they simply count as not held.
void Files_budget_reset();
// Sets the budget to n files (at least FILES_BUDGET_MIN), kept over later
// resets; 0 goes back to the budget from the limit.  For tests.
void Files_budget_set(size_t n);
size_t Files_budget();
// Number of files held.
size_t Files_held();
// Makes room for one more file: while the budget is spent, closes the least
// recently used file that is not pinned.
void Files_make_room();
// The slot's file has just been opened: it becomes the most recently used.
void File_slot_hold(FILE_SLOT_T* slot, void* owner, void (*close_it)(FILE_SLOT_T*));
// The slot's file is being used: it becomes the most recently used.
void File_slot_touch(FILE_SLOT_T* slot);
// The slot's file has been closed: it leaves the budget.
void File_slot_release(FILE_SLOT_T* slot);

}  // namespace pk
