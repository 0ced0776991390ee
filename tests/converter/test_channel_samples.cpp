// The samples step: skip (-T) and limit (-S) across packets, the decoded
// count of the rate estimate, the statistics, and the blocks every writer of
// a channel gets (samples, time of the first one, index, continuity).  Two
// recording writers stand in for the run's writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "channel_output.h"
#include "channel_samples.h"
#include "records.h"
#include "run_settings.h"
#include "run_state_fixture.h"

using namespace pk;

namespace {

struct Seen {
    std::string writer;
    std::vector<int32_t> samples;
    int64_t time_usec;
    uint32_t index;
    int continuity;
};
std::vector<Seen> seen;

template <char Name>
void record(CHNLST_T*, const SAMPLE_BLOCK_T& b) {
    seen.push_back({std::string(1, Name), std::vector<int32_t>(b.samples, b.samples + b.count), b.time_usec,
                    b.index, b.continuity});
}

// Both write through the channel's SAC file slot, which the test opens (an
// open output is what lets samples through).
const CHANNEL_WRITER_T Recorders[] = {
    {"A", [] { return true; }, [](CHNLST_T* c) -> CHN_FILE_T& { return c->sac; }, [](CHNLST_T*) {},
     record<'A'>, [](CHNLST_T*, Output_end) { return 0; }, nullptr},
    {"B", [] { return true; }, [](CHNLST_T* c) -> CHN_FILE_T& { return c->sac; }, [](CHNLST_T*) {},
     record<'B'>, [](CHNLST_T*, Output_end) { return 0; }, nullptr},
};

constexpr int64_t T0 = 1'000'000'000'000'000;  // a packet time, microseconds

class ChannelSamples : public pkrun::RunStateTest {
protected:
    EVTLST_T evt;
    CHNLST_T chn;

    void SetUp() override {
        RunStateTest::SetUp();
        Channel_writers_set(Recorders);
        seen.clear();
        evt = EVTLST_T{};
        chn = CHNLST_T{};
        evt.smp_rate = 250.0f;  // 4000 microseconds a sample
        chn.evt = &evt;
        chn.qcc_min = 2147483647.0;
        chn.qcc_max = -2147483647.0;
        chn.sac.fp = std::tmpfile();
    }
    void TearDown() override {
        if (chn.sac.fp != nullptr) std::fclose(chn.sac.fp);
        chn.sac.fp = nullptr;
        RunStateTest::TearDown();
    }
    // A packet of n samples first, first+1, ... at time t.
    void packet(int32_t first, uint16_t n, int64_t t) {
        std::vector<int32_t> s(n);
        std::iota(s.begin(), s.end(), first);
        Chn_samples(&chn, s.data(), n, t);
    }
};

}  // namespace

TEST_F(ChannelSamples, SkipAndLimitAcrossPacketsHandWholeBlocksToEveryWriter) {
    struct Case {
        uint32_t skip, limit;
        std::vector<Seen> want;  // the blocks writer A gets (B gets the same after each)
    };
    // Packets: 1..4 at T0, 5..8 at T0+16 ms, 9..12 at T0+32 ms.
    const std::vector<Case> cases = {
        {0,
         4294967295u,
         {{"A", {1, 2, 3, 4}, T0, 0, 0},
          {"A", {5, 6, 7, 8}, T0 + 16000, 4, 0},
          {"A", {9, 10, 11, 12}, T0 + 32000, 8, 0}}},
        // Six discarded: the first packet whole, two of the second, whose
        // block then starts two intervals after the packet's time.
        {6, 4294967295u, {{"A", {7, 8}, T0 + 16000 + 8000, 0, 0}, {"A", {9, 10, 11, 12}, T0 + 32000, 2, 0}}},
        {0, 6, {{"A", {1, 2, 3, 4}, T0, 0, 0}, {"A", {5, 6}, T0 + 16000, 4, 0}}},
        {3, 2, {{"A", {4}, T0 + 12000, 0, 0}, {"A", {5}, T0 + 16000, 1, 0}}},
        {12, 4294967295u, {}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        Smp_skip = c.skip;
        Smp_limit = c.limit;
        chn.trash = c.skip;
        packet(1, 4, T0);
        packet(5, 4, T0 + 16000);
        packet(9, 4, T0 + 32000);
        ASSERT_EQ(seen.size(), 2 * c.want.size()) << c.skip << "/" << c.limit;
        for (size_t k = 0; k < c.want.size(); ++k) {
            for (const char* w : {"A", "B"}) {
                const Seen& got = seen[2 * k + (w[0] == 'B')];
                EXPECT_EQ(got.writer, w);
                EXPECT_EQ(got.samples, c.want[k].samples) << c.skip << "/" << c.limit << " block " << k;
                EXPECT_EQ(got.time_usec, c.want[k].time_usec) << c.skip << "/" << c.limit << " block " << k;
                EXPECT_EQ(got.index, c.want[k].index) << c.skip << "/" << c.limit << " block " << k;
            }
        }
        // Every decoded sample counts for the rate estimate; the count is
        // that of the samples handed on.
        EXPECT_EQ(chn.decoded, 12u);
        size_t handed = 0;
        for (const Seen& s : c.want) handed += s.samples.size();
        EXPECT_EQ(chn.cnt, handed);
        TearDown();
    }
}

TEST_F(ChannelSamples, StatisticsAreThoseOfTheHandedSamples) {
    Smp_skip = chn.trash = 1;
    const int32_t s1[] = {1000, -7, 30};  // 1000 is discarded
    const int32_t s2[] = {-7, 2147483647, 5};
    Chn_samples(&chn, s1, 3, T0);
    Chn_samples(&chn, s2, 3, T0);
    EXPECT_EQ(chn.cnt, 5u);
    EXPECT_DOUBLE_EQ(chn.qcc_sum, -7.0 + 30 - 7 + 2147483647.0 + 5);
    EXPECT_DOUBLE_EQ(chn.qcc_sq_sum, 49.0 + 900 + 49 + 2147483647.0 * 2147483647.0 + 25);
    EXPECT_DOUBLE_EQ(chn.qcc_min, -7.0);
    EXPECT_EQ(chn.qcc_min_ndx, 1u);  // the first of two equal minima
    EXPECT_DOUBLE_EQ(chn.qcc_max, 2147483647.0);
    EXPECT_EQ(chn.qcc_max_ndx, 4u);
}

TEST_F(ChannelSamples, ContinuityAndUnknownRateReachTheWriters) {
    evt.smp_rate = 0.0f;  // no rate yet: a block with discarded samples keeps the packet's time
    Smp_skip = chn.trash = 2;
    packet(1, 4, T0);
    chn.continuity = 1;  // the next packet came later than expected
    packet(5, 4, T0 + 50000);
    chn.continuity = -1;
    packet(9, 4, T0 + 60000);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].time_usec, T0);
    EXPECT_EQ(seen[0].samples, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(seen[0].continuity, 0);
    EXPECT_EQ(seen[2].continuity, 1);
    EXPECT_EQ(seen[4].continuity, -1);
    EXPECT_EQ(seen[5].continuity, -1);
}

TEST_F(ChannelSamples, WithoutAnOpenOutputNothingIsCountedButTheSkipAndTheDecodedCount) {
    std::fclose(chn.sac.fp);
    chn.sac.fp = nullptr;
    Smp_skip = chn.trash = 3;
    packet(1, 5, T0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(chn.cnt, 0u);
    EXPECT_EQ(chn.decoded, 5u);
    EXPECT_EQ(chn.trash, 0u);
}
