// Quality-control file writer: the QC block of an event in the unit and the
// main QC file, compared byte for byte with golden texts under
// golden/qcc_file; the ET packets come from the packet builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "golden_text.h"
#include "log_file.h"
#include "packet_builder.h"
#include "pk_run.h"
#include "qcc_file.h"
#include "records.h"
#include "run_counters.h"
#include "run_state_fixture.h"
#include "run_settings.h"
#include "unit_registry.h"

using namespace pk;

namespace {

// A stream whose content can be read back after it is closed.
struct MemFile {
    char* buf = nullptr;
    size_t size = 0;
    FILE* fp = open_memstream(&buf, &size);
    std::string text() {
        std::fflush(fp);
        return std::string(buf, size);
    }
    ~MemFile() {
        if (fp) std::fclose(fp);
        std::free(buf);
    }
};

// One unit with one event and its channel ring, as the trackers leave them.
struct EventFixture {
    UNIT_T unit;
    EVTLST_T evt;
    std::vector<std::unique_ptr<CHNLST_T>> chans;

    EventFixture(uint16_t unit_id, uint16_t evt_no) {
        unit.unit_id = unit_id;
        evt.unit = &unit;
        evt.unit_id = unit_id;
        evt.evt_no = evt_no;
        unit.evt = &evt;
    }
    // Adds a channel after the last one and writes the samples the way the
    // SAC writer counts them; the event's current channel is the newest.
    CHNLST_T* add(uint16_t number, std::initializer_list<int32_t> samples) {
        auto chn = std::make_unique<CHNLST_T>();
        chn->channel = number;
        chn->evt = &evt;
        chn->unit = &unit;
        Qcc_init(chn.get());
        for (const int32_t s : samples) {
            const double x = s;
            ++chn->cnt;
            chn->qcc_sum += x;
            chn->qcc_sq_sum += x * x;
            if (x < chn->qcc_min) chn->qcc_min = x, chn->qcc_min_ndx = chn->cnt;
            if (x > chn->qcc_max) chn->qcc_max = x, chn->qcc_max_ndx = chn->cnt;
        }
        CHNLST_T* c = chn.get();
        if (chans.empty()) {
            c->prv = c->nxt = c;
        } else {
            CHNLST_T* first = chans.front().get();
            CHNLST_T* last = first->prv;
            c->prv = last;
            c->nxt = first;
            last->nxt = c;
            first->prv = c;
        }
        chans.push_back(std::move(chn));
        evt.chn = c;
        return c;
    }
    // The four channels of the golden blocks.
    void add_standard_channels() {
        add(0, {1, 2, 3, 4});
        add(1, {42});
        add(2, {5, -3, -3});
        add(15, {2147483647, -2147483647 - 1, 0});
    }
};

pb::Packet et_packet() {
    pb::Header h;
    h.experiment = 7;
    h.year = 12;
    h.unit = 0x9F12;
    h.time = {124, 1, 2, 3, 456};
    h.bytes = 416;
    h.seq = 29;
    h.event = 427;
    h.stream = 8;
    return pb::make_packet("ET", h);
}

pb::Packet no_trailer_packet() {
    pb::Packet p = et_packet();
    p.type("XX");
    return p;
}

class QccFile : public pkrun::RunStateTest {
protected:
    MemFile main_qcc;
    MemFile unit_qcc;
    void SetUp() override {
        RunStateTest::SetUp();
        Qcc_on = 1;
        FdQcc = main_qcc.fp;
        Blk_cnt = 28;
    }
    void TearDown() override {
        FdQcc = nullptr;  // closed by main_qcc
        RunStateTest::TearDown();
    }
    std::string store(EventFixture& f, const pb::Packet& p) {
        f.unit.qcc_fp = unit_qcc.fp;
        testing::internal::CaptureStdout();
        Qcc_store(f.unit.qcc_fp, &f.unit, &f.evt, p.data());
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(QccFile, InitResetsTheStatisticsOnly) {
    CHNLST_T chn;
    chn.qcc_sum = 5;
    chn.qcc_sq_sum = 6;
    chn.qcc_min = -1;
    chn.qcc_max = 1;
    chn.qcc_min_ndx = 3;
    chn.qcc_max_ndx = 4;
    chn.cnt = 9;
    Qcc_init(&chn);
    EXPECT_EQ(chn.qcc_sum, 0.0);
    EXPECT_EQ(chn.qcc_sq_sum, 0.0);
    EXPECT_EQ(chn.qcc_min, 2147483647.0);
    EXPECT_EQ(chn.qcc_max, -2147483647.0);
    EXPECT_EQ(chn.qcc_min_ndx, 0u);
    EXPECT_EQ(chn.qcc_max_ndx, 0u);
    EXPECT_EQ(chn.cnt, 9u);
}

TEST_F(QccFile, FileHeaderIsTheLogHeaderAndAnEmptyLine) {
    MemFile log, qcc;
    Log_fhdr(log.fp);
    Qcc_fhdr(qcc.fp);
    EXPECT_EQ(qcc.text(), log.text() + "\r\n\r\n");
}

TEST_F(QccFile, TrailerBlockOfEveryChannel) {
    EventFixture f(0x9F12, 427);
    f.add_standard_channels();
    const std::string console = store(f, et_packet());
    EXPECT_EQ(console, "");
    EXPECT_EQ(unit_qcc.text(), golden::text("qcc_file/three_channels_unit.txt"));
    EXPECT_EQ(main_qcc.text(), golden::text("qcc_file/three_channels_main.txt"));
    // The walk started at channel 0 and the event's current channel is now there.
    EXPECT_EQ(f.evt.chn, f.chans[0].get());
    // Writing the block changes no statistic.
    EXPECT_EQ(f.chans[2]->qcc_min_ndx, 2u);
    EXPECT_EQ(f.chans[2]->cnt, 3u);
    EXPECT_EQ(f.chans[0]->qcc_sum, 10.0);
}

TEST_F(QccFile, MissingTrailerIsReportedOnConsoleAndInUnitFile) {
    EventFixture f(0x9F12, 427);
    f.add_standard_channels();
    const std::string console = store(f, no_trailer_packet());
    EXPECT_EQ(console, "\nNo ET block for U:9F12 E:0427");
    EXPECT_EQ(unit_qcc.text(), golden::text("qcc_file/no_trailer_unit.txt"));
    EXPECT_EQ(main_qcc.text(), golden::text("qcc_file/no_trailer_main.txt"));
}

// Two streams of a unit with the same event number, both without trailer:
// their "No ET block" notes name the stream (as the head lines do, from 1);
// an event whose number no other open event has is noted as it always was.
TEST_F(QccFile, MissingTrailerNamesTheStreamWhenTwoStreamsShareTheEventNumber) {
    EventFixture f(0x4A01, 5);
    f.add(0, {1, 2});
    f.evt.strm = 1;
    EVTLST_T other;
    other.unit = &f.unit;
    other.unit_id = 0x4A01;
    other.evt_no = 5;
    other.strm = 0;
    f.evt.prv = f.evt.nxt = &other;
    other.prv = other.nxt = &f.evt;
    EXPECT_EQ(store(f, no_trailer_packet()), "\nNo ET block for U:4A01 E:0005 D:2");
    other.evt_no = 6;
    EXPECT_EQ(store(f, no_trailer_packet()), "\nNo ET block for U:4A01 E:0005");
    const std::string unit_text = unit_qcc.text();
    const size_t first = unit_text.find("No ET block for U:4A01 E:0005 D:2\r\n");
    ASSERT_NE(first, std::string::npos) << unit_text;
    EXPECT_NE(unit_text.find("No ET block for U:4A01 E:0005\r\n", first), std::string::npos) << unit_text;
}

TEST_F(QccFile, WalkStartsAtTheCurrentChannelWhenBelowItsSuccessor) {
    EventFixture f(0x9F12, 427);
    f.add_standard_channels();
    f.evt.chn = f.chans[1].get();  // channel 1, followed by channel 2
    store(f, et_packet());
    EXPECT_EQ(unit_qcc.text(), golden::text("qcc_file/start_at_current_unit.txt"));
    EXPECT_EQ(main_qcc.text(), golden::text("qcc_file/start_at_current_main.txt"));
    EXPECT_EQ(f.evt.chn, f.chans[1].get());
}

TEST_F(QccFile, EventWithoutChannelsShowsThePlaceholderLine) {
    EventFixture f(0x9F12, 427);
    store(f, et_packet());
    EXPECT_EQ(unit_qcc.text(), golden::text("qcc_file/no_channel_unit.txt"));
    EXPECT_EQ(main_qcc.text(), golden::text("qcc_file/no_channel_main.txt"));
}

TEST_F(QccFile, BadEventShowsThePlaceholderLineDespiteItsSamples) {
    EventFixture f(0x9F12, 427);
    f.add_standard_channels();
    f.evt.bad = 1;
    store(f, et_packet());
    EXPECT_EQ(unit_qcc.text(), golden::text("qcc_file/no_channel_unit.txt"));
    EXPECT_EQ(main_qcc.text(), golden::text("qcc_file/no_channel_main.txt"));
}

TEST_F(QccFile, HeadLineShowsAndClearsThePendingMarker) {
    EventFixture f(0x9F12, 427);
    sign = 1;
    store(f, et_packet());
    std::string expected = golden::text("qcc_file/no_channel_unit.txt");
    expected[2] = '+';
    EXPECT_EQ(unit_qcc.text(), expected);
    EXPECT_EQ(sign, 0);
}

TEST_F(QccFile, ClosedUnitFileIsReopenedAndContinued) {
    pkrun::TempDir tmp;
    const std::string path = (tmp.path() / "ID0001.qcc").string();
    {
        FILE* fp = std::fopen(path.c_str(), "wb");
        std::fputs("earlier content\r\n", fp);
        std::fclose(fp);
    }
    EventFixture f(0x0001, 2);
    f.add(3, {});
    f.unit.qcc_name = path;
    f.unit.qcc_fp = nullptr;
    testing::internal::CaptureStdout();
    Qcc_store(Unit_file_reopen(&f.unit, Unit_file::qcc), &f.unit, &f.evt, no_trailer_packet().data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNo ET block for U:0001 E:0002");
    ASSERT_NE(f.unit.qcc_fp, nullptr);
    EXPECT_TRUE(f.unit.qcc_slot.held) << "the reopened file is in the open-file budget";
    std::fclose(f.unit.qcc_fp);
    EXPECT_EQ(golden::read_file(path), golden::text("qcc_file/reopened_unit.txt"));
}

TEST_F(QccFile, NoMainFileMeansUnitFileOnly) {
    FdQcc = nullptr;
    EventFixture f(0x9F12, 427);
    f.add_standard_channels();
    store(f, et_packet());
    EXPECT_EQ(unit_qcc.text(), golden::text("qcc_file/three_channels_unit.txt"));
    EXPECT_EQ(main_qcc.text(), "");
}
