#include "channel_samples.h"

#include <cmath>
#include <cstddef>

#include "channel_output.h"
#include "records.h"
#include "run_settings.h"
#include "sac_format.h"
#include "sample_statistics.h"

namespace pk {

namespace {

// A SAC header counts its samples in a signed 32-bit word: no channel hands
// on more than that, whatever the -S limit, so that every header describes
// its file.
constexpr uint32_t MAX_HANDED = sacfmt::MAX_NPTS;

// The running statistics of the handed samples (sample_statistics), kept in
// the channel record.
void keep_statistics(CHNLST_T* chn, const int32_t* samples, size_t n) {
    RUNNING_STATS_T s;
    Chn_stats_get(chn, s);
    Stats_add(s, samples, n);
    Chn_stats_put(chn, s);
}

// Time of the sample `offset` samples after the packet's first one, at the
// event's rate; without a usable rate, the packet's time.
int64_t time_after(int64_t packet_usec, size_t offset, const CHNLST_T* chn) {
    const float rate = chn->evt != nullptr ? chn->evt->smp_rate : 0.0f;
    if (offset == 0 || !(rate > 0.0f) || !std::isfinite(rate)) return packet_usec;
    const double usec = std::round(static_cast<double>(offset) * 1e6 / static_cast<double>(rate));
    // A damaged rate (a tiny one) could put the time beyond any range.
    if (!(usec < 4e18)) return packet_usec;
    return packet_usec + static_cast<int64_t>(usec);
}

}  // namespace

void Chn_stats_get(const CHNLST_T* chn, RUNNING_STATS_T& s) {
    s.cnt = chn->cnt;
    s.sum = chn->qcc_sum;
    s.sq_sum = chn->qcc_sq_sum;
    s.lo = chn->qcc_min;
    s.hi = chn->qcc_max;
    s.lo_ndx = chn->qcc_min_ndx;
    s.hi_ndx = chn->qcc_max_ndx;
}

void Chn_stats_put(CHNLST_T* chn, const RUNNING_STATS_T& s) {
    chn->cnt = s.cnt;
    chn->qcc_sum = s.sum;
    chn->qcc_sq_sum = s.sq_sum;
    chn->qcc_min = s.lo;
    chn->qcc_max = s.hi;
    chn->qcc_min_ndx = s.lo_ndx;
    chn->qcc_max_ndx = s.hi_ndx;
}

void Chn_samples(CHNLST_T* chn, const int32_t* samples, uint16_t count, int64_t packet_usec) {
    // Every decoded sample counts for the rate estimate, handed on or not.
    chn->decoded = count <= UINT32_MAX - chn->decoded ? chn->decoded + count : UINT32_MAX;
    // The first Smp_skip samples of the channel are discarded, across packets.
    const size_t skip = chn->trash < count ? chn->trash : count;
    chn->trash -= static_cast<uint32_t>(skip);
    if (!Chn_outputs_open(chn)) return;
    const uint32_t limit = Smp_limit < MAX_HANDED ? Smp_limit : MAX_HANDED;
    if (skip >= count || chn->cnt >= limit) return;
    size_t n = count - skip;
    if (n > limit - chn->cnt) n = limit - chn->cnt;  // the rest is beyond the limit and dropped

    SAMPLE_BLOCK_T block;
    block.samples = samples + skip;
    block.count = n;
    block.time_usec = time_after(packet_usec, skip, chn);
    block.index = chn->cnt;
    block.continuity = chn->continuity;
    keep_statistics(chn, block.samples, n);
    Chn_outputs_write(chn, block);
}

}  // namespace pk
