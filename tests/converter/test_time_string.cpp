// Time strings: formation from packet headers, advancing and differences.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "packet.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "time_string.h"

using namespace pk;

namespace {

std::string advanced(const char* start, float rate, unsigned n) {
    char t[17];
    std::memcpy(t, start, 17);
    const uint8_t count[2] = {static_cast<uint8_t>(((n / 1000) << 4) | ((n / 100) % 10)),
                              static_cast<uint8_t>((((n / 10) % 10) << 4) | (n % 10))};
    add_str_tim(t, rate, count);
    return t;
}

}  // namespace

TEST(PacketTime, CenturyFromTwoDigitYear) {
    // Header bytes 2-15: experiment, year, unit (2), DDDHHMMSSmmm, count, sequence.
    uint8_t pkt[16] = {'D', 'T', 0x01, 0x05, 0x9F, 0x12, 0x06, 0x11, 0x30, 0x40, 0x56, 0x78};
    char t[17];
    struct Case {
        uint8_t year;
        const char* text;
    };
    const Case cases[] = {{0x05, "2005061130405678"},
                          {0x84, "2084061130405678"},
                          {0x85, "1985061130405678"},
                          {0x00, "2000061130405678"}};
    for (const auto& c : cases) {
        pkt[3] = c.year;
        Pkt_time_str(t, pkt);
        EXPECT_STREQ(t, c.text);
    }
}

TEST(PacketTime, MicrosecondsSince1970WithTheFinerDigits) {
    struct Case {
        int yy, day, hour, min, sec, msec;
        int fine;  // -1: no extension
    };
    const Case cases[] = {
        {5, 61, 13, 4, 5, 678, -1}, {5, 61, 13, 4, 5, 678, 123}, {4, 366, 23, 59, 59, 999, 999},
        {0, 60, 0, 0, 0, 0, 1},     {85, 1, 0, 0, 0, 0, -1},     {84, 365, 12, 0, 0, 0, 500},
    };
    for (const Case& c : cases) {
        pb::Packet p =
            pb::make_packet("DT", pb::Header{}).year(c.yy).time(c.day, c.hour, c.min, c.sec, c.msec);
        if (c.fine >= 0)
            p.flags(FLAG_EXT).bcd(dt::EXT_TIME_DIGITS, 10000 * static_cast<unsigned>(c.fine) + 9999, 4);
        // timegm counts days past the end of January on into the year.
        std::tm tm{};
        tm.tm_year = (c.yy <= 84 ? 100 : 0) + c.yy;
        tm.tm_mday = c.day;
        tm.tm_hour = c.hour;
        tm.tm_min = c.min;
        tm.tm_sec = c.sec;
        const int64_t want = int64_t{timegm(&tm)} * 1000000 + c.msec * 1000 + (c.fine >= 0 ? c.fine : 0);
        EXPECT_EQ(Pkt_time_usec(p.data()), want) << c.yy << " " << c.day << " " << c.fine;
    }
}

TEST(AddStrTim, CarriesThroughYearEnds) {
    EXPECT_EQ(advanced("2004366235959990", 100.0f, 2), "2005001000000010");
    EXPECT_EQ(advanced("2005365235959999", 1000.0f, 1), "2006001000000000");
    EXPECT_EQ(advanced("2004365235959999", 1000.0f, 1), "2004366000000000");
}

TEST(AddStrTim, RatesAndFractions) {
    EXPECT_EQ(advanced("2005061130405000", 3.0f, 1), "2005061130405333");
    EXPECT_EQ(advanced("2005061130405000", 100.0f, 250), "2005061130407500");
    EXPECT_EQ(advanced("2005061130405678", 0.0f, 250), "2005061130405678");
    // 0.1 is not exact in single precision (0.100000001...): 90 samples add
    // 899999.98... ms, and the fraction is dropped.
    EXPECT_EQ(advanced("2005061130405000", 0.1f, 90), "2005061131904999");
}

TEST(AddStrTim, DamagedRatesStayBounded) {
    // A tiny rate from a damaged header moves the time far ahead at once
    // (no carrying one second at a time), and the result is still 16 digits.
    const std::string far = advanced("2005061130405000", 1e-9f, 9999);
    EXPECT_EQ(far.size(), 16u);
    EXPECT_GT(far, std::string("2005061130405000"));
    EXPECT_EQ(advanced("2005061130405000", 1e-38f, 9999).size(), 16u);
    // A negative rate cannot move the time back before its own millisecond.
    EXPECT_EQ(advanced("2005061130405000", -100.0f, 10), "2005061130405000");
    // A carry over several years at once matches year-by-year carrying with
    // the day count of the starting year: day 365 + 1100 = 4 x 365 + 5.
    EXPECT_EQ(advanced("2005365235959000", 1.0f / 86400.0f, 1100).substr(0, 7), "2009005");
}

TEST(TimeDif, OnlyPositiveDifferences) {
    EXPECT_DOUBLE_EQ(Time_dif("2005001000000000", "2004366000000000"), 86400.0);
    EXPECT_DOUBLE_EQ(Time_dif("2004366000000000", "2005001000000000"), 0.0);
    EXPECT_DOUBLE_EQ(Time_dif("2005001000000000", "2005001000000000"), 0.0);
    EXPECT_NEAR(Time_dif("2005061130405678", "2005061130405000"), 0.678, 1e-6);
    EXPECT_FLOAT_EQ(Time_update("2005061130405000", "2005061130404000"), -1.0f);
    EXPECT_FLOAT_EQ(Time_update("", ""), 0.0f);
}

TEST(TimeDif, SignedDifferencesKeepTheirSign) {
    EXPECT_DOUBLE_EQ(Time_dif_signed("2005001000000000", "2004366000000000"), 86400.0);
    EXPECT_DOUBLE_EQ(Time_dif_signed("2004366000000000", "2005001000000000"), -86400.0);
    EXPECT_DOUBLE_EQ(Time_dif_signed("2005061100000000", "2005061100005000"), -5.0);
    EXPECT_NEAR(Time_dif_signed("2005061130405000", "2005061130405678"), -0.678, 1e-6);
}

TEST(TimeCvt, ElapsedSecondsFrom1984) {
    const TIMFLD_T before{1983, 365, 0, 0, 0, 0, 0};
    const TIMFLD_T start{1984, 1, 0, 0, 0, 0, 0};
    const TIMFLD_T next{1985, 1, 0, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(Time_cvt(before), 0.0);
    EXPECT_DOUBLE_EQ(Time_cvt(start), 86400.0);
    EXPECT_DOUBLE_EQ(Time_cvt(next), 86400.0 + 366 * 86400.0);
}

TEST(TimeAtoil, SplitsFieldsAndToleratesEmpty) {
    TIMFLD_T t{};
    Time_atoil(t, "2005061130405678");
    EXPECT_EQ(t.year, 2005);
    EXPECT_EQ(t.doy, 61);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.min, 4);
    EXPECT_EQ(t.sec, 5);
    EXPECT_EQ(t.msec, 678);
    EXPECT_EQ(t.usec, 0);
    Time_atoil(t, "");
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(t.msec, 0);
}
