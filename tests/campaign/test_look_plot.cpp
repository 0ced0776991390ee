// The texts and scales of the quick-look pictures: dates shown where a
// picture reaches into a second day, moments, amplitudes in counts and the
// counts between two lines of a day plot.
#include <gtest/gtest.h>

#include "look_plot.h"
#include "sac_input.h"

namespace {
const double DAY = look::utc_seconds(2026, 351, 0, 0, 0, 0);  // 2026-12-17 00:00
}

TEST(LookPlotText, PicturesReachingIntoASecondDayShowDates) {
    const struct {
        double t0, t1;
        bool dates;
    } cases[] = {
        {DAY + 3600, DAY + 7200, false},
        {DAY, DAY + 86400, false},                       // the whole day, ending at midnight
        {DAY + 86399, DAY + 86401, true},                // over midnight
        {DAY + 75600, DAY + 75600 + 29 * 3600.0, true},  // 29 hours from 21:00
        {DAY + 10, DAY + 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(look::spans_days(c.t0, c.t1), c.dates) << c.t0 - DAY << " to " << c.t1 - DAY;
}

TEST(LookPlotText, MomentsAndCounts) {
    EXPECT_EQ(look::moment_text(DAY + 17 * 3600 + 44 * 60 + 23, false), "17:44:23");
    EXPECT_EQ(look::moment_text(DAY + 17 * 3600 + 44 * 60 + 23.25, false), "17:44:23.250");
    EXPECT_EQ(look::moment_text(DAY + 86400 + 3 * 3600, true), "2026-12-18 03:00:00");
    // A time a hair before a whole second reads as that second.
    EXPECT_EQ(look::moment_text(DAY + 44 - 1e-7, false), "00:00:44");
    const struct {
        double v;
        const char* text;
    } counts[] = {
        {5000, "5000"}, {-2147483648.0, "-2147483648"}, {0, "0"}, {17.5, "17.5"}, {1.5e20, "1.5e+20"}};
    for (const auto& c : counts) EXPECT_EQ(look::counts_text(c.v), c.text) << c.v;
}

TEST(LookPlotText, CountsBetweenDayPlotLinesAreRoundNumbers) {
    const struct {
        double wanted, got;
    } cases[] = {{0.0, 1.0}, {-5.0, 1.0}, {1.0, 1.0},     {1.2, 2.0},      {2.0, 2.0},
                 {2.1, 5.0}, {7.0, 10.0}, {120.0, 200.0}, {600.0, 1000.0}, {5e6, 5e6}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(look::nice_counts(c.wanted), c.got) << c.wanted;
}
