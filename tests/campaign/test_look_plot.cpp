// The texts and scales of the quick-look pictures: dates shown where a
// picture reaches into a second day, moments, amplitudes in counts and the
// counts between two lines of a day plot.
#include <gtest/gtest.h>

#include <limits>
#include <string>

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

// Times are shown as calendar dates from the year 0 to the year 9999; any
// other time (a trigger O of 3.7e22 s, not a number) reads "out of range".
TEST(LookPlotText, TimesOutsideTheCalendarReadOutOfRange) {
    const double year0 = look::utc_seconds(0, 1, 0, 0, 0, 0),
                 year10000 = look::utc_seconds(10000, 1, 0, 0, 0, 0);
    const std::string out = "out of range";
    const struct {
        double t;
        std::string text, moment;  // utc_text, and moment_text with the date
    } cases[] = {
        {year0, "0000-01-01 (001) 00:00:00.000", "0000-01-01 00:00:00"},
        {year10000 - 0.001, "9999-12-31 (365) 23:59:59.999", "9999-12-31 23:59:59.999"},
        {year0 - 0.001, out, out},
        {year10000, out, out},
        {year10000 - 0.0004, out, out},  // 10000-01-01 to the millisecond
        {3.7e22, out, out},
        {-3.7e22, out, out},
        {1e300, out, out},
        {std::numeric_limits<double>::infinity(), out, out},
        {-std::numeric_limits<double>::infinity(), out, out},
        {std::numeric_limits<double>::quiet_NaN(), out, out},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(look::utc_text(c.t), c.text) << c.t;
        EXPECT_EQ(look::moment_text(c.t, true), c.moment) << c.t;
        EXPECT_EQ(look::moment_text(c.t, false), c.text == out ? out : c.moment.substr(11)) << c.t;
    }
}

// Durations in hours, minutes and seconds, up to the ten thousand years
// between the first and the last time a picture can show.
TEST(LookPlotText, DurationsOfAnyLength) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {3.5, "3.500s"},
        {123.5, "2m 03.500s"},
        {3723.5, "1h 02m 03.500s"},
        {1.5e11, "41666666h 40m 00.000s"},  // minutes beyond the range of int
        {look::utc_seconds(9999, 1, 0, 0, 10, 0) - look::utc_seconds(0, 1, 0, 0, 0, 0),
         "87649440h 00m 10.000s"},
    };
    for (const auto& c : cases) EXPECT_EQ(look::duration_text(c.seconds), c.text) << c.seconds;
}
