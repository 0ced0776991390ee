// The samples step: what happens to the decoded samples of a channel's data
// packet before any writer sees them.  Every decoded sample counts for the
// rate estimate; the first -T samples of the channel are discarded (across
// packets); at most -S samples (and never more than a SAC header can count)
// go on; the running statistics (QC file, SAC DEPMIN/DEPMAX/DEPMEN) and the
// count of samples handed are kept; what is left goes to the channel's
// writers (channel_output) as one block.
#pragma once

#include <cstdint>

namespace pk {

struct CHNLST_T;
struct RUNNING_STATS_T;

// Hands what is due of the count samples of one data packet of the channel;
// packet_usec is the packet's time (UTC, microseconds since 1970).  Without
// an open output nothing is counted or handed, so that a file's header always
// matches the samples on disk.
void Chn_samples(CHNLST_T* chn, const int32_t* samples, uint16_t count, int64_t packet_usec);

// The channel's running statistics (count, sums, extremes and their
// positions) out of and back into its record.
void Chn_stats_get(const CHNLST_T* chn, RUNNING_STATS_T& s);
void Chn_stats_put(CHNLST_T* chn, const RUNNING_STATS_T& s);

}  // namespace pk
