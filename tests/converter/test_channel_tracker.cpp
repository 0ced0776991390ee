// Channel tracking: records created with their defaults and event-header
// details, sample times and continuity, the rate estimate, the SAC file kept
// open until its event ends, closed earlier only when the open-file budget is
// spent, and reopened and continued.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "channel_samples.h"
#include "channel_file.h"
#include "channel_tracker.h"
#include "event_tracker.h"
#include "file_budget.h"
#include "golden_text.h"
#include "packet_layout.h"
#include "records.h"
#include "sac_reader.h"
#include "sac_writer.h"
#include "tracking_fixture.h"
#include "unit_registry.h"

using namespace pk;

namespace {

namespace fs = std::filesystem;

const pb::Time kT0{61, 13, 4, 5, 0};  // 2005-061 13:04:05.000

pb::Time plus_ms(pb::Time t, long long ms) {
    int year = 5;
    pb::advance(t, year, ms);
    return t;
}

class ChannelTrackerTest : public trk::TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        Log_on = 0;
    }

    static pb::Packet dt(int channel, const pb::Time& t, int nsamp = 250, int seq = 1, int event = 5) {
        pb::Header h;
        h.unit = 0x1234;
        h.event = event;
        h.channel = channel;
        h.time = t;
        h.nsamp = nsamp;
        h.seq = seq;
        h.format = 0x16;
        return pb::make_packet("DT", h);
    }
    // The packet through the unit and event steps, then Chn_find.
    CHNLST_T* feed(const pb::Packet& p) {
        unit_ = Unit_find(p.data());
        evt_ = Evt_find(unit_, p.data());
        return Chn_find(evt_, p.data());
    }
    // n samples written to the channel's file.
    static void write_samples(CHNLST_T* c, size_t n) {
        std::vector<int32_t> s(n);
        std::iota(s.begin(), s.end(), 1);
        Chn_samples(c, s.data(), static_cast<uint16_t>(n), 0);
    }
    static uintmax_t size_of(const CHNLST_T* c) { return fs::file_size(c->sac.name); }

    UNIT_T* unit_ = nullptr;
    EVTLST_T* evt_ = nullptr;
};

TEST_F(ChannelTrackerTest, FirstPacketCreatesRecordDirectoryAndHeaderOnlyFile) {
    Path_option = 1;
    Smp_skip = 5;
    CHNLST_T* c = feed(dt(2, kT0, 250, 17));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(evt_->chn, c);
    EXPECT_EQ(c->nxt, c);
    EXPECT_EQ(c->prv, c);
    EXPECT_EQ(c->evt, evt_);
    EXPECT_EQ(c->unit, unit_);
    EXPECT_EQ(c->unit_id, 0x1234);
    EXPECT_EQ(c->event_num, 5);
    EXPECT_EQ(c->channel, 2);
    EXPECT_EQ(c->stream, 0);
    EXPECT_EQ(c->seq, 17);
    EXPECT_EQ(c->trash, 5u);
    EXPECT_STREQ(c->smpl_time_1st, "2005061130405000");
    EXPECT_STREQ(c->smpl_time_prv, "2005061130405000");
    EXPECT_STREQ(evt_->time_first, "2005061130405000");
    EXPECT_STREQ(evt_->time_last, "2005061130405000");
    EXPECT_EQ(c->sac.name, DirOut + "2005_061/2005061130405000_01234_1_3.sac");
    EXPECT_NE(c->sac.fp, nullptr);
    EXPECT_EQ(N_opn_fls, 1);
    std::fflush(c->sac.fp);
    EXPECT_EQ(size_of(c), 632u);
}

TEST_F(ChannelTrackerTest, WithoutSamplesToWriteNoFileIsCreated) {
    Smp_limit = 0;
    CHNLST_T* c = feed(dt(0, kT0));
    EXPECT_EQ(c->sac.fp, nullptr);
    EXPECT_EQ(N_opn_fls, 0);
    feed(dt(0, plus_ms(kT0, 2500)));
    EXPECT_FALSE(fs::exists(c->sac.name));
    EXPECT_EQ(evt_->smp_rate, 0.0f);
    EXPECT_EQ(evt_->eh_seen, 0);
    EXPECT_TRUE(trk::listing(out_).empty());
}

struct ContinuityCase {
    long long offset_ms;  // second packet against the expected time
    int sign;
};

class ContinuityTest : public ChannelTrackerTest, public testing::WithParamInterface<ContinuityCase> {};

TEST_P(ContinuityTest, PacketTimeAgainstTheExpectedTimeGivesTheSign) {
    CHNLST_T* c = feed(dt(0, kT0));
    evt_->smp_rate = 100.0f;
    evt_->eh_seen = 1;
    feed(dt(0, kT0));  // contiguous with nothing: same time as the first
    EXPECT_EQ(sign, 0);
    sign = 0;
    // 250 samples at 100 per second: the next packet is due 2.5 s later.
    EXPECT_STREQ(c->smpl_time_nxt, "2005061130407500");
    const pb::Time t2 = plus_ms(kT0, 2500 + GetParam().offset_ms);
    feed(dt(0, t2, 250, 2));
    EXPECT_EQ(sign > 0, GetParam().sign > 0);
    EXPECT_EQ(sign < 0, GetParam().sign < 0);
    EXPECT_EQ(c->seq, 2);
    EXPECT_STREQ(c->smpl_time_prv, evt_->time_last);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContinuityTest,
                         testing::Values(ContinuityCase{0, 0}, ContinuityCase{10, 1},
                                         ContinuityCase{-10, -1}));

// 250 samples per packet, packets 2.5 s apart: a true 100 samples per second
// whatever the skip and limit counts leave in the file.
struct RateCase {
    uint32_t skip;
    uint32_t limit;
    uint32_t written;  // samples of the first packet that reach the file
};

class RateTest : public ChannelTrackerTest, public testing::WithParamInterface<RateCase> {};

TEST_P(RateTest, RateIsEstimatedFromEveryDecodedSampleWhenNoHeaderGaveOne) {
    Smp_skip = GetParam().skip;
    Smp_limit = GetParam().limit;
    CHNLST_T* c = feed(dt(0, kT0));
    EXPECT_EQ(evt_->smp_rate, 0.0f);  // no samples decoded yet
    EXPECT_EQ(evt_->eh_seen, 0);
    write_samples(c, 250);
    EXPECT_EQ(c->cnt, GetParam().written);
    EXPECT_EQ(c->decoded, 250u);
    feed(dt(0, plus_ms(kT0, 2500), 250, 2));
    EXPECT_FLOAT_EQ(evt_->smp_rate, 100.0f);
    EXPECT_EQ(evt_->eh_seen, 1);
    // Estimated once: a later packet changes nothing.
    write_samples(c, 250);
    feed(dt(0, plus_ms(kT0, 4000), 250, 3));
    EXPECT_FLOAT_EQ(evt_->smp_rate, 100.0f);
}

constexpr uint32_t kNoLimit = 4294967295u;
INSTANTIATE_TEST_SUITE_P(Cases, RateTest,
                         testing::Values(RateCase{0, kNoLimit, 250}, RateCase{50, kNoLimit, 200},
                                         RateCase{300, kNoLimit, 0}, RateCase{0, 100, 100},
                                         RateCase{0, 0, 0}));

TEST_F(ChannelTrackerTest, NoRateFromPacketsThatDoNotFollowTheFirst) {
    // The same time again, then an earlier time: the elapsed time is zero or
    // negative and no rate can be had from it.
    CHNLST_T* c = feed(dt(0, kT0));
    write_samples(c, 250);
    feed(dt(0, kT0, 250, 2));
    EXPECT_EQ(evt_->smp_rate, 0.0f);
    EXPECT_EQ(evt_->eh_seen, 0);
    feed(dt(0, plus_ms(kT0, -2500), 250, 3));
    EXPECT_EQ(evt_->smp_rate, 0.0f);
    EXPECT_EQ(evt_->eh_seen, 0);
    // The next packet that follows gives the rate.
    feed(dt(0, plus_ms(kT0, 5000), 250, 4));
    EXPECT_FLOAT_EQ(evt_->smp_rate, 50.0f);
}

TEST_F(ChannelTrackerTest, RateOfABank0HeaderIsKept) {
    pb::Header h;
    h.unit = 0x1234;
    h.event = 5;
    const pb::Packet eh = pb::make_packet("EH", h).text(eh::RATE, "40  CON ");
    unit_ = Unit_find(eh.data());
    evt_ = Evt_find(unit_, eh.data());
    evt_->eh_seen = 1;  // as the conversion loop marks a bank-0 header
    CHNLST_T* c = feed(dt(0, kT0, 250, 1));
    write_samples(c, 250);
    feed(dt(0, plus_ms(kT0, 2500), 250, 2));
    EXPECT_EQ(evt_->smp_rate, 40.0f);
}

TEST_F(ChannelTrackerTest, EarliestFirstPacketTimeBecomesTheEventsFirstTime) {
    feed(dt(0, kT0));
    feed(dt(1, plus_ms(kT0, 1000), 250, 2));
    EXPECT_STREQ(evt_->time_first, "2005061130405000");
    feed(dt(2, plus_ms(kT0, -1500), 250, 3));
    EXPECT_STREQ(evt_->time_first, "2005061130403500");
    EXPECT_STREQ(evt_->time_last, "2005061130403500");
}

// A second stream with the same event and channel numbers has an event and
// a channel record of its own, with its own file name.
TEST_F(ChannelTrackerTest, RecordsOfTwoStreamsWithOneEventNumberAreKeptApart) {
    CHNLST_T* c0 = feed(dt(0, kT0));
    EVTLST_T* const e0 = evt_;
    CHNLST_T* c1 = feed(dt(1, kT0, 250, 2));
    pb::Packet other_stream = dt(0, kT0, 250, 1);
    other_stream.stream(1);
    CHNLST_T* s1 = feed(other_stream);
    EXPECT_NE(evt_, e0);
    EXPECT_NE(s1, c0);
    EXPECT_EQ(s1->stream, 1);
    EXPECT_EQ(s1->channel, 0);
    EXPECT_EQ(s1->nxt, s1);
    EXPECT_EQ(s1->sac.name, DirOut + "2005061130405000_01234_2_1.sac");
    EXPECT_EQ(c0->sac.name, DirOut + "2005061130405000_01234_1_1.sac");
    // Stream 0 again: its own records, the ring unchanged.
    EXPECT_EQ(feed(dt(0, plus_ms(kT0, 2500), 250, 3)), c0);
    EXPECT_EQ(evt_, e0);
    EXPECT_EQ(c0->nxt, c1);
    EXPECT_EQ(c1->nxt, c0);
}

TEST_F(ChannelTrackerTest, NewRecordWithoutHeaderOrIniTakesTheDefaults) {
    pb::Packet p = dt(7, kT0);
    unit_ = Unit_find(p.data());
    unit_->ini_pos = {12.5, -34.25, std::nullopt};
    unit_->eh_pos = {1.0, 2.0, 450.0};  // the station file wins where it has a value
    evt_ = Evt_find(unit_, p.data());
    CHNLST_T* c = Chn_find(evt_, p.data());
    EXPECT_EQ(c->axis, 'N');
    EXPECT_EQ(c->band, ' ');
    EXPECT_EQ(c->type, ' ');
    EXPECT_EQ(c->bits, 24);
    EXPECT_EQ(c->pos.lat, 12.5);
    EXPECT_EQ(c->pos.lon, -34.25);
    EXPECT_EQ(c->pos.alt, 450.0);
    EXPECT_FALSE(c->azimuth);
    EXPECT_FALSE(c->dip);
    EXPECT_FALSE(c->depth);
    EXPECT_EQ(c->qcc_min, 2147483647.0);
    EXPECT_EQ(c->qcc_max, -2147483647.0);
    EXPECT_EQ(c->cnt, 0u);
}

// Chn_ehet on a record of a hand-made event whose header banks are blank
// except for what each test writes.
class EhetTest : public testing::Test {
protected:
    void SetUp() override {
        std::memset(evt_.chn_info, ' ', sizeof evt_.chn_info);
        chn_.evt = &evt_;
        chn_.channel = 2;
        chn_.bits = 16;
        chn_.fsa = 7.5;
        chn_.sns_fsa = 7.5;
        chn_.gain_ndx = 9;
        chn_.tbw = 0.5;
        chn_.sns_vpu = 0.5;
        chn_.band = 'x';
        chn_.type = 'y';
        chn_.axis = 'z';
    }
    CHNINFO_T& bank(int b) { return evt_.chn_info[b]; }

    EVTLST_T evt_;
    CHNLST_T chn_;
};

TEST_F(EhetTest, BlankHeaderFieldsLeaveTheRecordAsItWas) {
    Chn_ehet(&chn_);
    EXPECT_EQ(chn_.bits, 16);
    EXPECT_EQ(chn_.fsa, 7.5);
    EXPECT_EQ(chn_.sns_fsa, 7.5);
    EXPECT_EQ(chn_.gain_ndx, 9);
    EXPECT_EQ(chn_.tbw, 0.5);
    EXPECT_EQ(chn_.sns_vpu, 0.5);
    EXPECT_EQ(chn_.band, 'x');
    EXPECT_EQ(chn_.type, 'y');
    EXPECT_EQ(chn_.axis, 'z');
}

TEST_F(EhetTest, CodesOfResolutionFullScaleAndGain) {
    struct Case {
        char res, fsv, sfsv, gain;
        int bits;
        double fsa, sns_fsa;
        int gain_ndx;
    };
    const Case cases[] = {
        {'3', '1', '1', '0', 24, 3.75, 3.75, 0},   {'A', '2', '2', 'b', 10, 5.0, 5.0, 11},
        {'B', '3', '3', 'F', 11, 10.0, 10.0, 15},  {'C', '4', '4', '9', 12, 20.0, 20.0, 9},
        {'1', 'R', 'R', 'G', 8, 3.34, 10.0, 9},    {'2', 'T', 'T', ' ', 16, 512.0, 10.0, 9},
        {'4', 'V', 'V', 'x', 32, 20.875, 10.0, 9}, {'Z', '9', '9', 'a', 24, 10.0, 10.0, 10},
    };
    for (const Case& c : cases) {
        SetUp();
        bank(0).res[2] = c.res;
        bank(0).fsv[2] = c.fsv;
        bank(0).sfsv[2] = c.sfsv;
        bank(0).gain[2] = c.gain;
        Chn_ehet(&chn_);
        EXPECT_EQ(chn_.bits, c.bits) << c.res;
        EXPECT_EQ(chn_.fsa, c.fsa) << c.fsv;
        EXPECT_EQ(chn_.sns_fsa, c.sns_fsa) << c.sfsv;
        EXPECT_EQ(chn_.gain_ndx, c.gain_ndx) << c.gain;
    }
}

TEST_F(EhetTest, BitWeightPrefersTheTrueWeightAndScalesByItsUnit) {
    struct Case {
        const char* nominal;
        const char* truth;
        double tbw;
    };
    const Case cases[] = {
        {"104.2 mV", "1.585 uV", 1.585e-6}, {"104.2 mV", "        ", 0.1042},
        {"        ", "10.00 nV", 1.0e-8},   {"3.000 V ", "        ", 3.0},
        {"12345678", "        ", 12345.0},  {"        ", "        ", 0.5},
    };
    for (const Case& c : cases) {
        SetUp();
        std::memcpy(bank(0).bit_wght + 16, c.nominal, 8);
        std::memcpy(bank(0).tru_wght + 16, c.truth, 8);
        Chn_ehet(&chn_);
        EXPECT_DOUBLE_EQ(chn_.tbw, c.tbw) << c.nominal << "|" << c.truth;
    }
}

TEST_F(EhetTest, ChannelCodeSensorVoltsAndBankOfTheChannel) {
    std::memcpy(bank(0).seed_id + 8, " LZ ", 4);
    std::memcpy(bank(0).svpu + 12, "0.0250", 6);
    Chn_ehet(&chn_);
    EXPECT_EQ(chn_.band, 'x');
    EXPECT_EQ(chn_.type, 'L');
    EXPECT_EQ(chn_.axis, 'Z');
    EXPECT_DOUBLE_EQ(chn_.sns_vpu, 0.025);

    // Channel 17 (16 from 0) is entry 0 of bank 1.
    std::memcpy(bank(1).seed_id, "HHN ", 4);
    bank(1).res[0] = '4';
    chn_.channel = 16;
    Chn_ehet(&chn_);
    EXPECT_EQ(chn_.band, 'H');
    EXPECT_EQ(chn_.type, 'H');
    EXPECT_EQ(chn_.axis, 'N');
    EXPECT_EQ(chn_.bits, 32);

    // Channels 33 and above are described by no bank.
    std::memset(evt_.chn_info, '1', sizeof evt_.chn_info);
    chn_.channel = 40;
    Chn_ehet(&chn_);
    EXPECT_EQ(chn_.bits, 32);
    EXPECT_EQ(chn_.axis, 'N');
}

TEST_F(ChannelTrackerTest, HeaderDetailsReachNewRecords) {
    pb::Header h;
    h.unit = 0x1234;
    h.event = 5;
    const pb::Packet eh = pb::make_packet("EH", h)
                              .text(eh::RATE, "100 CON ")
                              .text(eh::CH_BIT_WEIGHT + 8, "104.2 mV")
                              .text(eh::CH_RESOLUTION + 1, "A")
                              .text(eh::CH_SEED + 4, "HHE ");
    unit_ = Unit_find(eh.data());
    evt_ = Evt_find(unit_, eh.data());
    CHNLST_T* c = feed(dt(1, kT0, 250, 2));
    EXPECT_EQ(c->bits, 10);
    EXPECT_EQ(c->band, 'H');
    EXPECT_EQ(c->axis, 'E');
    EXPECT_DOUBLE_EQ(c->tbw, 0.1042);
}

TEST_F(ChannelTrackerTest, ClosedFileIsReopenedAndContinued) {
    CHNLST_T* c = feed(dt(0, kT0));
    write_samples(c, 10);
    Evt_close_files(evt_);
    EXPECT_EQ(c->sac.fp, nullptr);
    EXPECT_EQ(N_opn_fls, 0);
    EXPECT_EQ(size_of(c), 632u + 40u);

    feed(dt(0, plus_ms(kT0, 2500), 250, 2));
    EXPECT_NE(c->sac.fp, nullptr);
    EXPECT_EQ(N_opn_fls, 1);
    write_samples(c, 5);
    std::fflush(c->sac.fp);
    EXPECT_EQ(size_of(c), 632u + 60u);  // no second header
}

TEST_F(ChannelTrackerTest, WhenTheBudgetIsSpentTheLeastRecentlyUsedFileMakesRoom) {
    Files_budget_set(5);
    std::vector<CHNLST_T*> chn;
    for (int ch = 0; ch < 5; ++ch) {
        chn.push_back(feed(dt(ch, kT0, 250, ch + 1)));
        write_samples(chn.back(), 10);
    }
    EXPECT_EQ(N_opn_fls, 5);
    // Channel 0 is used again, so channel 1 is now the least recently used.
    feed(dt(0, plus_ms(kT0, 2500), 250, 6));
    write_samples(chn[0], 10);

    chn.push_back(feed(dt(5, kT0, 250, 7)));
    EXPECT_EQ(N_opn_fls, 5);
    EXPECT_EQ(Files_held(), 5u);
    EXPECT_EQ(chn[1]->sac.fp, nullptr);
    for (size_t k : {0u, 2u, 3u, 4u, 5u}) EXPECT_NE(chn[k]->sac.fp, nullptr) << k;
    EXPECT_EQ(size_of(chn[1]), 632u + 40u);  // flushed when it was closed

    // Channel 1 again: reopened and continued, channel 2 closed for it.
    EXPECT_EQ(feed(dt(1, plus_ms(kT0, 2500), 250, 8)), chn[1]);
    write_samples(chn[1], 5);
    EXPECT_EQ(chn[2]->sac.fp, nullptr);
    EXPECT_EQ(N_opn_fls, 5);
    std::fflush(chn[1]->sac.fp);
    EXPECT_EQ(size_of(chn[1]), 632u + 60u);  // no second header

    Evt_remove(evt_);
    EXPECT_EQ(N_opn_fls, 0);
    EXPECT_EQ(Files_held(), 0u);
}

TEST_F(ChannelTrackerTest, FilesOfOtherEventsAndUnitsStayOpenWithinTheBudget) {
    // Logging on: the unit logs are in the budget too.
    Log_on = 1;
    std::vector<CHNLST_T*> chn;
    for (int ch = 0; ch < 40; ++ch) chn.push_back(feed(dt(ch, kT0, 250, ch + 1)));
    pb::Packet other = dt(0, kT0, 250, 1, 6);  // another event of the unit
    CHNLST_T* c6 = feed(other);
    other.unit(0x5678);  // and another unit
    CHNLST_T* c7 = feed(other);
    EXPECT_EQ(N_opn_fls, 42);
    for (CHNLST_T* a : chn) EXPECT_NE(a->sac.fp, nullptr);
    EXPECT_NE(c6->sac.fp, nullptr);
    EXPECT_NE(c7->sac.fp, nullptr);
    EXPECT_NE(Unit_find(dt(0, kT0).data())->log_fp, nullptr);
}

TEST_F(ChannelTrackerTest, TheCurrentUnitsFilesAreNeverClosedToMakeRoom) {
    Log_on = 1;
    Qcc_on = 1;
    Files_budget_set(4);
    // Units A and B take turns, each with its log, its QC file and one SAC
    // file: six files for a budget of four.
    std::vector<uint16_t> units = {0xA, 0xB, 0xA, 0xB, 0xA};
    for (size_t k = 0; k < units.size(); ++k) {
        pb::Packet p = dt(0, plus_ms(kT0, 2500 * static_cast<long long>(k / 2)), 250, int(k / 2) + 1);
        p.unit(units[k]);
        CHNLST_T* c = feed(p);
        ASSERT_NE(unit_->log_fp, nullptr) << k;
        ASSERT_NE(unit_->qcc_fp, nullptr) << k;
        ASSERT_NE(c->sac.fp, nullptr) << k;
        write_samples(c, 10);
        std::fputs("line\r\n", unit_->log_fp);
        EXPECT_LE(Files_held(), 4u) << k;
    }
    // Unit A's log and SAC file hold all three turns, one header each.
    const std::string sac_a = unit_->evt->chn->sac.name;
    Unit_file_close(unit_, Unit_file::log);
    Evt_remove(unit_->evt);
    const std::string log_a = out_text("ID000A.pkl");
    EXPECT_EQ(trk::count_of(log_a, "PK_SAC - Version"), 1u);
    EXPECT_EQ(trk::count_of(log_a, "line\r\n"), 3u);
    const sacread::SacFile sac = sacread::read(sac_a);
    EXPECT_TRUE(sac.finished());
    EXPECT_EQ(sac.npts(), 30);
}

TEST_F(ChannelTrackerTest, FileCloseKeepsTheOpenCountRight) {
    CHNLST_T* c = feed(dt(0, kT0));
    Chn_file_close(c->sac);
    Chn_file_close(c->sac);  // twice: counted once
    EXPECT_EQ(N_opn_fls, 0);
    EXPECT_EQ(c->sac.fp, nullptr);
    EXPECT_EQ(Chn_file_open(c->sac, "r+b"), 1);
    FILE* fp = c->sac.fp;
    EXPECT_EQ(Chn_file_open(c->sac, "r+b"), 1);  // already open: unchanged
    EXPECT_EQ(c->sac.fp, fp);
    EXPECT_EQ(N_opn_fls, 1);
    N_opn_fls = 0;  // never below zero
    Chn_file_close(c->sac);
    EXPECT_EQ(N_opn_fls, 0);
}

TEST_F(ChannelTrackerTest, NoMemoryForAChannelEndsTheRunWithStatus40) {
    const pb::Packet p = dt(0, kT0);
    unit_ = Unit_find(p.data());
    evt_ = Evt_find(unit_, p.data());
    EXPECT_EXIT(
        {
            ::dup2(2, 1);  // the message goes to standard output
            trk::Fail_nothrow_new = true;
            Chn_find(evt_, p.data());
        },
        testing::ExitedWithCode(40), "^ Out of Heap allocating CHNLST_T pointer$");
}

TEST_F(ChannelTrackerTest, SacFileThatCannotBeOpenedEndsTheRunWithStatus20) {
    // The day folder of the file is taken by a plain file: the SAC file
    // cannot be created below it.
    fs::create_directory(dir_.path() / "out");
    std::ofstream(dir_.path() / "out" / "2005_061") << "x";
    DirOut = (dir_.path() / "out").string() + "/";
    Path_option = 1;
    const pb::Packet p = dt(0, kT0);
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            feed(p);
        },
        testing::ExitedWithCode(20),
        "\n\nERROR!!!!\n   unable to open .*out/2005_061/2005061130405000_01234_1_1.sac for output.$");
}

TEST_F(ChannelTrackerTest, DumpListsEveryFieldAndWaitsForEnter) {
    UNIT_T unit;
    EVTLST_T evt;
    CHNLST_T c;
    c.prv = c.nxt = &c;
    c.evt = &evt;
    c.unit = &unit;
    c.unit_id = 0x9A12;
    c.sac.name = "out/2005061130405000_STA01_1_3.sac";
    c.qcc_sum = 4;
    c.qcc_sq_sum = 68;
    c.qcc_min = -3;
    c.qcc_min_ndx = 2;
    c.qcc_max = 5;
    c.qcc_max_ndx = 1;
    c.event_num = 5;
    c.seq = 12;
    c.channel = 2;
    std::strcpy(c.smpl_time_prv, "2005061130407500");
    std::strcpy(c.smpl_time_1st, "2005061130405000");
    std::strcpy(c.smpl_time_nxt, "2005061130410000");
    c.cnt = 4;
    c.trash = 3;
    c.last = -7;
    c.bits = 16;
    c.gain_ndx = 1;
    c.tbw = 1.585e-6;
    c.fsa = 3.75;
    std::strcpy(c.sns_make, "Geotech");
    std::strcpy(c.sns_model, "S-13");
    c.sns_sn = 1234;
    c.band = 'H';
    c.type = 'H';
    c.axis = 'E';
    std::strcpy(c.seis_comp, "HHE");
    c.sns_freq = 1.0;
    c.sns_damp = 0.7;
    c.sns_vpu = 0.025;
    c.sns_fsa = 10.0;
    c.pos = {12.5, -34.25, 450};
    c.depth = 2.5;
    c.azimuth = 90;
    c.dip = -45;

    const auto ptr = [](const void* p) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", p);
        return std::string(buf);
    };
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);  // Enter: end of input
    testing::internal::CaptureStdout();
    Chn_show(&c);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, golden::text("channel_tracker/chn_show.txt", {{"@SELF@", ptr(&c)},
                                                                 {"@EVT@", ptr(&evt)},
                                                                 {"@UNIT@", ptr(&unit)},
                                                                 {"@NULL@", ptr(nullptr)}}));
}

}  // namespace
