// SAC files: binary header version 6, big-endian, 632-byte header followed by
// single-precision samples.
#pragma once

#include <cstdint>

#include "sac_format.h"

namespace pk {

struct CHNLST_T;
struct SAMPLE_BLOCK_T;

inline constexpr int SAC_HDR_SIZE = static_cast<int>(sacfmt::HEADER_BYTES);

// Fills a 632-byte header image in host byte order from the channel, its
// event and its unit.
void Sac_dhdr_init(const CHNLST_T* chn, uint8_t* hdr632);
// Writes the header at the current position of the channel's open file.
void Sac_dhdr_out(CHNLST_T* chn);
// Opens the channel's SAC file (relative to the output folder; for reading
// and writing, its header being rewritten through the same stream): an
// existing file (written
// earlier in this run and closed since to make room) is continued at its
// end; a missing one is created with its first header, unless no samples
// are to be written at all (-S0).  An open file stays open and becomes the
// most recently used one.  A file that cannot be opened ends the run (20).
void Sac_file_ready(CHNLST_T* chn);
// Appends the block's samples as big-endian floats.
void Sac_samples_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block);
// Finishes the channel's file when its event is removed: through its open
// stream (a file closed to make room is opened again relative to the output
// folder), the header written over the first 632 bytes with the count and
// statistics of the samples on disk (sac_on_disk), then closed.  Returns 0,
// or the system's error number when a write, the finish or the close failed
// (the caller ends the run with code 22); a file never created needs none.
int Sac_data_close(CHNLST_T* chn);

}  // namespace pk
