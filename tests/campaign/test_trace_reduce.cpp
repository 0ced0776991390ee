// Reduction of traces to one minimum and maximum per pixel column, the
// columns that count as gaps, and the statistics and warnings of a channel.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <tuple>
#include <limits>
#include <vector>

#include "trace_reduce.h"

using look::ColumnReducer;
using look::TraceStats;

namespace {

std::vector<float> noise(size_t n, float amplitude) {
    std::vector<float> s(n);
    for (size_t k = 0; k < n; ++k)
        s[k] = amplitude * float(std::sin(double(k) * 0.7) * std::cos(double(k) * 0.13));
    return s;
}

}  // namespace

// A spike at a known second lands in the column that holds that second, and
// no other column reaches it, whatever the number of samples per column.
TEST(ColumnReducer, SpikeLandsInItsColumn) {
    struct Case {
        double rate, seconds, window_start, trace_start, spike_second;
        size_t columns, expected;
    } cases[] = {
        {10.0, 100.0, 0.0, 0.0, 37.0, 1000, 370},        // one sample per column
        {100.0, 86400.0, 0.0, 0.0, 43210.5, 1000, 500},  // 8640 samples per column
        {100.0, 600.0, 0.0, 120.0, 240.0, 1000, 333},    // trace starts 120 s into a 720-s window
        {1.0, 20.0, 0.0, 0.0, 13.0, 1000, 650},          // fewer samples than columns
        {200.0, 10.0, -5.0, 0.0, 2.5, 300, 150},         // window starts 5 s before the trace
    };
    for (const auto& c : cases) {
        const size_t n = size_t(c.seconds * c.rate);
        std::vector<float> s = noise(n, 100.0f);
        const size_t at = size_t(std::lround((c.spike_second - c.trace_start) * c.rate));
        s[at] = 5000.0f;
        s[at + 1] = -4000.0f;
        const double width = (c.seconds + c.trace_start - c.window_start) / double(c.columns);
        ColumnReducer red(c.columns, c.window_start, width);
        // Fed in uneven chunks, as the reader hands them over.
        for (size_t k = 0; k < n; k += 777)
            red.add(c.trace_start, 1.0 / c.rate, k, s.data() + k, std::min<size_t>(777, n - k));
        const auto& cols = red.columns();
        size_t hit = cols.size();
        for (size_t k = 0; k < cols.size(); ++k)
            if (cols[k].count && cols[k].hi == 5000.0f) hit = k;
        EXPECT_EQ(hit, c.expected) << "spike at " << c.spike_second << " s, rate " << c.rate;
        // The negative spike right after it is kept too.
        float lowest = 0.0f;
        for (const auto& col : cols)
            if (col.count) lowest = std::min(lowest, col.lo);
        EXPECT_EQ(lowest, -4000.0f);
    }
}

TEST(ColumnReducer, MinMaxFirstLastAndCountOfAColumn) {
    ColumnReducer red(2, 0.0, 1.0);
    const float s[] = {3, -7, 9, 1, 4, 4};
    red.add(0.0, 0.25, 0, s, 6);  // four samples per column
    const auto& c = red.columns();
    EXPECT_EQ(c[0].count, 4u);
    EXPECT_EQ(c[0].lo, -7.0f);
    EXPECT_EQ(c[0].hi, 9.0f);
    EXPECT_EQ(c[0].first, 3.0f);
    EXPECT_EQ(c[0].last, 1.0f);
    EXPECT_FALSE(c[0].joined);
    EXPECT_EQ(c[1].count, 2u);
    EXPECT_TRUE(c[1].joined);
}

// Columns are gaps only where no sample interval reaches: between two runs
// of data, never between the samples of one slow run.
TEST(ColumnReducer, GapsAreColumnsNoSampleReaches) {
    ColumnReducer red(100, 0.0, 1.0);
    std::vector<float> s(30, 1.0f);
    red.add(0.0, 1.0, 0, s.data(), 30);  // 0 s to 30 s
    red.break_run();
    red.add(50.0, 1.0, 0, s.data(), 30);  // 50 s to 80 s
    const auto& cov = red.covered();
    for (size_t c = 0; c < 100; ++c) {
        const bool data = c < 30 || (c >= 50 && c < 80);
        EXPECT_EQ(cov[c], data) << "column " << c;
    }
    EXPECT_FALSE(red.columns()[50].joined);  // no line is drawn across the gap

    ColumnReducer slow(1000, 0.0, 0.1);  // 10 samples over 100 s: 100 columns each
    const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    slow.add(0.0, 10.0, 0, ten, 10);
    for (size_t c = 0; c < 1000; ++c) ASSERT_TRUE(slow.covered()[c]) << "column " << c;
    EXPECT_TRUE(slow.columns()[900].joined);
}

TEST(ColumnReducer, SamplesOutsideTheWindowAndNonNumbersAreLeftOut) {
    ColumnReducer red(10, 100.0, 1.0);
    const float s[] = {
        1, 2, std::numeric_limits<float>::quiet_NaN(), 4, std::numeric_limits<float>::infinity(), 6};
    red.add(98.0, 1.0, 0, s, 6);  // samples at 98 ... 103 s
    const auto& c = red.columns();
    EXPECT_EQ(c[0].count, 0u);  // NaN at 100 s
    EXPECT_EQ(c[1].count, 1u);
    EXPECT_EQ(c[1].hi, 4.0f);
    EXPECT_FALSE(c[1].joined);
    EXPECT_EQ(c[3].hi, 6.0f);
    EXPECT_FALSE(c[3].joined);  // the infinity breaks the run
    EXPECT_EQ(red.column_of(99.9), c.size());
    EXPECT_EQ(red.column_of(110.0), c.size());
}

TEST(TraceStats, StatisticsMatchTheQcFiles) {
    TraceStats st;
    const float s[] = {1, 2, 3, 4};
    st.add(s, 2);
    st.add(s + 2, 2);
    EXPECT_EQ(st.count(), 4u);
    EXPECT_EQ(st.min(), 1.0);
    EXPECT_EQ(st.max(), 4.0);
    EXPECT_DOUBLE_EQ(st.mean(), 2.5);
    EXPECT_NEAR(st.stddev(), 1.2910, 5e-5);
    EXPECT_EQ(st.peak(), 4.0);
    TraceStats neg;
    const float n[] = {5, -9, 2};
    neg.add(n, 3);
    EXPECT_EQ(neg.peak(), 9.0);
}

TEST(TraceStats, FlatAndClippedChannels) {
    auto with = [](std::vector<float> s) {
        TraceStats st;
        st.add(s.data(), s.size());
        return st;
    };
    // A slow wave with a little noise: clipping flattens its crests.
    std::vector<float> wave = noise(2000, 20.0f);
    for (size_t k = 0; k < wave.size(); ++k)
        wave[k] += std::round(3000.0f * float(std::sin(double(k) * 0.03)));
    std::vector<float> clipped_top = wave, clipped_bottom = wave, small = noise(2000, 3.0f);
    for (auto& v : clipped_top) v = std::min(v, 2000.0f);
    for (auto& v : clipped_bottom) v = std::max(v, -2000.0f);
    for (auto& v : small) v = std::round(v);
    std::vector<float> three_in_a_row = wave;
    three_in_a_row[100] = three_in_a_row[101] = three_in_a_row[102] = 9000.0f;
    std::vector<float> four_in_a_row = three_in_a_row;
    four_in_a_row[103] = 9000.0f;

    struct Case {
        const char* what;
        TraceStats st;
        bool flat, clipped;
    } cases[] = {
        {"constant", with(std::vector<float>(500, 17.0f)), true, false},
        {"zeros", with(std::vector<float>(500, 0.0f)), true, false},
        {"one sample", with({5.0f}), false, false},
        {"wave", with(wave), false, false},
        {"clipped at the top", with(clipped_top), false, true},
        {"clipped at the bottom", with(clipped_bottom), false, true},
        {"small integer noise repeats its extremes", with(small), false, false},
        {"three samples on the maximum", with(three_in_a_row), false, false},
        {"four samples on the maximum", with(four_in_a_row), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.st.flat(), c.flat) << c.what;
        EXPECT_EQ(c.st.clipped(), c.clipped) << c.what;
    }
}

namespace {
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
}  // namespace

// The vectorised extremes are those of a loop of std::min and std::max:
// of equal zeros the first one is kept, and a non-number or an infinity
// anywhere is reported.
TEST(Extremes, AsOneSampleAtATime) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct Case {
        std::vector<float> v;
        float lo, hi;
        bool finite;
    };
    const Case cases[] = {
        {{3.0f, -7.5f, 2.0f, 9.25f}, -7.5f, 9.25f, true},
        {{-0.0f, 0.0f, 1.0f}, -0.0f, 1.0f, true},
        {{0.0f, -0.0f, 1.0f}, 0.0f, 1.0f, true},
        {{0.0f, -0.0f, -1.0f}, -1.0f, 0.0f, true},
        {{-0.0f, 0.0f, -1.0f}, -1.0f, -0.0f, true},
        {{5.0f, inf, 1.0f}, 0, 0, false},
        {{5.0f, -inf}, 0, 0, false},
        {{5.0f, nan, 1.0f}, 0, 0, false},
        {{-nan}, 0, 0, false},
    };
    for (const auto& c : cases) {
        const look::Extremes x = look::extremes(c.v.data(), c.v.size());
        EXPECT_EQ(x.finite, c.finite) << c.v.size();
        if (!c.finite) continue;
        EXPECT_EQ(bits(x.lo), bits(c.lo)) << c.v[0];
        EXPECT_EQ(bits(x.hi), bits(c.hi)) << c.v[0];
    }
}

// A trace given whole or one sample at a time, at rates that put many,
// about one and less than one sample into a column, gives the very same
// columns and statistics: the run-at-once paths change no bit.
TEST(ColumnReducer, WholeRunsEqualSampleBySample) {
    std::vector<float> v(20000);
    for (size_t k = 0; k < v.size(); ++k) v[k] = float(int((k * 7919) % 2001) - 1000) * 0.5f;
    v[300] = -0.0f;
    v[301] = 0.0f;
    v[5000] = std::nanf("");
    for (size_t k = 9000; k < 9010; ++k) v[k] = 499.5f;  // a run at the maximum
    for (double delta : {0.01, 0.37, 1.0, 3.3}) {
        const double width = 20000 * 0.37 / 1000.0;
        look::ColumnReducer whole(1000, 100.0, width), single(1000, 100.0, width);
        look::TraceStats ws, ss;
        whole.add(101.0, delta, 0, v.data(), v.size());
        ws.add(v.data(), v.size());
        for (size_t k = 0; k < v.size(); ++k) {
            single.add(101.0, delta, k, &v[k], 1);
            ss.add(&v[k], 1);
        }
        for (size_t c = 0; c < 1000; ++c) {
            const auto &a = whole.columns()[c], &b = single.columns()[c];
            ASSERT_EQ(std::tie(a.count, a.joined), std::tie(b.count, b.joined)) << delta << " column " << c;
            ASSERT_EQ(std::vector({bits(a.lo), bits(a.hi), bits(a.first), bits(a.last)}),
                      std::vector({bits(b.lo), bits(b.hi), bits(b.first), bits(b.last)}))
                << delta << " column " << c;
        }
        EXPECT_EQ(ws.count(), ss.count());
        EXPECT_EQ(ws.non_finite(), 1u);
        EXPECT_EQ(std::bit_cast<uint64_t>(ws.mean()), std::bit_cast<uint64_t>(ss.mean())) << delta;
        EXPECT_EQ(std::bit_cast<uint64_t>(ws.stddev()), std::bit_cast<uint64_t>(ss.stddev())) << delta;
        EXPECT_EQ(ws.clipped(), ss.clipped());
        EXPECT_EQ(ws.min(), ss.min());
        EXPECT_EQ(ws.max(), ss.max());
    }
}
