// Second look at the packet primitives, the time strings and the sample
// decoders: each is compared with a plain model written from the data
// formats (one unit carried at a time, bit fields cut with 64-bit
// arithmetic, day-by-day calendars), over tables of edge cases and over
// random, also malformed, input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "int_decoder.h"
#include "log_file.h"
#include "packet.h"
#include "golden_text.h"
#include "packet_builder.h"
#include "packet_reader.h"
#include "primitives.h"
#include "records.h"
#include "run_settings.h"
#include "sample_buffer.h"
#include "steim_decoder.h"
#include "time_string.h"

using namespace pk;

namespace {

using Samples = std::vector<int32_t>;

using golden::contents;
using golden::File;

uint32_t be32_at(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ---------------------------------------------------------------------------
// Packet framing.

TEST(ModelFraming, WholePacketsInOrderThenTheEndValue) {
    for (size_t size : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(1025), size_t(2047),
                        size_t(2048), size_t(3 * 1024 + 5)}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 1024);
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        if (size) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
        }
        std::rewind(f);
        FdIn = f;
        uint8_t buf[PKT_SIZE];
        for (size_t k = 0; k < size / PKT_SIZE; ++k) {
            ASSERT_EQ(Blk_read(buf), 0) << size;
            ASSERT_EQ(0, std::memcmp(buf, &bytes[k * PKT_SIZE], PKT_SIZE)) << size << " packet " << k;
        }
        EXPECT_EQ(Blk_read(buf), 29) << size;  // a trailing piece is dropped
        EXPECT_EQ(Blk_read(buf), 29) << size;
        std::fclose(f);
        FdIn = nullptr;
    }
}

TEST(ModelFraming, TypeNumberIsThePositionOfTheExactPairInTheTable) {
    const std::string table = "EHETDTSHSCDSCDOMADDRNHNTFD";
    for (unsigned v = 0; v < 65536; ++v) {
        const uint8_t pkt[2] = {uint8_t(v >> 8), uint8_t(v)};
        int want = 0;
        for (int i = 0; i < 13 && !want; ++i)
            if (table[size_t(2 * i)] == char(pkt[0]) && table[size_t(2 * i + 1)] == char(pkt[1]))
                want = i + 1;
        ASSERT_EQ(code_set(pkt), want) << std::hex << v;
    }
}

// ---------------------------------------------------------------------------
// BCD and byte order.

TEST(ModelBcd, EveryTwoByteFieldMatchesTheDigitFormulaModulo65536) {
    // Digit values 0-15 (nibbles above 9 count as 10-15), most significant
    // first, the value kept modulo 65536.
    for (unsigned v = 0; v < 65536; ++v) {
        const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        const unsigned want =
            ((b[0] >> 4) * 1000u + (b[0] & 15) * 100u + (b[1] >> 4) * 10u + (b[1] & 15)) % 65536u;
        ASSERT_EQ(bcd2i(b, 2), want) << std::hex << v;
        ASSERT_EQ(bcdtoi(b, 2), want) << std::hex << v;
        char text[4];
        unbcd(text, b, 2);
        for (int i = 0; i < 4; ++i) {
            const unsigned nib = (v >> (12 - 4 * i)) & 15;
            ASSERT_EQ(text[i], char('0' + nib));
        }
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        uint8_t b[5];
        for (uint8_t& x : b) x = uint8_t(rng());
        const uint16_t n = uint16_t(1 + rng() % 5);
        unsigned long long full = 0;
        for (uint16_t k = 0; k < n; ++k) full = full * 100 + (b[k] >> 4) * 10 + (b[k] & 15);
        ASSERT_EQ(bcd2i(b, n), full % 65536);
        ASSERT_EQ(bcdtoi(b, n), full % 65536);
    }
}

TEST(ModelByteOrder, LoadedFieldsReadBigEndian) {
    std::mt19937 rng(9);
    for (int i = 0; i < 1000; ++i) {
        const uint8_t b[4] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        uint16_t h16;
        uint32_t h32;
        std::memcpy(&h16, b, 2);
        std::memcpy(&h32, b, 4);
        EXPECT_EQ(swap16(h16), int16_t(uint16_t((b[0] << 8) | b[1])));
        EXPECT_EQ(swap32(h32), be32_at(b));
        EXPECT_EQ(reverse(b, 2), uint32_t((b[0] << 8) | b[1]));
        EXPECT_EQ(reverse(b, 4), be32_at(b));
    }
}

TEST(ModelSecsSplit, EveryPackedTimeAgreesWithTheFieldRules) {
    std::mt19937 rng(17);
    for (int i = 0; i < 20000; ++i) {
        uint8_t b[4] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        if (i < 256) b[0] = uint8_t(i), b[1] = b[2] = b[3] = 0xFF;
        uint32_t packed;
        std::memcpy(&packed, b, 4);  // as loaded from the packet on the host
        const unsigned long s = ((b[0] & 1ul) << 24) | (static_cast<unsigned long>(b[1]) << 16) |
                                (static_cast<unsigned long>(b[2]) << 8) | b[3];
        char want[32];
        std::snprintf(want, sizeof want, "%04lu%03lu%02lu%02lu%02lu", 1984ul + (b[0] >> 1), s / 86400 + 1,
                      s / 3600 % 24, s / 60 % 60, s % 60);
        char got[14];
        ASSERT_EQ(secs_split(packed, got), 13);
        ASSERT_STREQ(got, want);
    }
}

// ---------------------------------------------------------------------------
// stof: the numerator is rounded to single precision before the division,
// the denominator is not, and only 19 characters are read.

TEST(ModelStof, FractionDividesTheSingleNumeratorByTheDoubleDenominator) {
    struct Case {
        const char* text;
        uint16_t n;
        float want;
    };
    const Case cases[] = {
        // 33.3 rounds to 33.2999992 first: 33.3 / 3 in double would give
        // 11.1000004, the single numerator gives 11.0999994.
        {"33.3/3", 0, float(double(33.3f) / 3.0)},
        {"3.3/11", 0, float(double(3.3f) / 11.0)},
        // The denominator keeps its double value: 3.0000001 as a float is
        // exactly 3, which would give 0.333333343.
        {"1/3.0000001", 0, float(1.0 / 3.0000001)},
        {"16777217/1", 0, 16777216.0f},
        {"  7/2", 0, 3.5f},
        {"-9/ 4", 0, -2.25f},
        {"6/x", 0, 6.0f},    // no digits after the slash: denominator 0
        {"3/2/5", 0, 1.5f},  // only the first slash counts
        {"12/4", 2, 12.0f},  // the width cuts the fraction off
        {"1/8", 3, 0.125f},
        {"123456789012345678/2", 0, 123456789012345678.0f},  // the 2 is character 20
        {"12345678901234567/2", 0, float(double(12345678901234567.0f) / 2.0)},
        {"100\0/4", 6, 100.0f},  // the text ends at its NUL
    };
    for (const Case& c : cases) EXPECT_EQ(stof(c.text, c.n), c.want) << c.text << " n=" << c.n;
    EXPECT_NE(float(double(33.3f) / 3.0), float(33.3 / 3.0));
    EXPECT_NE(float(double(3.3f) / 11.0), float(3.3 / 11.0));
    EXPECT_NE(float(1.0 / 3.0000001), float(1.0 / double(3.0000001f)));
}

// ---------------------------------------------------------------------------
// Time strings.

// A 16-byte packet header with the given year and packet time bytes.
std::string packet_time(uint8_t year, std::initializer_list<uint8_t> time6) {
    uint8_t hdr[16] = {'D', 'T', 0x01, year, 0x12, 0x34};
    std::memcpy(hdr + 6, time6.begin(), 6);
    char t[17];
    std::memset(t, 'x', sizeof t);
    Pkt_time_str(t, hdr);
    EXPECT_EQ(t[16], '\0');
    return std::string(t, 16);
}

TEST(ModelPacketTime, CenturyFromTheYearValueAndDigitsAsTheyCome) {
    struct Case {
        uint8_t year;
        const char* want;
    };
    // The year byte's value: 84 and below are the 2000s, above the 1900s;
    // nibbles above 9 count 10 to 15 in the value and show as ':' to '?'.
    const Case cases[] = {{0x84, "2084"}, {0x85, "1985"}, {0x99, "1999"}, {0x00, "2000"}, {0x09, "2009"},
                          {0x0A, "200:"}, {0x7A, "207:"}, {0x7F, "197?"}, {0x8A, "198:"}, {0xA0, "19:0"}};
    for (const Case& c : cases)
        EXPECT_EQ(packet_time(c.year, {0x06, 0x11, 0x30, 0x40, 0x56, 0x78}).substr(0, 4), c.want)
            << std::hex << int(c.year);
    EXPECT_EQ(packet_time(0x05, {0x36, 0x62, 0x35, 0x95, 0x99, 0x9F}), "200536623595999?");
    EXPECT_EQ(packet_time(0x05, {0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x00}), "2005:;<=>?000000");
}

// add_str_tim as the rules read: one unit carried at a time, the year end
// with the day count of the starting year.
std::string model_add(const std::string& start, float rate, unsigned n) {
    long long year = std::stoll(start.substr(0, 4)), day = std::stoll(start.substr(4, 3));
    long long hour = std::stoll(start.substr(7, 2)), minute = std::stoll(start.substr(9, 2));
    long long second = std::stoll(start.substr(11, 2)), msec = std::stoll(start.substr(13, 3));
    if (rate != 0.0f) msec = static_cast<long long>(static_cast<long double>(msec) + 1000.0L * n / rate);
    while (msec > 999) ++second, msec -= 1000;
    while (second > 59) ++minute, second -= 60;
    while (minute > 59) ++hour, minute -= 60;
    while (hour > 23) ++day, hour -= 24;
    const long long year_days = year % 4 == 0 ? 366 : 365;
    while (day > year_days) ++year, day -= year_days;
    char out[160];
    std::snprintf(out, sizeof out, "%04lld%03lld%02lld%02lld%02lld%03lld", year, day, hour, minute, second,
                  msec);
    return out;
}

std::string advance(const std::string& start, float rate, unsigned n) {
    char t[17];
    std::memcpy(t, start.c_str(), 17);
    const uint8_t count[2] = {uint8_t((n / 1000 % 10) << 4 | (n / 100 % 10)),
                              uint8_t((n / 10 % 10) << 4 | (n % 10))};
    add_str_tim(t, rate, count);
    return std::string(t);
}

TEST(ModelAddStrTim, AgreesWithUnitByUnitCarryingOverRandomTimes) {
    struct Rate {
        float rate;
        unsigned most_samples;  // keeps the model's unit-by-unit carrying short
    };
    static constexpr Rate RATES[] = {{1.0f, 9999},   {3.0f, 9999},    {7.0f, 9999},        {20.0f, 9999},
                                     {40.0f, 9999},  {50.0f, 9999},   {100.0f, 9999},      {125.0f, 9999},
                                     {200.0f, 9999}, {250.0f, 9999},  {1000.0f, 9999},     {0.1f, 99},
                                     {0.3f, 99},     {33.333f, 9999}, {1.0f / 86400.0f, 0}};
    std::mt19937 rng(23);
    for (int i = 0; i < 20000; ++i) {
        char start[17];
        const int year = 1985 + int(rng() % 100);
        // Days up to 999 and hours, minutes and seconds up to 99 as a
        // damaged header can give them: they are carried upwards only.
        const int day = i % 4 ? 1 + int(rng() % 366) : int(rng() % 1000);
        const int hour = i % 5 ? int(rng() % 24) : int(rng() % 100);
        const int minute = i % 7 ? int(rng() % 60) : int(rng() % 100);
        const int second = i % 3 ? int(rng() % 60) : int(rng() % 100);
        std::snprintf(start, sizeof start, "%04d%03d%02d%02d%02d%03d", year, day, hour, minute, second,
                      int(rng() % 1000));
        const Rate& r = RATES[rng() % std::size(RATES)];
        const unsigned n = rng() % (r.most_samples + 1);
        ASSERT_EQ(advance(start, r.rate, n), model_add(start, r.rate, n))
            << start << " rate " << r.rate << " n " << n;
    }
}

TEST(ModelAddStrTim, YearEndsAndCarries) {
    struct Case {
        const char* start;
        float rate;
        unsigned n;
        const char* want;
    };
    const Case cases[] = {
        {"2004366235959990", 100.0f, 2, "2005001000000010"},
        {"2005365235959999", 1000.0f, 1, "2006001000000000"},
        {"2003365235959999", 1000.0f, 1, "2004001000000000"},
        {"2004366000000000", 1.0f, 0, "2004366000000000"},
        // The starting year's count is used for every year carried: from
        // the leap year 2004, 1000 samples at 2^-16 per second (65536000 s,
        // day 1124 12:26:40) take three years of 366 days off, where the
        // calendar would give 2007-028.
        {"2004366000000000", 1.0f / 65536.0f, 1000, "2007026122640000"},
        // Day 999 of a damaged time in a common year: 999 - 2 x 365.
        {"2005999000000000", 1.0f, 1, "2007269000001000"},
        // Hours, minutes and seconds above their range carry upwards.
        {"2005001999999000", 1.0f, 0, "2005005044039000"},
        {"2005001000000000", 0.0f, 9999, "2005001000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(advance(c.start, c.rate, c.n), c.want) << c.start;
}

// Elapsed seconds counted day by day from the day before 1984-001.
double model_seconds(int year, int doy, int hour, int min, int sec, int msec) {
    if (year < 1984) return 0.0;
    long long days = doy;
    for (int y = 1984; y < year; ++y) days += y % 4 == 0 ? 366 : 365;
    return double(((days * 24 + hour) * 60 + min) * 60 + sec) + msec / 1000.0;
}

TEST(ModelTimeCvt, LeapYearsCountedFrom1984AndNothingBefore) {
    for (int year = 1970; year <= 2300; ++year) {
        const TIMFLD_T t{int16_t(year), 59, 13, 4, 5, 678, 0};
        ASSERT_EQ(Time_cvt(t), model_seconds(year, 59, 13, 4, 5, 678)) << year;
    }
    const TIMFLD_T with_usec{1984, 1, 0, 0, 0, 0, 500};
    EXPECT_EQ(Time_cvt(with_usec), 86400.0 + 500 / 1000000.0);
    const TIMFLD_T before{1983, 366, 23, 59, 59, 999, 999};
    EXPECT_EQ(Time_cvt(before), 0.0);
}

TEST(ModelTimeAtoil, FieldsAtTheirPlacesWithLeadingSpaceAndSign) {
    struct Case {
        const char* text;
        TIMFLD_T want;
    };
    // Each field is read from its own characters only, as a text-to-integer
    // conversion does: leading white space skipped, an optional sign, then
    // digits up to the first other character.
    const Case cases[] = {
        {"2005061130405678", {2005, 61, 13, 4, 5, 678, 0}},
        {"  05  1 3 4 5 67", {5, 1, 3, 4, 5, 67, 0}},
        {"\t\t05\t 1\t3\n4\r5\v67", {5, 1, 3, 4, 5, 67, 0}},
        {"-005+01-1-2-3-99", {-5, 1, -1, -2, -3, -99, 0}},
        {"20:5061:3040567?", {20, 61, 0, 4, 5, 67, 0}},
        {"2005061", {2005, 61, 0, 0, 0, 0, 0}},
        {"                ", {0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TIMFLD_T t{1, 1, 1, 1, 1, 1, 1};
        Time_atoil(t, c.text);
        const auto v = [](const TIMFLD_T& f) {
            return std::vector<int>{f.year, f.doy, f.hour, f.min, f.sec, f.msec, f.usec};
        };
        EXPECT_EQ(v(t), v(c.want)) << '"' << c.text << '"';
    }
}

TEST(ModelTimeDif, DifferencesOfRandomTimesFollowTheElapsedSeconds) {
    std::mt19937 rng(31);
    for (int i = 0; i < 5000; ++i) {
        char a[17], b[17];
        int fa[6], fb[6];
        for (int* f : {fa, fb}) {
            f[0] = 1980 + int(rng() % 120), f[1] = 1 + int(rng() % 366), f[2] = int(rng() % 24);
            f[3] = int(rng() % 60), f[4] = int(rng() % 60), f[5] = int(rng() % 1000);
        }
        if (i % 10 == 0) std::memcpy(fb, fa, sizeof fa);
        std::snprintf(a, sizeof a, "%04d%03d%02d%02d%02d%03d", fa[0], fa[1], fa[2], fa[3], fa[4], fa[5]);
        std::snprintf(b, sizeof b, "%04d%03d%02d%02d%02d%03d", fb[0], fb[1], fb[2], fb[3], fb[4], fb[5]);
        const double sa = model_seconds(fa[0], fa[1], fa[2], fa[3], fa[4], fa[5]);
        const double sb = model_seconds(fb[0], fb[1], fb[2], fb[3], fb[4], fb[5]);
        ASSERT_EQ(Time_dif(a, b), sa > sb ? sa - sb : 0.0) << a << " " << b;
        ASSERT_EQ(Time_update(a, b), float(sb - sa)) << a << " " << b;
    }
}

// ---------------------------------------------------------------------------
// Uncompressed samples.

TEST(ModelIntDecoder, OnlyFlagBit3MovesTheSamplesAndTheCountIsCut) {
    struct Case {
        uint8_t flags;
        unsigned count;
        size_t start;
        unsigned want16, want32;
    };
    const Case cases[] = {
        {0xF7, 9999, 24, 500, 250}, {0x08, 9999, 64, 480, 240}, {0xFF, 9999, 64, 480, 240},
        {0x00, 249, 24, 249, 249},  {0x00, 499, 24, 499, 250},  {0x08, 481, 64, 480, 240},
        {0x04, 0, 24, 0, 0},
    };
    std::mt19937 rng(41);
    for (const Case& c : cases) {
        pb::Packet p;
        p.type("DT").flags(c.flags).bcd(PKT_NSAMP, c.count, 2);
        for (size_t i = PKT_DATA; i < PKT_SIZE; ++i) p.u8(i, uint8_t(rng()));
        std::vector<uint8_t> bytes(p.bytes().begin(), p.bytes().end());
        CHNLST_T chn;
        chn.last = 77;
        Buf_16(&chn, bytes.data(), Data_buf);
        ASSERT_EQ(Data_buf[0], int32_t(std::min(c.want16, c.count)));
        for (int i = 0; i < Data_buf[0]; ++i)
            ASSERT_EQ(Data_buf[1 + i], int16_t((bytes[c.start + 2 * i] << 8) | bytes[c.start + 2 * i + 1]));
        Buf_32(&chn, bytes.data(), Data_buf);
        ASSERT_EQ(Data_buf[0], int32_t(std::min(c.want32, c.count)));
        for (int i = 0; i < Data_buf[0]; ++i)
            ASSERT_EQ(Data_buf[1 + i], int32_t(be32_at(&bytes[c.start + 4 * i])));
        EXPECT_EQ(chn.last, 77);
    }
}

// ---------------------------------------------------------------------------
// Steim decoding against a model of the frames.

// Signed field of `width` bits whose top bit is `top`.
int64_t model_field(uint32_t w, int top, int width) {
    const int64_t v = int64_t((uint64_t(w) >> (top + 1 - width)) & ((uint64_t(1) << width) - 1));
    return v >= (int64_t(1) << (width - 1)) ? v - (int64_t(1) << width) : v;
}

// Differences of one data word; false for an invalid Steim-2 sub-code.
bool model_word(bool steim2, int code, uint32_t w, std::vector<int64_t>& d) {
    const auto take = [&](int n, int width, int top) {
        for (int i = 0; i < n; ++i) d.push_back(model_field(w, top - i * width, width));
    };
    const int sub = int(w >> 30);
    if (code == 0) return true;
    if (code == 1) return take(4, 8, 31), true;
    if (!steim2) return code == 2 ? take(2, 16, 31) : take(1, 32, 31), true;
    if (code == 2) {
        if (sub == 0) return false;
        take(sub == 1 ? 1 : sub == 2 ? 2 : 3, sub == 1 ? 30 : sub == 2 ? 15 : 10, 29);
        return true;
    }
    if (sub == 3) return false;
    if (sub == 2) return take(7, 4, 27), true;
    return take(sub == 0 ? 5 : 6, sub == 0 ? 6 : 5, 29), true;
}

struct ModelResult {
    uint32_t d1;
    bool pass;
    Samples samples;
    int32_t last;
    std::string log;
    std::string console;
};

int code_of(const uint8_t* pkt, int frame, int word) {
    return int(be32_at(pkt + 64 + 64 * frame) >> (30 - 2 * word)) & 3;
}

ModelResult model_steim(bool steim2, const uint8_t* pkt, int32_t last, bool log_on) {
    ModelResult r{};
    const uint32_t x0 = be32_at(pkt + 68), xn = be32_at(pkt + 72);
    const unsigned n =
        unsigned(pkt[20] >> 4) * 1000 + (pkt[20] & 15) * 100 + (pkt[21] >> 4) * 10 + (pkt[21] & 15);
    // First difference.
    uint32_t d1 = 0;
    for (int k = 3; k < 16; ++k) {
        const int code = code_of(pkt, 0, k);
        if (!steim2 && k > 3) break;
        if (code == 0) continue;
        const uint32_t w = be32_at(pkt + 64 + 4 * k);
        std::vector<int64_t> d;
        d1 = model_word(steim2, code, w, d) ? uint32_t(d[0]) : w;
        break;
    }
    r.d1 = d1;
    const bool start_bad = last != 0 && uint32_t(last) + d1 != x0;
    uint32_t p = x0 - d1;
    for (int f = 0; f < 15; ++f)
        for (int k = f == 0 ? 3 : 1; k < 16; ++k) {
            const int code = code_of(pkt, f, k);
            const uint32_t w = be32_at(pkt + 64 + 64 * f + 4 * k);
            std::vector<int64_t> d;
            if (!model_word(steim2, code, w, d))
                r.console += "Error in Steim2 W-type (" + std::to_string(w >> 30) + ") for C=2\n";
            for (int64_t v : d) r.samples.push_back(int32_t(p += uint32_t(v)));
        }
    const unsigned count = unsigned(r.samples.size()) & 0xFFFF;
    if (!start_bad && p == xn && count == n % 65536) {
        r.last = int32_t(p);
        r.pass = true;
        return r;
    }
    r.last = int32_t(xn);
    if (log_on) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "     Read start 0x%08X  stop 0x%08X  samples %u\r\n"
                      "     Calc start 0x%08X  stop 0x%08X  samples %u\r\n",
                      x0, xn, n % 65536, uint32_t(last) + d1, p, count);
        File dump(std::tmpfile());
        log_block(dump.get(), pkt, 0);
        r.log = text + contents(dump.get());
    }
    return r;
}

// A random frame set: code words drawn so that every code and sub-code
// turns up, also code 0 runs at the start of frame 1; the integration
// constants, the count and `last` sometimes made to pass the checks.
std::vector<uint8_t> random_steim_packet(std::mt19937& rng, bool steim2) {
    std::vector<uint8_t> pkt(PKT_SIZE);
    for (uint8_t& b : pkt) b = uint8_t(rng());
    pkt[0] = 'D', pkt[1] = 'T';
    pkt[PKT_FORMAT] = steim2 ? 0xC2 : 0xC0;
    const int zero_lead = int(rng() % 16);  // code 0 for frame 1 words 3 .. 2+zero_lead
    for (int f = 0; f < 15; ++f) {
        uint32_t cw = rng();
        if (rng() % 4 == 0) cw &= 0x55555555u * (1 + rng() % 3);  // runs of one code
        if (f == 0)
            for (int k = 3; k < 3 + zero_lead && k < 16; ++k) cw &= ~(3u << (30 - 2 * k));
        for (int i = 0; i < 4; ++i) pkt[64 + 64 * f + i] = uint8_t(cw >> (24 - 8 * i));
    }
    return pkt;
}

void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

void put_bcd4(uint8_t* p, unsigned v) {
    p[0] = uint8_t((v / 1000 % 10) << 4 | (v / 100 % 10));
    p[1] = uint8_t((v / 10 % 10) << 4 | (v % 10));
}

class ModelSteim : public ::testing::TestWithParam<bool> {};

TEST_P(ModelSteim, RandomFramesDecodeReportAndChainAsTheModel) {
    const bool steim2 = GetParam();
    const auto dec = steim2 ? Buf_c2 : Buf_c0;
    const uint16_t saved = Log_on;
    File log(std::tmpfile());
    UNIT_T unit;
    unit.log_fp = log.get();
    std::mt19937 rng(steim2 ? 202 : 101);
    int passed = 0, failed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> pkt = random_steim_packet(rng, steim2);
        Log_on = uint16_t(i % 5 != 0);
        // What the model decodes with no previous packet, to choose X0, Xn,
        // the count and `last` so that some packets pass.
        const ModelResult probe = model_steim(steim2, pkt.data(), 0, false);
        const int how = int(rng() % 4);
        if (how >= 1 && !probe.samples.empty()) {
            put_be32(&pkt[72], uint32_t(probe.samples.back()));
            put_bcd4(&pkt[PKT_NSAMP], unsigned(probe.samples.size()));
        }
        CHNLST_T chn;
        chn.unit = &unit;
        // last: random (nearly always a start mismatch), none, continuous
        // (last + d1 = X0), or -1, 0 or 1.
        switch (how) {
            case 0: chn.last = int32_t(rng()); break;
            case 1: chn.last = 0; break;
            case 2: chn.last = int32_t(be32_at(&pkt[68]) - probe.d1); break;
            default: chn.last = int32_t(rng() % 3) - 1; break;
        }
        const int32_t last_before = chn.last;
        const ModelResult want = model_steim(steim2, pkt.data(), last_before, Log_on != 0);

        std::fflush(log.get());
        const long log_before = std::ftell(log.get());
        std::fill(Data_buf, Data_buf + DATA_BUF_WORDS, 0x5A5A5A5A);
        ::testing::internal::CaptureStdout();
        dec(&chn, pkt.data(), Data_buf);
        const std::string console = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(Samples(Data_buf + 1, Data_buf + 1 + Data_buf[0]), want.samples) << "packet " << i;
        ASSERT_EQ(chn.last, want.last) << "packet " << i;
        ASSERT_EQ(console, want.console) << "packet " << i;
        std::fflush(log.get());
        std::string added(size_t(std::ftell(log.get()) - log_before), '\0');
        std::fseek(log.get(), log_before, SEEK_SET);
        ASSERT_EQ(std::fread(added.data(), 1, added.size(), log.get()), added.size());
        std::fseek(log.get(), 0, SEEK_END);
        ASSERT_EQ(added, want.log) << "packet " << i;
        ++(want.pass ? passed : failed);
    }
    Log_on = saved;
    EXPECT_GT(passed, 100);
    EXPECT_GT(failed, 100);
}

TEST_P(ModelSteim, ContinuousChainPassesAndTheFirstSampleIsX0) {
    // A packet chained to `last`: last + d1 = X0 passes silently, whatever
    // code the first data word has; last one off is a start mismatch.
    const bool steim2 = GetParam();
    const auto dec = steim2 ? Buf_c2 : Buf_c0;
    const uint16_t saved = Log_on;
    Log_on = 1;
    File log(std::tmpfile());
    UNIT_T unit;
    unit.log_fp = log.get();
    std::mt19937 rng(steim2 ? 7 : 8);
    for (int i = 0; i < 500; ++i) {
        Samples s(1 + rng() % 600);
        for (int32_t& v : s) v = int32_t(rng() % 2001) - 1000;
        const int32_t prev = int32_t(rng() % 200001) - 100000;
        size_t used = 0;
        const pb::Packet p =
            pb::make_dt(steim2 ? pb::Encoding::Steim2 : pb::Encoding::Steim1, pb::Header{}, s, &used, prev);
        CHNLST_T chn;
        chn.unit = &unit;
        chn.last = prev;
        std::vector<uint8_t> bytes(p.bytes().begin(), p.bytes().end());
        dec(&chn, bytes.data(), Data_buf);
        ASSERT_EQ(Samples(Data_buf + 1, Data_buf + 1 + Data_buf[0]),
                  Samples(s.begin(), s.begin() + ptrdiff_t(used)));
        ASSERT_EQ(chn.last, s[used - 1]);
        ASSERT_EQ(contents(log.get()), "") << "packet " << i;
        if (prev == -1) continue;  // last = prev + 1 would be 0: no previous packet
        chn.last = prev + 1;
        dec(&chn, bytes.data(), Data_buf);
        ASSERT_EQ(Data_buf[1], s[0]);      // still from X0
        ASSERT_EQ(chn.last, s[used - 1]);  // Xn
        const std::string text = contents(log.get());
        char calc[64];
        std::snprintf(calc, sizeof calc, "     Calc start 0x%08X  ", uint32_t(s[0] + 1));
        ASSERT_NE(text.find(calc), std::string::npos) << text.substr(0, 200);
        std::fclose(log.release());
        log.reset(std::tmpfile());
        unit.log_fp = log.get();
    }
    Log_on = saved;
}

INSTANTIATE_TEST_SUITE_P(Both, ModelSteim, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Steim2" : "Steim1"; });

}  // namespace
