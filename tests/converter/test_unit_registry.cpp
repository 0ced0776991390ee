// Unit registry: one record per unit ID, created with its defaults and files,
// kept in a ring in order of insertion; only the current unit's files open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "channel_file.h"
#include "channel_tracker.h"
#include "records.h"
#include "tracking_fixture.h"
#include "unit_registry.h"

using namespace pk;

namespace {

// Start of the header a newly made log or QC file gets. Tests count it: exactly one, with the
// older text still there, means the file was continued and not started again.
const std::string kLogHeader = "PK_SAC - Version sps16   ";

class UnitRegistryTest : public trk::TrackingTest {
protected:
    static pb::Packet packet_of(uint16_t unit) {
        pb::Header h;
        h.unit = unit;
        return pb::make_packet("SC", h);
    }
    // The packet is a temporary that is gone once this statement ends, so only the returned record
    // may be used afterwards, not the bytes it was found with.
    static UNIT_T* find(uint16_t unit) { return Unit_find(packet_of(unit).data()); }

    // Gives the unit a current event with one channel whose file is open.
    CHNLST_T* open_channel_of(UNIT_T* u, const std::string& file) {
        // Records are built by hand, without the event and channel lookups, so the tests below
        // depend on the registry alone. The braces zero every field that is not set here.
        auto* e = new EVTLST_T{};
        e->unit = u;
        e->unit_id = u->unit_id;
        // A ring of one points to itself both ways, so a walk along nxt returns to its start
        // instead of meeting null.
        e->prv = e->nxt = e;
        u->evt = e;
        auto* c = new CHNLST_T{};
        c->evt = e;
        c->unit = u;
        c->prv = c->nxt = c;
        // The path has to be in place before the open, because Chn_file_open gets nothing but this
        // SAC part and the mode.
        c->sac.name = (out_ / file).string();
        e->chn = c;
        EXPECT_EQ(Chn_file_open(c->sac, "wb"), 1);
        return c;
    }
};

// ID 0 is stored as 0xFFFF, so both lookups must give one record. The self-links show that the
// second lookup put nothing more into the ring, and the listing shows a single log.
TEST_F(UnitRegistryTest, UnitIdZeroAndFfffAreTheSameUnit) {
    UNIT_T* a = find(0x0000);
    UNIT_T* b = find(0xFFFF);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->unit_id, 0xFFFF);
    EXPECT_EQ(a->nxt, a);
    EXPECT_EQ(a->prv, a);
    EXPECT_EQ(a->log_name, DirOut + "IDFFFF.pkl");
    EXPECT_EQ(trk::listing(out_), std::vector<std::string>{"IDFFFF.pkl"});
    EXPECT_EQ(Unit_current(), a);
}

// The fixture's FileIni names a file that does not exist, so nothing overrides the defaults. The
// station name is the ID as five hex digits, 0x9F12 giving 09F12.
TEST_F(UnitRegistryTest, NewUnitWithoutIniSectionKeepsItsDefaults) {
    Qcc_on = 1;
    UNIT_T* u = find(0x9F12);
    EXPECT_STREQ(u->station, "09F12");
    EXPECT_FALSE(u->ini_pos.lat);
    EXPECT_FALSE(u->ini_pos.lon);
    EXPECT_FALSE(u->ini_pos.alt);
    EXPECT_FALSE(u->eh_pos.lat);
    EXPECT_EQ(u->ini_last, -1);
    EXPECT_EQ(u->evt, nullptr);
    EXPECT_NE(u->log_fp, nullptr);
    EXPECT_NE(u->qcc_fp, nullptr);
    EXPECT_EQ(u->qcc_name, DirOut + "ID9F12.qcc");
    // Both files are still open, so their headers may sit in the stdio buffers; without the flush
    // the read below could find empty files.
    std::fflush(u->log_fp);
    std::fflush(u->qcc_fp);
    EXPECT_EQ(out_text("ID9F12.pkl").rfind(kLogHeader, 0), 0u);
    EXPECT_EQ(out_text("ID9F12.qcc").rfind(kLogHeader, 0), 0u);
}

TEST_F(UnitRegistryTest, SwitchingUnitsKeepsTheirLogsOpenAndEachContinued) {
    UNIT_T* a = find(0xA);
    // Kept to compare after the switches: the same stream pointer is expected, as a switch should
    // not close the log and open it again.
    FILE* const log_fp_a = a->log_fp;
    std::fputs("first of A\r\n", a->log_fp);
    UNIT_T* b = find(0xB);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->log_fp, log_fp_a);
    EXPECT_NE(a->log_fp, nullptr);
    EXPECT_NE(b->log_fp, nullptr);
    std::fputs("first of B\r\n", b->log_fp);

    EXPECT_EQ(find(0xA), a);
    EXPECT_EQ(a->log_fp, log_fp_a);
    EXPECT_NE(b->log_fp, nullptr);
    std::fputs("second of A\r\n", a->log_fp);
    // Closed to make room and reopened: continued, not emptied, no new header.
    Unit_file_close(a, Unit_file::log);
    // Moves to B first, so that the next lookup of A is a real change of unit, after which A's log
    // must be open again.
    find(0xB);
    EXPECT_EQ(find(0xA), a);
    EXPECT_NE(a->log_fp, nullptr);
    std::fputs("third of A\r\n", a->log_fp);
    std::fflush(a->log_fp);
    std::fflush(b->log_fp);

    const std::string log_a = out_text("ID000A.pkl");
    EXPECT_EQ(trk::count_of(log_a, kLogHeader), 1u);
    // A log emptied on reopening would lose the first text; find would then give npos, the largest
    // value, and the comparison would fail.
    EXPECT_LT(log_a.find("first of A"), log_a.find("second of A"));
    EXPECT_LT(log_a.find("second of A"), log_a.find("third of A"));
    EXPECT_EQ(log_a.find("first of B"), std::string::npos);
    const std::string log_b = out_text("ID000B.pkl");
    EXPECT_EQ(trk::count_of(log_b, kLogHeader), 1u);
    EXPECT_NE(log_b.find("first of B"), std::string::npos);
}

// Units 1 and 2 form the ring 1, 2. Looking up 1 makes it current again, so 3 goes in right behind
// it and the ring becomes 1, 3, 2. Appending at the end would give 1, 2, 3 instead. Both link
// directions are checked.
TEST_F(UnitRegistryTest, NewUnitIsInsertedAfterTheCurrentUnit) {
    UNIT_T* u1 = find(1);
    UNIT_T* u2 = find(2);
    find(1);
    UNIT_T* u3 = find(3);
    EXPECT_EQ(Unit_current(), u3);
    EXPECT_EQ(u1->nxt, u3);
    EXPECT_EQ(u3->nxt, u2);
    EXPECT_EQ(u2->nxt, u1);
    EXPECT_EQ(u1->prv, u2);
    EXPECT_EQ(u2->prv, u3);
    EXPECT_EQ(u3->prv, u1);
    // Every unit's log stays open.
    for (const UNIT_T* u : {u1, u2, u3}) EXPECT_NE(u->log_fp, nullptr);
}

// A switch of units closes nothing, whatever the setting; the files made
// are those the setting asks for.
struct SwitchCase {
    uint16_t log_on;
    uint16_t qcc_on;
    std::vector<std::string> files;  // unit files created
};

class UnitSwitchTest : public UnitRegistryTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(UnitSwitchTest, SwitchLeavesThePreviousUnitsFilesOpen) {
    const SwitchCase& c = GetParam();
    Log_on = c.log_on;
    Qcc_on = c.qcc_on;
    UNIT_T* a = find(0xA);
    CHNLST_T* chn = open_channel_of(a, "a.sac");
    ASSERT_EQ(N_opn_fls, 1);

    // The first lookup creates B, the next two switch between existing units, so both kinds of
    // switch are covered while A's SAC file is open.
    UNIT_T* b = find(0xB);
    find(0xA);
    find(0xB);
    for (UNIT_T* u : {a, b}) {
        EXPECT_EQ(u->log_fp != nullptr, c.log_on != 0);
        EXPECT_EQ(u->qcc_fp != nullptr, c.qcc_on != 0);
    }
    EXPECT_NE(chn->sac.fp, nullptr);
    EXPECT_EQ(N_opn_fls, 1);
    if (c.qcc_on) {
        std::fflush(a->qcc_fp);
        EXPECT_EQ(trk::count_of(out_text("ID000A.qcc"), kLogHeader), 1u);
    }

    // The channel file exists under every setting. The list is sorted again because listing
    // returns sorted names.
    std::vector<std::string> files = c.files;
    files.push_back("a.sac");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(trk::listing(out_), files);
}

INSTANTIATE_TEST_SUITE_P(BySetting, UnitSwitchTest,
                         testing::Values(SwitchCase{1, 0, {"ID000A.pkl", "ID000B.pkl"}},
                                         SwitchCase{0, 1, {"ID000A.qcc", "ID000B.qcc"}},
                                         SwitchCase{
                                             1, 1, {"ID000A.pkl", "ID000A.qcc", "ID000B.pkl", "ID000B.qcc"}},
                                         SwitchCase{0, 0, {}}));

// With Log_on at 0 the unit has no log stream, yet closing the log kind must still reach the
// channel files and bring N_opn_fls back to 0. An early return on a null log_fp would fail here.
TEST_F(UnitRegistryTest, LogCloseTakesTheSacFilesAlongEvenWhenTheLogIsClosed) {
    Log_on = 0;
    UNIT_T* u = find(0xC);
    ASSERT_EQ(u->log_fp, nullptr);
    CHNLST_T* chn = open_channel_of(u, "c.sac");
    Unit_file_close(u, Unit_file::qcc);  // the QC kind leaves SAC files alone
    EXPECT_NE(chn->sac.fp, nullptr);
    Unit_file_close(u, Unit_file::log);
    EXPECT_EQ(chn->sac.fp, nullptr);
    EXPECT_EQ(N_opn_fls, 0);
}

TEST_F(UnitRegistryTest, NoMemoryForAUnitEndsTheRunWithStatus40) {
    // The statement runs in a child process, so neither the redirected output nor the failing
    // allocator reaches later tests. The pattern is matched against standard error, which is why
    // descriptor 1 is pointed there.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);  // the message goes to standard output
            trk::Fail_nothrow_new = true;
            find(0x1234);
        },
        testing::ExitedWithCode(40), "Memory allocation error for 'UNIT_T'");
}

}  // namespace
