#include "channel_samples.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "channel_output.h"
#include "records.h"
#include "run_settings.h"

namespace pk {

namespace {

// A SAC header counts its samples in a signed 32-bit word: no channel hands
// on more than that, whatever the -S limit, so that every header describes
// its file.
constexpr uint32_t MAX_HANDED = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

// The running statistics of the handed samples: for each sample x, cnt
// counts it first, then x is added to the sum and its square to the sum of
// squares, and a new minimum or maximum notes its position.  The loop works
// on local copies and adds in sample order, so the sums are the same as one
// update per sample.
void keep_statistics(CHNLST_T* chn, const int32_t* samples, size_t n) {
    uint32_t cnt = chn->cnt;
    double sum = chn->qcc_sum, sq_sum = chn->qcc_sq_sum;
    double lo = chn->qcc_min, hi = chn->qcc_max;
    uint32_t lo_ndx = chn->qcc_min_ndx, hi_ndx = chn->qcc_max_ndx;
    for (size_t i = 0; i < n; ++i) {
        ++cnt;
        const double x = samples[i];
        sum += x;
        sq_sum += x * x;
        if (x < lo) {
            lo = x;
            lo_ndx = cnt;
        }
        if (x > hi) {
            hi = x;
            hi_ndx = cnt;
        }
    }
    chn->cnt = cnt;
    chn->qcc_sum = sum;
    chn->qcc_sq_sum = sq_sum;
    chn->qcc_min = lo;
    chn->qcc_max = hi;
    chn->qcc_min_ndx = lo_ndx;
    chn->qcc_max_ndx = hi_ndx;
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
