// The running statistics of a channel's handed samples (QC file, SAC
// DEPMIN/DEPMAX/DEPMEN): count, sum and sum of squares in double precision,
// minimum and maximum with the position (counted from 1) of the first sample
// that reached them.
//
// Their definition is the sample-by-sample loop (Stats_add_in_order): for
// each sample x, the count counts it first, then x is added to the sum and
// x*x to the sum of squares, each as one double add, and a new minimum or
// maximum (strictly below / above the one so far) notes its position.
// Stats_add gives the very same bits, faster (see sample_statistics.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pk {

struct RUNNING_STATS_T {
    uint32_t cnt = 0;
    double sum = 0.0;
    double sq_sum = 0.0;
    double lo = 2147483647.0;
    double hi = -2147483647.0;
    uint32_t lo_ndx = 0;
    uint32_t hi_ndx = 0;
};

// Adds n samples; the same result as Stats_add_in_order, bit for bit.
void Stats_add(RUNNING_STATS_T& s, const int32_t* samples, size_t n);
// The defining loop, one sample after the other.
void Stats_add_in_order(RUNNING_STATS_T& s, const int32_t* samples, size_t n);
// The same loop over samples as single-precision values (read back from a
// SAC file).
void Stats_add_in_order(RUNNING_STATS_T& s, const float* samples, size_t n);

}  // namespace pk
