// Reduction of traces to one minimum and maximum per pixel column, the
// columns that count as gaps, and the statistics and warnings of a channel.
#include <gtest/gtest.h>

#include <cmath>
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
