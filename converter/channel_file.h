// An output file of a channel: opening and closing its stream within the
// open-file budget, and the dump of a channel record on the console.  Used
// by the writers of the channels (the SAC writer opens its file when data
// arrives and finishes it through the open stream).
#pragma once

#include <cstddef>

namespace pk {

struct CHNLST_T;
struct CHN_FILE_T;

// Stream buffer of an open output file (the open-file budget bounds how many
// are open at once).  The first files open at a time get the larger one:
// half as many writes, and the buffers of a dozen channels still fit in the
// processor's cache, where the kernel copies them from.  The budget's
// largest number of files keeps the total to 64 x 64 kB + 192 x 32 kB.
inline constexpr size_t SAC_STREAM_BUFFER = 32 * 1024;
inline constexpr size_t SAC_STREAM_BUFFER_LARGE = 64 * 1024;
inline constexpr size_t SAC_LARGE_BUFFERS = 64;

// Opens the file with mode if it is not open (making room in the open-file
// budget first), relative to the output folder; true when the file is open.
bool Chn_file_open(CHN_FILE_T& file, const char* mode);
// Closes the file if open and keeps N_opn_fls right; returns 0, or the
// system's error number of a write that failed before or while closing,
// which the caller reports.
int Chn_file_end(CHN_FILE_T& file);
// Chn_file_end, and a write that failed before or while closing ends the
// run with code 22; while the run is being ended already, false tells it
// instead.
bool Chn_file_close(CHN_FILE_T& file);
// Dumps the record on the console and waits for Enter.
void Chn_show(const CHNLST_T* chn);

}  // namespace pk
