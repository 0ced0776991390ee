// Running statistics of the handed samples, fast and bit for bit those of the
// sample-by-sample loop.
//
// Why the fast path gives the same bits.  Every sample is an integer, so
// every partial sum of the loop is an integer, and a double holds every
// integer of magnitude up to 2^53 exactly.  An IEEE double add is the exact
// sum rounded; when the exact sum is representable there is nothing to round
// and the add is exact.  So, starting from the state's sum S (an integer-
// valued double: it only ever got integers added), if every partial sum
// S + x1 + ... + xk of a block stays within 2^53 in magnitude, every add of
// the loop is exact and the loop ends on exactly S + (x1 + ... + xn), in
// whatever order that integer is formed.  Likewise for the sum of squares Q:
// the squares are non-negative, so the partial sums only grow and it is
// enough that Q + x1^2 + ... + xn^2 <= 2^53; then each x*x (at most 2^53) is
// exact as well, and the loop ends on exactly Q + (x1^2 + ... + xn^2).
// The fast path forms those two integers in 64-bit integer arithmetic
// (loops the compiler vectorises, with no chain of dependent double adds)
// and adds each to the state with one double add, which is exact for the
// same reason; a block whose partial sums could leave the exact range
// (checked from its largest magnitude before it is summed) takes the
// sample-by-sample loop instead, and so does every block after the sum of
// squares has left the exact range (that sum never shrinks).  Most real
// files stay below the bound (2^53 is the square sum of 10^8 samples, four
// and a half days at 250 per second, of 9,490 counts rms).
//
// The minimum, the maximum and their positions do not depend on the order of
// adds: the loop keeps the first sample strictly below the minimum so far,
// which is the first occurrence of the block's minimum when that is below
// the state's minimum (and the same for the maximum).
#include "sample_statistics.h"

#include <algorithm>

namespace pk {

namespace {

// 2^53: every integer of at most this magnitude is a double.
constexpr uint64_t EXACT = uint64_t{1} << 53;
// The two block loops are also built for AVX2 (chosen at start-up on
// processors that have it: eight samples at a time, with the vector minimum,
// maximum and widening multiply); both builds compute the same integers.

// Samples summed in 64-bit integers at a time: with every square at most
// 2^53 the block's sum of squares stays below 2^63.
constexpr size_t BLOCK = 1024;

struct Extremes {
    int32_t lo, hi;
};

[[gnu::target_clones("avx2", "default")]] Extremes block_extremes(const int32_t* x, size_t n) {
    int32_t lo = x[0], hi = x[0];
    for (size_t i = 1; i < n; ++i) {
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
    return {lo, hi};
}

// The exact sums of a block whose squares are each at most 2^53.
[[gnu::target_clones("avx2", "default")]] void block_sums(const int32_t* x, size_t n, int64_t& sum,
                                                          uint64_t& sq_sum) {
    int64_t s = 0;
    uint64_t q = 0;
    for (size_t i = 0; i < n; ++i) {
        s += x[i];
        // The magnitude as an unsigned 32-bit number, squared in a widening
        // multiply (which the vector units have).
        const auto u = static_cast<uint32_t>(x[i]);
        const uint32_t sign = static_cast<uint32_t>(x[i] >> 31);  // all ones when negative
        const uint32_t a = (u ^ sign) - sign;
        q += static_cast<uint64_t>(a) * a;
    }
    sum = s;
    sq_sum = q;
}

size_t first_of(const int32_t* x, size_t n, int32_t v) {
    return static_cast<size_t>(std::find(x, x + n, v) - x);
}

// Every int32 and every float is exactly a double.
template <typename Sample>
void add_in_order(RUNNING_STATS_T& st, const Sample* samples, size_t n) {
    // Local copies, so that the loop needs no reloads.
    uint32_t cnt = st.cnt;
    double sum = st.sum, sq_sum = st.sq_sum;
    double lo = st.lo, hi = st.hi;
    uint32_t lo_ndx = st.lo_ndx, hi_ndx = st.hi_ndx;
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
    st.cnt = cnt;
    st.sum = sum;
    st.sq_sum = sq_sum;
    st.lo = lo;
    st.hi = hi;
    st.lo_ndx = lo_ndx;
    st.hi_ndx = hi_ndx;
}

// Adds the block (1 to BLOCK samples) the fast way; false (nothing changed)
// when exactness could be lost.
bool add_exact(RUNNING_STATS_T& s, const int32_t* x, size_t n) {
    const Extremes e = block_extremes(x, n);
    // Not negative: -lo >= -hi, so the larger of -lo and hi is at least |hi|.
    const auto max_abs =
        static_cast<uint64_t>(std::max(-static_cast<int64_t>(e.lo), static_cast<int64_t>(e.hi)));
    const double abs_sum = s.sum < 0 ? -s.sum : s.sum;
    if (!(s.sq_sum <= static_cast<double>(EXACT)) || !(abs_sum <= static_cast<double>(EXACT))) return false;
    if (max_abs * max_abs > EXACT) return false;
    // Every partial sum within |S| + n * max|x|; every partial square sum
    // within Q + the block's sum of squares.
    const uint64_t q0 = static_cast<uint64_t>(s.sq_sum), s0 = static_cast<uint64_t>(abs_sum);
    if (n * max_abs > EXACT - s0) return false;
    int64_t sum;
    uint64_t sq_sum;
    block_sums(x, n, sum, sq_sum);
    if (sq_sum > EXACT - q0) return false;

    s.sum += static_cast<double>(sum);
    s.sq_sum += static_cast<double>(sq_sum);
    if (e.lo < s.lo) {
        s.lo = e.lo;
        s.lo_ndx = s.cnt + 1 + static_cast<uint32_t>(first_of(x, n, e.lo));
    }
    if (e.hi > s.hi) {
        s.hi = e.hi;
        s.hi_ndx = s.cnt + 1 + static_cast<uint32_t>(first_of(x, n, e.hi));
    }
    s.cnt += static_cast<uint32_t>(n);
    return true;
}

}  // namespace

void Stats_add_in_order(RUNNING_STATS_T& st, const int32_t* samples, size_t n) {
    add_in_order(st, samples, n);
}

void Stats_add_in_order(RUNNING_STATS_T& st, const float* samples, size_t n) { add_in_order(st, samples, n); }

void Stats_add(RUNNING_STATS_T& s, const int32_t* samples, size_t n) {
    for (size_t pos = 0; pos < n; pos += BLOCK) {
        const size_t m = std::min(BLOCK, n - pos);
        if (!add_exact(s, samples + pos, m)) add_in_order(s, samples + pos, m);
    }
}

}  // namespace pk
