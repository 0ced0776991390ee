// SAC files: binary header version 6, big-endian, 632-byte header followed by
// single-precision samples.
#pragma once

#include <cstdint>

namespace pk {

struct CHNLST_T;
struct SAMPLE_BLOCK_T;

inline constexpr int SAC_HDR_SIZE = 632;

// Fills a 632-byte header image in host byte order from the channel, its
// event and its unit.
void Sac_dhdr_init(const CHNLST_T* chn, uint8_t* hdr632);
// Writes the header at the current position of the channel's open file.
void Sac_dhdr_out(CHNLST_T* chn);
// Opens the channel's SAC file for appending: an existing file (written
// earlier in this run and closed since to make room) is continued at its
// end; a missing one is created with its first header, unless no samples
// are to be written at all (-S0).  An open file stays open and becomes the
// most recently used one.  A file that cannot be opened ends the run (20).
void Sac_file_ready(CHNLST_T* chn);
// Appends the block's samples as big-endian floats.
void Sac_samples_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block);
// Finishes the channel's file when its event is removed.
void Sac_data_close(CHNLST_T* chn);

}  // namespace pk
