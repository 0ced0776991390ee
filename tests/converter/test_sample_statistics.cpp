// The fast running statistics against the sample-by-sample loop that defines
// them: the same bits of every field, inside the range where integer sums
// are exact, across its edge (2^53) and beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sample_statistics.h"

using namespace pk;

namespace {

constexpr double TWO_53 = 9007199254740992.0;
__extension__ typedef unsigned __int128 u128;

std::string show(const RUNNING_STATS_T& s) {
    char text[256];
    std::snprintf(text, sizeof text, "cnt %u sum %a sq %a lo %a@%u hi %a@%u", s.cnt, s.sum, s.sq_sum, s.lo,
                  s.lo_ndx, s.hi, s.hi_ndx);
    return text;
}

// Every field, the doubles compared by their bits.
void expect_same(const RUNNING_STATS_T& got, const RUNNING_STATS_T& want, const std::string& what) {
    const bool same = got.cnt == want.cnt &&
                      std::bit_cast<uint64_t>(got.sum) == std::bit_cast<uint64_t>(want.sum) &&
                      std::bit_cast<uint64_t>(got.sq_sum) == std::bit_cast<uint64_t>(want.sq_sum) &&
                      std::bit_cast<uint64_t>(got.lo) == std::bit_cast<uint64_t>(want.lo) &&
                      std::bit_cast<uint64_t>(got.hi) == std::bit_cast<uint64_t>(want.hi) &&
                      got.lo_ndx == want.lo_ndx && got.hi_ndx == want.hi_ndx;
    EXPECT_TRUE(same) << what << "\n fast:  " << show(got) << "\n loop:  " << show(want);
}

// The exact sum of squares of the samples, beyond any double.
u128 exact_sq_sum(const std::vector<int32_t>& x) {
    u128 q = 0;
    for (int32_t v : x) q += static_cast<u128>(static_cast<int64_t>(v) * v);
    return q;
}

}  // namespace

// Blocks whose sums reach 2^53 exactly, cross it by a little, start beyond
// it, or start from a state next to it; each fed in packets of several sizes
// (a packet can be split over the fast path's blocks).
TEST(SampleStatistics, SumsAcrossTheExactRangeMatchTheLoopBitForBit) {
    // 94906265^2 = 2^53 - 118490767; 94906266^2 is beyond 2^53.
    constexpr int32_t EDGE = 94906265;
    struct Case {
        const char* what;
        RUNNING_STATS_T start;
        std::vector<int32_t> samples;
    };
    std::vector<int32_t> near_31(3000);
    for (size_t i = 0; i < near_31.size(); ++i)
        near_31[i] = i % 3 == 0 ? -2147483647 - 1 + static_cast<int32_t>(i % 7)
                                : 2147483647 - static_cast<int32_t>(i % 7);
    std::vector<int32_t> ramp(5000);  // the squares cross 2^53 part way, odd values make it round
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int32_t>(2000001 + 2 * i) * (i % 2 ? 1 : -1);
    RUNNING_STATS_T q_near;  // 1 below the edge: the next odd square rounds
    q_near.sq_sum = TWO_53 - 1.0;
    q_near.cnt = 10;
    RUNNING_STATS_T s_near;  // the sum next to 2^53 (an unusual but possible state)
    s_near.sum = TWO_53 - 4.0;
    RUNNING_STATS_T s_low;
    s_low.sum = -TWO_53 + 2.0;
    RUNNING_STATS_T beyond;
    beyond.sq_sum = 4.0 * TWO_53 + 8.0;
    beyond.sum = 3.0 * TWO_53;
    const std::vector<Case> cases = {
        {"squares near 2^62", {}, near_31},
        {"square sum to 2^53 exactly", q_near, {1}},
        {"square sum crossing 2^53 by one", q_near, {1, 1, 1}},
        {"odd squares from just below 2^53", q_near, {3, -5, 7, 1, 9}},
        {"samples at the square edge", {}, {EDGE, -EDGE, EDGE + 1, 3, -(EDGE + 1), 1}},
        {"ramp whose square sum crosses 2^53", {}, ramp},
        {"sum next to 2^53", s_near, {1, 1, 1, 1, 1, -3, 7, 1}},
        {"sum next to -2^53", s_low, {-1, -1, -1, -3, 5, -7}},
        {"state beyond the exact range", beyond, {1, -1, 3, 5, -2147483647 - 1, 2147483647}},
        {"extremes equal to the starting ones", {}, {2147483647, -2147483647, 5, 2147483647, -2147483647}},
    };
    for (const Case& c : cases) {
        for (size_t packet : {size_t{1}, size_t{3}, size_t{1000}, size_t{1581}, size_t{65535}}) {
            RUNNING_STATS_T fast = c.start, loop = c.start;
            for (size_t pos = 0; pos < c.samples.size(); pos += packet) {
                const size_t n = std::min(packet, c.samples.size() - pos);
                Stats_add(fast, c.samples.data() + pos, n);
                Stats_add_in_order(loop, c.samples.data() + pos, n);
            }
            expect_same(fast, loop, std::string(c.what) + ", packets of " + std::to_string(packet));
        }
    }
}

// The crossing fixtures do show rounding: there, the loop's sum of squares
// is not the exact one (a fast path that ignored the bound would differ).
TEST(SampleStatistics, TheCrossingFixturesRound) {
    std::vector<int32_t> ramp(5000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int32_t>(2000001 + 2 * i) * (i % 2 ? 1 : -1);
    RUNNING_STATS_T loop;
    Stats_add_in_order(loop, ramp.data(), ramp.size());
    const u128 exact = exact_sq_sum(ramp);
    ASSERT_GT(exact, static_cast<u128>(TWO_53));
    EXPECT_NE(static_cast<u128>(loop.sq_sum), exact);
}

// Random recordings: amplitudes from a few counts to the full 32-bit range,
// runs of packets of random sizes, compared after every packet.
TEST(SampleStatistics, RandomPacketsMatchTheLoopBitForBit) {
    std::mt19937_64 rng(20261218);
    for (int trial = 0; trial < 60; ++trial) {
        const int bits = 1 + trial % 32;  // amplitude of the trial
        const int64_t amp = (int64_t{1} << (bits - 1)) - 1;
        std::uniform_int_distribution<int64_t> value(-amp - 1, amp);
        std::uniform_int_distribution<size_t> size(1, 3000);
        RUNNING_STATS_T fast, loop;
        for (int p = 0; p < 40; ++p) {
            std::vector<int32_t> x(size(rng));
            for (int32_t& v : x) v = static_cast<int32_t>(value(rng));
            if (trial % 3 == 0 && p % 7 == 3)
                x[x.size() / 2] = rng() % 2 ? 2147483647 : -2147483647 - 1;  // a spike
            Stats_add(fast, x.data(), x.size());
            Stats_add_in_order(loop, x.data(), x.size());
            expect_same(fast, loop, "trial " + std::to_string(trial) + " packet " + std::to_string(p));
            if (HasFailure()) return;
        }
    }
}
