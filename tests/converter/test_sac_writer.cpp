// SAC writer: header fields, samples with the skip (-T) and limit (-S)
// counts, running statistics, begin and end times, and the finished file as
// an independent SAC reader sees it.
#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "channel_samples.h"
#include "pk_run.h"
#include "sac2mseed.h"
#include "records.h"
#include "run_counters.h"
#include "run_settings.h"
#include "run_state_fixture.h"
#include "sac_reader.h"
#include "sac_writer.h"
#include "seed_codes.h"
#include "golden_text.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

constexpr float UNDEF_F = -12345.0f;
constexpr int32_t UNDEF_I = -12345;

// A SAC file read back byte by byte (big-endian words).
struct SacBytes {
    std::vector<uint8_t> b;

    explicit SacBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    uint32_t word_at(size_t off) const {
        return (uint32_t(b.at(off)) << 24) | (uint32_t(b.at(off + 1)) << 16) |
               (uint32_t(b.at(off + 2)) << 8) | uint32_t(b.at(off + 3));
    }
    float f(int w) const {
        const uint32_t u = word_at(4 * size_t(w));
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    int32_t i(int w) const { return int32_t(word_at(4 * size_t(w))); }
    std::string k(size_t off, size_t len) const {
        return std::string(reinterpret_cast<const char*>(b.data() + off), len);
    }
    size_t samples_on_disk() const { return b.size() < 632 ? 0 : (b.size() - 632) / 4; }
    float sample(size_t j) const {
        const uint32_t u = word_at(632 + 4 * j);
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
};

// Header words and character offsets checked below.
enum {
    DELTA = 0,
    DEPMIN = 1,
    DEPMAX = 2,
    SCALE = 3,
    ODELTA = 4,
    B = 5,
    E = 6,
    O = 7,
    DEPMEN = 56,
    CMPAZ = 57,
    CMPINC = 58,
    NZYEAR = 70,
    NZJDAY,
    NZHOUR,
    NZMIN,
    NZSEC,
    NZMSEC,
    NVHDR = 76,
    NPTS = 79,
    IFTYPE = 85,
    IDEP = 86,
    IZTYPE = 87,
    IEVTYP = 92,
    IQUAL = 93,
    ISYNTH = 94,
    LEVEN = 105,
    LPSPOL = 106,
};
constexpr size_t KSTNM = 440, KEVNM = 448, KCMPNM = 600, KNETWK = 608, KDATRD = 616, KINST = 624;

std::vector<int32_t> ramp(int n, int32_t start = 0) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), start);
    return v;
}

class SacWriterTest : public pkrun::RunStateTest {
protected:
    pkrun::TempDir tmp;
    UNIT_T unit;
    EVTLST_T evt;
    CHNLST_T chn;
    time_t saved_time = Sys_time;

    SacWriterTest() {
        std::strcpy(unit.station, "STA01");
        unit.unit_id = 0x9A12;
        evt.unit = &unit;
        evt.unit_id = 0x9A12;
        evt.smp_rate = 40.0f;
        std::strcpy(evt.time_first, "2005061130405000");
        std::strcpy(evt.time_trg, "2005061130407500");
        std::memset(evt.station, ' ', 5);
        init_channel();
    }
    // The channel as each test begins with it (a channel record is not
    // copyable: it owns its archive outputs).
    void init_channel() {
        chn = CHNLST_T{};
        chn.evt = &evt;
        chn.unit = &unit;
        chn.unit_id = 0x9A12;
        chn.stream = 0;
        chn.channel = 2;
        chn.band = chn.type = ' ';
        chn.axis = 'E';
        chn.azimuth = 90;
        chn.dip = -45;
        chn.qcc_min = 2147483647.0;
        chn.qcc_max = -2147483647.0;
        std::strcpy(chn.smpl_time_1st, "2005061130405500");
        chn.sac.name = (tmp.path() / "chan.sac").string();
    }
    ~SacWriterTest() override {
        if (chn.sac.fp != nullptr) std::fclose(chn.sac.fp);
        Sys_time = saved_time;
    }

    // What channel tracking does for a new channel: skip count from the
    // settings, file created for reading and writing (its header is
    // rewritten through the same stream), first header written.
    void create() {
        chn.trash = Smp_skip;
        chn.sac.fp = std::fopen(chn.sac.name.c_str(), "w+b");
        ASSERT_NE(chn.sac.fp, nullptr);
        ++N_opn_fls;
        Sac_dhdr_out(&chn);
    }
    void feed(const std::vector<int32_t>& s) { Chn_samples(&chn, s.data(), uint16_t(s.size()), 0); }
    SacBytes finish() {
        Sac_data_close(&chn);
        EXPECT_EQ(chn.sac.fp, nullptr) << "the file is closed when the event is finished";
        return SacBytes(chn.sac.name);
    }
};

// Every one of the 110 numeric words and the 192 character bytes of a
// finished file; the samples 5, -3, 5, -3 give the statistics.
TEST_F(SacWriterTest, FinishedHeaderHoldsEveryField) {
    struct tm lt {};
    lt.tm_year = 113;  // 2013-03-01 local time: day 059 counted from 0
    lt.tm_mon = 2;
    lt.tm_mday = 1;
    lt.tm_hour = 12;
    lt.tm_isdst = -1;
    Sys_time = std::mktime(&lt);
    std::strcpy(unit.station, "ST\x01/1");  // as it is: KSTNM is not a file name
    create();
    feed({5, -3, 5, -3});
    const SacBytes s = finish();

    ASSERT_EQ(s.b.size(), 632u + 16u);
    std::vector<float> fexp(70, UNDEF_F);
    fexp[DELTA] = 0.025f;
    fexp[DEPMIN] = -3.0f;
    fexp[DEPMAX] = 5.0f;
    fexp[SCALE] = 1.0f;
    fexp[ODELTA] = 0.025f;
    fexp[B] = 0.5f;
    fexp[E] = 0.575f;
    fexp[O] = 2.5f;
    fexp[DEPMEN] = 1.0f;
    fexp[CMPAZ] = 90.0f;
    fexp[CMPINC] = -45.0f;
    for (int w = 0; w < 70; ++w) EXPECT_FLOAT_EQ(s.f(w), fexp[size_t(w)]) << "float word " << w;

    std::vector<int32_t> iexp(40, UNDEF_I);
    for (int w = LEVEN; w < 110; ++w) iexp[size_t(w - 70)] = 0;
    const int32_t nz[] = {2005, 61, 13, 4, 5, 0};
    for (int k = 0; k < 6; ++k) iexp[size_t(NZYEAR - 70 + k)] = nz[k];
    iexp[NVHDR - 70] = 6;
    iexp[NPTS - 70] = 4;
    iexp[IFTYPE - 70] = 1;
    iexp[IDEP - 70] = 5;
    iexp[IZTYPE - 70] = 5;
    iexp[IEVTYP - 70] = 5;
    iexp[IQUAL - 70] = 45;
    iexp[ISYNTH - 70] = 49;
    iexp[LEVEN - 70] = 1;
    iexp[LPSPOL - 70] = 1;
    for (int w = 70; w < 110; ++w) EXPECT_EQ(s.i(w), iexp[size_t(w - 70)]) << "integer word " << w;

    EXPECT_EQ(s.k(KSTNM, 8), std::string("ST\x01/1\0\0\0", 8));
    EXPECT_EQ(s.k(KEVNM, 16), "-12345          ");
    for (size_t off = KEVNM + 16; off < 632; off += 8) {
        std::string want = "-12345  ";
        if (off == KCMPNM) want = "9A12-1-3";
        if (off == KDATRD) want = "2013:059";
        if (off == KINST) want = "PK 900  ";
        EXPECT_EQ(s.k(off, 8), want) << "character field at byte " << off;
    }
    EXPECT_EQ(s.k(KNETWK, 8), "-12345  ");

    const float want[] = {5, -3, 5, -3};
    for (size_t j = 0; j < 4; ++j) EXPECT_EQ(s.sample(j), want[j]);
    EXPECT_EQ(chn.qcc_min_ndx, 2u);
    EXPECT_EQ(chn.qcc_max_ndx, 1u);
    EXPECT_DOUBLE_EQ(chn.qcc_sum, 4.0);
    EXPECT_DOUBLE_EQ(chn.qcc_sq_sum, 68.0);
}

// The header written at creation holds the state of that moment; the
// samples then follow it directly.
TEST_F(SacWriterTest, FirstHeaderBeforeAnySample) {
    evt.smp_rate = 0.0f;  // no rate known yet
    create();
    std::fflush(chn.sac.fp);
    const SacBytes s(chn.sac.name);
    ASSERT_EQ(s.b.size(), 632u);
    EXPECT_EQ(s.i(NPTS), 0);
    EXPECT_EQ(s.f(DEPMEN), 0.0f);
    EXPECT_EQ(s.f(DELTA), UNDEF_F);
    EXPECT_EQ(s.f(ODELTA), UNDEF_F);
    EXPECT_EQ(s.f(E), UNDEF_F);
    EXPECT_FLOAT_EQ(s.f(B), 0.5f);

    // The rate becomes known before the event ends: the final header has it.
    feed(ramp(10));
    evt.smp_rate = 100.0f;
    const SacBytes done = finish();
    ASSERT_EQ(done.b.size(), 632u + 40u);
    EXPECT_EQ(done.i(NPTS), 10);
    EXPECT_FLOAT_EQ(done.f(DELTA), 0.01f);
    EXPECT_FLOAT_EQ(done.f(E), 0.59f);
}

struct SkipLimitCase {
    const char* what;
    uint32_t skip;
    uint32_t limit;
    std::vector<int> packets;  // sample counts of the packets, values counting up from 1000
    int first;                 // index of the first sample written, over all packets
    int written;               // samples in the file
};

class SkipLimit : public SacWriterTest, public ::testing::WithParamInterface<SkipLimitCase> {};

TEST_P(SkipLimit, WritesTheDueSamplesAndTheirStatistics) {
    const SkipLimitCase& c = GetParam();
    Smp_skip = c.skip;
    Smp_limit = c.limit;
    create();
    std::vector<int32_t> all;
    for (int n : c.packets) {
        // Alternating signs make every minimum and maximum a new one.
        std::vector<int32_t> pkt(static_cast<size_t>(n));
        for (auto& v : pkt) {
            const int32_t k = int32_t(all.size());
            v = (k % 2 == 0) ? 1000 + k : -1000 - k;
            all.push_back(v);
        }
        feed(pkt);
    }
    const SacBytes s = finish();

    ASSERT_EQ(s.b.size(), 632u + 4u * size_t(c.written)) << c.what;
    EXPECT_EQ(s.i(NPTS), c.written);
    EXPECT_EQ(chn.cnt, uint32_t(c.written));
    const std::vector<int32_t> want(all.begin() + c.first, all.begin() + c.first + c.written);
    for (size_t j = 0; j < want.size(); ++j)
        ASSERT_EQ(s.sample(j), float(want[j])) << c.what << " sample " << j;

    double sum = 0, sq = 0;
    for (int32_t v : want) sum += v, sq += double(v) * v;
    EXPECT_DOUBLE_EQ(chn.qcc_sum, sum);
    EXPECT_DOUBLE_EQ(chn.qcc_sq_sum, sq);
    // B moves on by the discarded samples at 40 per second.
    const double skipped = std::min<double>(c.skip, double(all.size()));
    EXPECT_FLOAT_EQ(s.f(B), float(0.5 + skipped * 0.025));
    if (c.written == 0) {
        EXPECT_EQ(s.f(E), UNDEF_F);
        EXPECT_EQ(s.f(DEPMEN), 0.0f);
        return;
    }
    EXPECT_FLOAT_EQ(s.f(E), float(0.5 + (skipped + c.written - 1) * 0.025));
    const auto [mn, mx] = std::minmax_element(want.begin(), want.end());
    EXPECT_EQ(s.f(DEPMIN), float(*mn));
    EXPECT_EQ(s.f(DEPMAX), float(*mx));
    EXPECT_FLOAT_EQ(s.f(DEPMEN), float(sum / c.written));
    EXPECT_EQ(chn.qcc_min_ndx, uint32_t(mn - want.begin() + 1));
    EXPECT_EQ(chn.qcc_max_ndx, uint32_t(mx - want.begin() + 1));
}

constexpr uint32_t NO_LIMIT = 4294967295u;
INSTANTIATE_TEST_SUITE_P(
    Cases, SkipLimit,
    ::testing::Values(SkipLimitCase{"nothing skipped or cut", 0, NO_LIMIT, {10, 10}, 0, 20},
                      SkipLimitCase{"skip within the first packet", 3, NO_LIMIT, {10}, 3, 7},
                      SkipLimitCase{"skip across a packet boundary", 12, NO_LIMIT, {10, 10}, 12, 8},
                      SkipLimitCase{"skip of exactly one packet", 10, NO_LIMIT, {10, 10}, 10, 10},
                      SkipLimitCase{"skip beyond every sample", 50, NO_LIMIT, {10, 10}, 0, 0},
                      SkipLimitCase{"limit inside a packet", 0, 100, {250, 250}, 0, 100},
                      SkipLimitCase{"limit at a packet boundary", 0, 10, {10, 10}, 0, 10},
                      SkipLimitCase{"skip then limit", 5, 12, {10, 10, 10}, 5, 12},
                      SkipLimitCase{"packet larger than one write buffer", 1, NO_LIMIT, {5000, 3}, 1, 5002},
                      SkipLimitCase{"limit inside a large packet", 0, 4500, {5000}, 0, 4500}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

// Samples are the nearest single-precision values; the statistics keep the
// exact integers.
TEST_F(SacWriterTest, SamplesRoundToNearestFloatStatisticsStayExact) {
    create();
    feed({16777217, 2147483647, -2147483647 - 1, 16777219});
    const SacBytes s = finish();
    ASSERT_EQ(s.samples_on_disk(), 4u);
    EXPECT_EQ(s.sample(0), 16777216.0f);
    EXPECT_EQ(s.sample(1), 2147483648.0f);
    EXPECT_EQ(s.sample(2), -2147483648.0f);
    EXPECT_EQ(s.sample(3), 16777220.0f);
    EXPECT_DOUBLE_EQ(chn.qcc_sum, 16777217.0 + 2147483647.0 - 2147483648.0 + 16777219.0);
    EXPECT_EQ(chn.qcc_min, -2147483648.0);
    EXPECT_EQ(chn.qcc_max_ndx, 2u);
    EXPECT_EQ(chn.qcc_min_ndx, 3u);
}

struct TimeCase {
    const char* what;
    float rate;
    const char* first;  // the channel's first packet time
    const char* trg;    // the event's trigger time
    uint32_t skip;
    float delta, b, e, o;
};

class Times : public SacWriterTest, public ::testing::WithParamInterface<TimeCase> {};

// Reference time 2005-061 13:04:05.000; 8 samples fed.
TEST_P(Times, DeltaBeginEndAndOrigin) {
    const TimeCase& c = GetParam();
    evt.smp_rate = c.rate;
    std::strcpy(chn.smpl_time_1st, c.first);
    std::strcpy(evt.time_trg, c.trg);
    Smp_skip = c.skip;
    create();
    feed(ramp(8));
    const SacBytes s = finish();
    EXPECT_FLOAT_EQ(s.f(DELTA), c.delta) << c.what;
    EXPECT_FLOAT_EQ(s.f(ODELTA), c.delta) << c.what;
    EXPECT_FLOAT_EQ(s.f(B), c.b) << c.what;
    EXPECT_FLOAT_EQ(s.f(E), c.e) << c.what;
    EXPECT_FLOAT_EQ(s.f(O), c.o) << c.what;
    EXPECT_EQ(s.i(NZMSEC), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Times,
    ::testing::Values(TimeCase{"earliest channel", 40, "2005061130405000", "2005061130407500", 0, 0.025f, 0,
                               0.175f, 2.5f},
                      TimeCase{"channel 1.25 s later", 40, "2005061130406250", "2005061130407500", 0, 0.025f,
                               1.25f, 1.425f, 2.5f},
                      TimeCase{"two samples skipped", 40, "2005061130405000", "2005061130407500", 2, 0.025f,
                               0.05f, 0.175f, 2.5f},
                      TimeCase{"later and skipped", 100, "2005061130406000", "2005061130407500", 2, 0.01f,
                               1.02f, 1.07f, 2.5f},
                      TimeCase{"across midnight", 100, "2005062000000000", "2005061130407500", 0, 0.01f,
                               39355.0f, 39355.07f, 2.5f},
                      TimeCase{"no rate: skip not timed, no end", 0, "2005061130406000", "2005061130407500",
                               2, UNDEF_F, 1.0f, UNDEF_F, 2.5f},
                      TimeCase{"trigger before the reference", 40, "2005061130405000", "2005061130404000", 0,
                               0.025f, 0, 0.175f, -1.0f},
                      // Data from 13:04:00, the header's first-sample time
                      // 13:04:05 (the reference), trigger 13:04:04.
                      TimeCase{"data and trigger before the reference", 40, "2005061130400000",
                               "2005061130404000", 0, 0.025f, -5.0f, -4.825f, -1.0f},
                      TimeCase{"blank trigger", 40, "2005061130405000", "", 0, 0.025f, 0, 0.175f, 0},
                      TimeCase{"trigger field of blanks", 40, "2005061130405000", "                ", 0,
                               0.025f, 0, 0.175f, 0}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

// KCMPNM: band, type and axis codes when the band is not a blank (any other
// byte, a NUL from a damaged event header too), otherwise stream and channel
// as characters from "1" on.
TEST_F(SacWriterTest, ComponentNameFromCodesOrNumbers) {
    struct Case {
        char band, type, axis;
        uint16_t stream, channel;
        std::string want;
    };
    const Case cases[] = {
        {' ', ' ', 'Z', 0, 2, "9A12-1-3"},
        {'H', 'H', 'Z', 0, 2, "9A12-HHZ"},
        {' ', 'H', 'N', 8, 9, "9A12-9-:"},
        {'\0', ' ', 'Z', 1, 0, std::string("9A12-\0 Z", 8)},
        {'\0', '\0', 'Z', 1, 0, std::string("9A12-\0\0Z", 8)},
    };
    for (const Case& c : cases) {
        chn.band = c.band;
        chn.type = c.type;
        chn.axis = c.axis;
        chn.stream = c.stream;
        chn.channel = c.channel;
        uint8_t hdr[SAC_HDR_SIZE];
        Sac_dhdr_init(&chn, hdr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(hdr) + KCMPNM, 8), c.want);
    }
}

// KDATRD counts the day of the year from 0, in local time.
TEST_F(SacWriterTest, DateReadIsLocalYearAndDayFromZero) {
    struct Case {
        int year, mon, mday;
        const char* want;
    };
    for (const Case& c :
         {Case{2013, 1, 1, "2013:000"}, Case{2013, 12, 31, "2013:364"}, Case{2012, 12, 31, "2012:365"}}) {
        struct tm lt {};
        lt.tm_year = c.year - 1900;
        lt.tm_mon = c.mon - 1;
        lt.tm_mday = c.mday;
        lt.tm_hour = 12;
        lt.tm_isdst = -1;
        Sys_time = std::mktime(&lt);
        uint8_t hdr[SAC_HDR_SIZE];
        Sac_dhdr_init(&chn, hdr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(hdr) + KDATRD, 8), c.want);
    }
}

// Host-order image: the numeric words read as native values.
TEST_F(SacWriterTest, HeaderImageIsInHostOrder) {
    chn.cnt = 3;
    chn.qcc_sum = 6.0;
    uint8_t hdr[SAC_HDR_SIZE];
    Sac_dhdr_init(&chn, hdr);
    float delta, depmen;
    int32_t npts, nvhdr;
    std::memcpy(&delta, hdr + 4 * DELTA, 4);
    std::memcpy(&depmen, hdr + 4 * DEPMEN, 4);
    std::memcpy(&npts, hdr + 4 * NPTS, 4);
    std::memcpy(&nvhdr, hdr + 4 * NVHDR, 4);
    EXPECT_FLOAT_EQ(delta, 0.025f);
    EXPECT_FLOAT_EQ(depmen, 2.0f);
    EXPECT_EQ(npts, 3);
    EXPECT_EQ(nvhdr, 6);
}

// NPTS is a signed 32-bit word: the file stops growing at its largest value
// whatever -S allows, so that the header still counts every sample.
TEST_F(SacWriterTest, CountStopsAtTheLargestNpts) {
    chn.sac.fp = std::fopen("/dev/null", "wb");
    ASSERT_NE(chn.sac.fp, nullptr);
    chn.cnt = 2147483645u;
    feed(ramp(10));
    EXPECT_EQ(chn.cnt, 2147483647u);
    uint8_t hdr[SAC_HDR_SIZE];
    Sac_dhdr_init(&chn, hdr);
    int32_t npts;
    std::memcpy(&npts, hdr + 4 * NPTS, 4);
    EXPECT_EQ(npts, 2147483647);
}

// With -S 0 no file is ever created, and finishing the channel creates none.
TEST_F(SacWriterTest, LimitZeroWritesNoFile) {
    Smp_limit = 0;
    chn.trash = 0;
    feed(ramp(10));
    Sac_data_close(&chn);
    EXPECT_EQ(chn.cnt, 0u);
    EXPECT_FALSE(fs::exists(chn.sac.name));
}

// The header rewrite replaces the first 632 bytes and nothing else, also
// after the file was closed and reopened (at its end) in between.
TEST_F(SacWriterTest, AppendAfterReopenThenFinish) {
    create();
    feed(ramp(5, 100));
    std::fclose(chn.sac.fp);
    chn.sac.fp = nullptr;
    --N_opn_fls;
    chn.sac.fp = std::fopen(chn.sac.name.c_str(), "r+b");
    ASSERT_NE(chn.sac.fp, nullptr);
    std::fseek(chn.sac.fp, 0, SEEK_END);
    ++N_opn_fls;
    feed(ramp(5, 105));
    const uint16_t open_before = N_opn_fls;
    const SacBytes s = finish();
    EXPECT_EQ(N_opn_fls, open_before - 1);
    ASSERT_EQ(s.b.size(), 632u + 40u);
    EXPECT_EQ(s.i(NPTS), 10);
    for (size_t j = 0; j < 10; ++j) EXPECT_EQ(s.sample(j), float(100 + j));
}

// A file closed to make room that cannot be opened again for its header (a
// link put in its place) is reported with the channel dump, and the finish
// fails (the caller ends the run with code 22); the link's target is left
// alone.  Run in a child process: the dump waits for Enter on a console.
TEST_F(SacWriterTest, FailedReopenIsReportedAndFails) {
    create();
    feed(ramp(5));
    std::fclose(chn.sac.fp);
    chn.sac.fp = nullptr;
    --N_opn_fls;
    const fs::path moved = tmp.path() / "moved.sac";
    fs::rename(chn.sac.name, moved);
    fs::create_symlink(moved, chn.sac.name);
    const std::string before = pkrun::read_file(moved);
    pkrun::Options quiet;
    quiet.stderr_path = "/dev/null";
    const pkrun::Result r =
        pkrun::run_in_child([&] { std::printf("\nerror %d", Sac_data_close(&chn)); }, quiet);
    EXPECT_EQ(r.status, 0);
    const std::string want = "\n!!!Could not re-open '" + chn.sac.name + "' to update header!!!";
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Chan structure (9A12):"), std::string::npos) << "channel dump follows";
    EXPECT_TRUE(r.out.ends_with("\nerror " + std::to_string(ELOOP))) << r.out;
    EXPECT_EQ(pkrun::read_file(moved), before);
}

// A channel whose file was never created (its open failed, and the run is
// being ended) has nothing to finish: no word, no file, no failure.
TEST_F(SacWriterTest, FileNeverCreatedIsFinishedWithoutAWord) {
    chn.sac.name = (tmp.path() / "missing" / "gone.sac").string();
    testing::internal::CaptureStdout();
    const int err = Sac_data_close(&chn);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

// An independent SAC reader of the seismological tool chain reads every
// sample of a file from this writer.
TEST_F(SacWriterTest, Sac2mseedReadsEverySample) {
    const auto prog = sac2mseed::find();
    if (!prog) GTEST_SKIP() << "sac2mseed is not on PATH: independent reader check skipped";

    Smp_skip = 7;  // a file whose begin is moved by discarded samples
    create();
    std::vector<int32_t> all;
    for (int p = 0; p < 3; ++p) {
        std::vector<int32_t> pkt(1000);
        for (size_t j = 0; j < pkt.size(); ++j)
            pkt[j] = int32_t(std::lround(20000.0 * std::sin(0.01 * double(all.size() + j))));
        all.insert(all.end(), pkt.begin(), pkt.end());
        feed(pkt);
    }
    const SacBytes s = finish();
    const int npts = 3000 - 7;
    ASSERT_EQ(s.i(NPTS), npts);
    ASSERT_EQ(s.b.size(), 632u + 4u * npts);

    const sac2mseed::Report rep = sac2mseed::convert(*prog, chn.sac.name, tmp.path());
    EXPECT_NE(rep.text.find("Reading SAC binary format (big-endian)"), std::string::npos) << rep.text;
    EXPECT_EQ(rep.samples, npts) << rep.text;
}

// --sac-metadata: each case sets what the station file, the event header
// and the channel give, and the header is read back by the tests' own SAC
// reader.  "undef" is the undefined float.  The network is made up as XX
// where the station file gives none, as in the archive.
struct MetaCase {
    const char* what;
    void (*set)(UNIT_T&, CHNLST_T&);
    std::optional<float> stla, stlo, stel, stdp, cmpaz, cmpinc;
    const char* kstnm;  // the 8 bytes of each field
    const char* kcmpnm;
    const char* knetwk;
    const char* khole;
};

const MetaCase Meta_cases[] = {
    {"equator, meridian and sea level are positions",
     [](UNIT_T& u, CHNLST_T& c) {
         u.ini_pos = {0.0, 0.0, 0.0};
         c.band = c.type = 'H';
         c.axis = 'Z';
     },
     0.0f, 0.0f, 0.0f, std::nullopt, 0.0f, 0.0f, "STA01   ", "HHZ     ", "XX      ", "-12345  "},
    {"nothing known: undefined, a made-up code from 40 sps, the east default",
     [](UNIT_T& u, CHNLST_T&) { std::strcpy(u.station, "  KW1"); }, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, 90.0f, 90.0f, "KW1     ", "BHE     ", "XX      ", "-12345  "},
    {"station file over event header, coordinate by coordinate",
     [](UNIT_T& u, CHNLST_T&) {
         u.ini_pos.lat = 12.5;
         u.eh_pos = {1.0, -34.25, 450.0};
     },
     12.5f, -34.25f, 450.0f, std::nullopt, 90.0f, 90.0f, "STA01   ", "BHE     ", "XX      ", "-12345  "},
    {"long network cut to 8, location, depth",
     [](UNIT_T& u, CHNLST_T& c) {
         u.network = "ABCDEFGHIJ";
         u.location = "00";
         c.depth = 12.5;
     },
     std::nullopt, std::nullopt, std::nullopt, 12.5f, 90.0f, 90.0f, "STA01   ", "BHE     ", "ABCDEFGH",
     "00      "},
    {"dip -90 (up) is CMPINC 0",
     [](UNIT_T&, CHNLST_T& c) {
         c.axis = 'Z';
         c.dip = -90;
         c.azimuth = 0;
     },
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0f, 0.0f, "STA01   ", "BHZ     ", "XX      ",
     "-12345  "},
    {"dip 0 (horizontal) is CMPINC 90",
     [](UNIT_T&, CHNLST_T& c) {
         c.dip = 0;
         c.azimuth = 45;
     },
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, 45.0f, 90.0f, "STA01   ", "BHE     ", "XX      ",
     "-12345  "},
    {"dip 90 (down) is CMPINC 180",
     [](UNIT_T&, CHNLST_T& c) {
         c.axis = 'Z';
         c.dip = 90;
     },
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0f, 180.0f, "STA01   ", "BHZ     ", "XX      ",
     "-12345  "},
    {"north default", [](UNIT_T&, CHNLST_T& c) { c.axis = 'N'; }, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, 0.0f, 90.0f, "STA01   ", "BHN     ", "XX      ", "-12345  "},
    {"an axis code without a default orientation",
     [](UNIT_T&, CHNLST_T& c) {
         c.band = 'h';  // lower case in the station file
         c.type = 'H';
         c.axis = '1';
     },
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "STA01   ",
     "HH1     ", "XX      ", "-12345  "},
    {"short-period sensor: band from the short-period row", [](UNIT_T&, CHNLST_T& c) { c.sns_freq = 4.5; },
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, 90.0f, 90.0f, "STA01   ", "SHE     ", "XX      ",
     "-12345  "},
    {"blank station name: the unit ID", [](UNIT_T& u, CHNLST_T&) { std::strcpy(u.station, "     "); },
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, 90.0f, 90.0f, "09A12   ", "BHE     ", "XX      ",
     "-12345  "},
};

TEST_F(SacWriterTest, SacMetadataHeaderCases) {
    Sac_metadata = 1;
    Log_on = 0;
    const UNIT_T unit0 = unit;
    for (const MetaCase& c : Meta_cases) {
        SCOPED_TRACE(c.what);
        unit = unit0;
        Seed_ids_reset();  // each case a run of its own: the source's name is decided anew
        init_channel();
        chn.unit = &unit;
        chn.azimuth.reset();
        chn.dip.reset();
        chn.sac.name = (tmp.path() / "meta.sac").string();
        fs::remove(chn.sac.name);
        c.set(unit, chn);
        create();
        feed({1, 2, 3});
        Sac_data_close(&chn);
        const sacread::SacFile sac = sacread::read(chn.sac.name);
        ASSERT_TRUE(sac.finished());
        const auto f = [&](int word) { return sac.f[word]; };
        EXPECT_EQ(f(31), c.stla.value_or(-12345.0f));
        EXPECT_EQ(f(32), c.stlo.value_or(-12345.0f));
        EXPECT_EQ(f(33), c.stel.value_or(-12345.0f));
        EXPECT_EQ(f(34), c.stdp.value_or(-12345.0f));
        EXPECT_EQ(f(57), c.cmpaz.value_or(-12345.0f));
        EXPECT_EQ(f(58), c.cmpinc.value_or(-12345.0f));
        EXPECT_EQ(sac.text(0, 8), c.kstnm);
        EXPECT_EQ(sac.text(24, 8), c.khole);
        EXPECT_EQ(sac.text(160, 8), c.kcmpnm);
        EXPECT_EQ(sac.text(168, 8), c.knetwk);
        // What the option does not touch stays as without it.
        EXPECT_EQ(sac.npts(), 3);
        EXPECT_EQ(sac.text(184, 8), "PK 900  ");
    }
}

TEST_F(SacWriterTest, MadeUpChannelCodeIsAnnouncedOnceInTheUnitLog) {
    Sac_metadata = 1;
    Log_on = 1;
    unit.log_fp = std::tmpfile();
    ASSERT_NE(unit.log_fp, nullptr);
    create();
    feed({1, 2});
    Sac_data_close(&chn);
    Chn_seed_announce(&chn);  // a second writer's finish says nothing more
    const std::string log = golden::contents(unit.log_fp);
    EXPECT_EQ(log,
              "\r\nStream 1 channel 3: no SEED channel code in the station file or event header;"
              " the files carry BHE (band code for 40.0000 samples per second)\r\n");
    // A channel whose codes are known says nothing.
    std::rewind(unit.log_fp);
    CHNLST_T known;
    known.unit = &unit;
    known.evt = &evt;
    known.band = known.type = 'H';
    known.axis = 'Z';
    Chn_seed_announce(&known);
    EXPECT_EQ(golden::contents(unit.log_fp), log);
    std::fclose(unit.log_fp);
    unit.log_fp = nullptr;
}

}  // namespace
