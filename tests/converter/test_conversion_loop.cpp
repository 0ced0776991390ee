// Conversion loop: every packet routed by type, the console lines and the
// megabyte counter, trailers that end events or not, and the end of the
// input that finishes every open event of every unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "conversion_loop.h"
#include "golden_text.h"
#include "log_file.h"
#include "packet_layout.h"
#include "packet_reader.h"
#include "packet_types.h"
#include "records.h"
#include "sac_reader.h"
#include "tracking_fixture.h"
#include "unit_registry.h"

using namespace pk;

namespace {

namespace fs = std::filesystem;

// Heading of a statistics table in the QC files. The tests count it or search for it to tell how
// often, and where, such a table was begun.
const std::string kColumns =
    "\r\n                        Min          Max        Range         Mean       St Dev";

// Adds packet builders to the tracking fixture, which supplies convert, out_text, out_ and
// result_. The builders return packets by value, so a test can alter the stream, sequence number
// or format before passing them on.
class ConversionLoopTest : public trk::TrackingTest {
protected:
    // The defaults, unit 0x1234 and event 1, are the reason why most tests look for files named
    // ID1234 and messages with E:0001.
    static pb::Header header(const char* type, uint16_t unit = 0x1234, int event = 1) {
        pb::Header h;
        h.type = type;
        h.unit = unit;
        h.event = event;
        return h;
    }
    static pb::Packet packet(const char* type, uint16_t unit = 0x1234, int event = 1) {
        return pb::make_packet(type, header(type, unit, event));
    }
    // The rate text supplies two columns of the verbose console line: "100 CON " shows up there as
    // trigger CON and rate 100.0000.
    static pb::Packet eh(uint16_t unit = 0x1234, int event = 1) {
        return packet("EH", unit, event).text(eh::RATE, "100 CON ").text(eh::FIRST_TIME, "2005001000000000");
    }
    // With flags left at 0 this is a trailer of bank 0, the kind that ends an event; FLAG_BANK1
    // makes one that does not.
    static pb::Packet et(uint16_t unit = 0x1234, int event = 1, uint8_t flags = 0) {
        return packet("ET", unit, event).text(eh::RATE, "100 CON ").flags(flags);
    }
    // Sample i has the value i - channel, so channels differ: channel 0 with 10 samples runs from
    // 0 to 9, channel 1 with 7 from -1 to 5. Channels count from 0 here, while the console shows
    // them from 1. The argument second moves the packet later within the same minute.
    static pb::Packet dt(int channel, int n, int seq, uint16_t unit = 0x1234, int event = 1, int second = 0) {
        pb::Header h = header("DT", unit, event);
        h.channel = channel;
        h.seq = seq;
        h.time = {1, 0, 0, second, 0};
        std::vector<int32_t> s(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = i - channel;
        return pb::make_dt_int16(h, s);
    }

    std::vector<sacread::SacFile> sac_files() const {
        // Keeps the order of find_all. Tests take files[0] and files[1] as the first and second
        // channel, so that order matters to them.
        std::vector<sacread::SacFile> files;
        for (const auto& p : sacread::find_all(out_)) files.push_back(sacread::read(p));
        return files;
    }
};

TEST_F(ConversionLoopTest, PacketsOfNoKnownTypeAreOnlyCounted) {
    // Type codes are matched in case, so "dt" is as unknown as "XY" or two blanks.
    const std::string console = convert({packet("XY"), packet("dt"), packet("  ")});
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(console, "\r\n\nMeg:     0");
    EXPECT_EQ(Blk_cnt, 3u);
    // No unit may be set up for such packets, and so no unit log either; the main log exists but
    // stays empty.
    EXPECT_EQ(Unit_current(), nullptr);
    EXPECT_EQ(trk::listing(out_), std::vector<std::string>{"input.pkl"});
    EXPECT_EQ(out_text("input.pkl"), "");
}

struct MegCase {
    const char* name;
    bool unknown_first;  // a packet of no known type at block 0
    int known;           // packets of known types after it
    const char* console;
};

class MegCounterTest : public ConversionLoopTest, public testing::WithParamInterface<MegCase> {};

// The opening text already shows 0, then the counter is printed at blocks 0, 1024, 2048 and so on,
// but only if the packet there is of a known type. 3000 known packets fill blocks 0 to 2999 and
// print 0, 1 and 2. With an unknown packet at block 0, the 1024 known ones fill blocks 1 to 1024,
// so only 1 is printed.
TEST_P(MegCounterTest, CounterShowsWholeMegabytesBeforeEachThousand24thPacket) {
    // Spares the test thousands of head lines in the logs, which have no bearing on the console
    // text.
    Log_on = 0;
    std::vector<pb::Packet> pkts;
    if (GetParam().unknown_first) pkts.push_back(packet("ZZ"));
    pkts.insert(pkts.end(), static_cast<size_t>(GetParam().known), packet("FD"));
    EXPECT_EQ(convert(pkts), GetParam().console);
}

INSTANTIATE_TEST_SUITE_P(Cases, MegCounterTest,
                         testing::Values(MegCase{"ThreeThousand", false, 3000,
                                                 "\r\n\nMeg:     0\rMeg:     0\rMeg:     1\rMeg:     2"},
                                         MegCase{"UnknownPacketNeverPrints", true, 1024,
                                                 "\r\n\nMeg:     0\rMeg:     1"}),
                         [](const testing::TestParamInfo<MegCase>& i) { return i.param.name; });

TEST_F(ConversionLoopTest, VerboseConsoleHasOneLinePerPacketOfAKnownType) {
    Verbose = 1;
    pb::Packet head = eh();
    head.stream(2);
    pb::Packet d1 = dt(0, 10, 1);
    d1.stream(2);
    pb::Packet d2 = dt(9, 10, 2);
    d2.stream(2);
    pb::Packet tail = et();
    tail.stream(2).seq(3);
    // XY is the fifth packet. It prints no line but still uses up a number, so the expected lines
    // go from 0000004 to 0000006 and the last one is 0000015.
    const std::string console =
        convert({head, d1, d2, pb::make_sh(header("SH"), "state of health\r\n"), packet("XY"), packet("SC"),
                 packet("DS"), packet("CD"), packet("OM"), packet("AD"), packet("DR"),
                 packet("NH", 0x1234, 7), packet("NT", 0x1234, 7), packet("FD"), tail});
    EXPECT_EQ(result_, 0);
    // Stream 2 appears as 03 and channels 0 and 9 as 01 and 10, since both are shown counted from
    // 1. NH and NT carry event 7, which must not be confused with event 1 of the data.
    const std::string expected =
        "\r\n\n  Block     Type      Unit      Event     Stream    Channel   Trg   Rate"
        "\r\n\n      0       -          -          -          -          -     -      -"
        "\r0000001       EH      1234       0001          03         -    CON  100.0000"
        "\r0000002       DT      1234       0001         03         01   "
        "\r0000003       DT      1234       0001         03         10   "
        "\r0000004       SH      1234          -          -          -   "
        "\r0000006       SC         -          -          -          -   "
        "\r0000007       DS         -          -          -          -   "
        "\r0000008       CD         -          -          -          -   "
        "\r0000009       OM         -          -          -          -   "
        "\r0000010       AD         -          -          -          -   "
        "\r0000011       DR         -          -          -          -   "
        "\r0000012       NH      1234       0007          -          -    "
        "\r0000013       NT      1234       0007          -          -    "
        "\r0000014       FD         -          -          -          -   "
        "\r0000015       ET      1234       0001          03         -    CON  100.0000";
    EXPECT_EQ(console, expected);
    EXPECT_EQ(Blk_cnt, 15u);
}

TEST_F(ConversionLoopTest, EveryKnownPacketGetsHeadLinesInTheMainAndUnitLogs) {
    convert({eh(), dt(0, 10, 1), packet("XY"), packet("SC"), et()});
    const std::string main_log = out_text("input.pkl");
    // Five packets go in, but the one of type XY gets no head line, which leaves four.
    EXPECT_EQ(trk::count_of(main_log, " U:1234 "), 4u);
    EXPECT_EQ(main_log.rfind("EH", 0), 0u);
    // The unit log lists DT packets only with Log_dt.
    const std::string unit_log = out_text("ID1234.pkl");
    // EH, SC and ET remain once the data packet is left out.
    EXPECT_EQ(trk::count_of(unit_log, " U:1234 "), 3u);
    EXPECT_EQ(unit_log.find("\r\nDT"), std::string::npos);
}

TEST_F(ConversionLoopTest, DataHeadLinesInTheUnitLogWithLogDt) {
    Log_dt = 1;
    convert({eh(), dt(0, 10, 1), dt(1, 10, 2), et()});
    // The same kind of recording with Log_dt set: both data packets now count, with EH and ET
    // making four.
    EXPECT_EQ(trk::count_of(out_text("ID1234.pkl"), " U:1234 "), 4u);
}

TEST_F(ConversionLoopTest, OnlyATrailerOfBank0EndsTheEvent) {
    Qcc_on = 1;
    // Starts one second after the first data packet and arrives behind the bank 1 trailer. If that
    // trailer ended the event, these samples would land in a second file.
    pb::Packet late = dt(0, 10, 4, 0x1234, 1, 1);
    convert({eh(), dt(0, 10, 2), et(0x1234, 1, FLAG_BANK1).seq(3), late, et().seq(5)});
    // One event: one file holding the samples of both data packets.
    const auto files = sac_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].finished());
    EXPECT_EQ(files[0].npts(), 20);
    const std::string qcc = out_text("ID1234.qcc");
    // A single table heading shows that the event was finished just once.
    EXPECT_EQ(trk::count_of(qcc, kColumns), 1u);
    // The bank 0 trailer ended the event in the normal way, so the end of the input found nothing
    // left open.
    EXPECT_EQ(qcc.find("No ET block"), std::string::npos);
}

TEST_F(ConversionLoopTest, TrailerOfAnUnknownEventOpensAndEndsIt) {
    Qcc_on = 1;
    // No header or data packet comes before it, so the trailer has to open event 9 itself before
    // it can end it.
    convert({et(0x1234, 9)});
    EXPECT_TRUE(sac_files().empty());
    const std::string qcc = out_text("ID1234.qcc");
    // The table of an event without data has a row with dashes in place of a channel number.
    EXPECT_NE(qcc.find(kColumns + "\r\n   Channel ---"), std::string::npos) << qcc;
    EXPECT_EQ(Unit_current()->evt, nullptr);
}

TEST_F(ConversionLoopTest, DataPacketOfUnknownFormatCreatesTheChannelWithoutSamples) {
    pb::Packet odd = dt(0, 10, 1);
    // Changes only the format byte; the header still names a valid channel, which is enough for
    // its file to be created.
    odd.format(0x05);
    convert({odd, dt(1, 10, 2)});
    const auto files = sac_files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].finished());
    // The file must be completed properly although no sample was added to it.
    EXPECT_EQ(files[0].npts(), 0);
    EXPECT_EQ(files[1].npts(), 10);
}

TEST_F(ConversionLoopTest, EventsStillOpenAtTheEndAreFinished) {
    Qcc_on = 1;
    // Leaves out the trailer, so only the end of the input can finish the event and its two
    // channels.
    const std::string console = convert({eh(), dt(0, 10, 1), dt(1, 7, 2)});
    EXPECT_NE(console.find("\nNo ET block for U:1234 E:0001"), std::string::npos) << console;
    const auto files = sac_files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].finished());
    EXPECT_EQ(files[0].npts(), 10);
    EXPECT_TRUE(files[1].finished());
    EXPECT_EQ(files[1].npts(), 7);
    EXPECT_NE(out_text("ID1234.qcc").find("No ET block for U:1234 E:0001\r\n"), std::string::npos);
    // The unit can still be reached after the conversion, but its event must be gone, its log
    // closed and the count of open files back at zero.
    UNIT_T* u = Unit_current();
    EXPECT_EQ(u->evt, nullptr);
    EXPECT_EQ(u->log_fp, nullptr);
    EXPECT_EQ(N_opn_fls, 0);
}

TEST_F(ConversionLoopTest, WithoutLoggingNoLogFileIsWritten) {
    Log_on = 0;
    convert({eh(), dt(0, 10, 1), packet("SC"), et()});
    // Looks at the whole output folder, so neither the main log nor a unit log can slip through.
    for (const std::string& name : trk::listing(out_)) EXPECT_EQ(fs::path(name).extension(), ".sac");
    EXPECT_EQ(sac_files().size(), 1u);
}

TEST_F(ConversionLoopTest, AlternatingUnitsKeepEveryPacketInItsLogInOrder) {
    pb::Packet a1 = packet("SC", 0xA);
    pb::Packet b1 = packet("SC", 0xB);
    pb::Packet a2 = packet("DS", 0xA);
    pb::Packet b2 = packet("DS", 0xB);
    // The units take turns, so each unit log is set aside and taken up again between its two
    // packets.
    convert({a1, b1, a2, b2});
    // The main log: one head line per packet, in input order.
    std::vector<std::string> lines;
    const std::string main_log = out_text("input.pkl");
    // Walks through the text one "\r\n" at a time and moves on by the two characters of the line
    // end; text after the last line end is not looked at.
    for (size_t pos = 0, end; (end = main_log.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string line = main_log.substr(pos, end - pos);
        const size_t u = line.find(" U:");
        // Keeps the two letters of the type and the seven characters from " U:", which gives for
        // instance "SC U:000A". A line without a unit is marked "?" and so fails the comparison.
        lines.push_back(line.substr(0, 2) + (u == std::string::npos ? "?" : line.substr(u, 7)));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"SC U:000A", "SC U:000B", "DS U:000A", "DS U:000B"}));
    for (const char* unit : {"ID000A.pkl", "ID000B.pkl"}) {
        const std::string log = out_text(unit);
        // A second header would mean that the log was begun anew, not continued, when its unit
        // came back.
        EXPECT_EQ(trk::count_of(log, "PK_SAC - Version"), 1u) << unit;
        const size_t sc = log.find("\r\nSC ");
        const size_t ds = log.find("\r\nDS ");
        EXPECT_NE(sc, std::string::npos) << unit;
        EXPECT_LT(sc, ds) << unit;
    }
}

TEST_F(ConversionLoopTest, MissingTrailerBlocksReachTheQcFilesOfEveryUnit) {
    Qcc_on = 1;
    // The input ends with events open in two units, so finishing only the current unit would miss
    // the first one.
    const std::string console = convert({eh(0xA), dt(0, 10, 1, 0xA), eh(0xB), dt(0, 5, 1, 0xB)});
    EXPECT_NE(console.find("\nNo ET block for U:000A E:0001"), std::string::npos);
    EXPECT_NE(console.find("\nNo ET block for U:000B E:0001"), std::string::npos);
    for (const char* unit : {"A", "B"}) {
        const std::string qcc = out_text(std::string("ID000") + unit + ".qcc");
        EXPECT_EQ(trk::count_of(qcc, "PK_SAC - Version"), 1u);
        // The order matters: the notice has to stand directly before the statistics table of the
        // event that it concerns.
        EXPECT_NE(qcc.find(std::string("No ET block for U:000") + unit + " E:0001\r\n" + kColumns),
                  std::string::npos)
            << qcc;
    }
    const auto files = sac_files();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) EXPECT_TRUE(f.finished());
}

TEST_F(ConversionLoopTest, NhPacketOpensASectionOfTheMainQcFile) {
    Qcc_on = 1;
    convert({packet("NH", 0x1234, 7)});
    const std::string qcc = out_text("input.qcc");
    // Calling rfind with position 0 tests the beginning of the text: the section must open with an
    // empty line and the head line of the NH packet.
    EXPECT_EQ(qcc.rfind("\r\n\r\nNH ", 0), 0u) << qcc;
    EXPECT_NE(qcc.find(" E:0007 "), std::string::npos);
    // Needed before the substr below, whose start would wrap round if the text were shorter than
    // the heading.
    ASSERT_GT(qcc.size(), kColumns.size());
    EXPECT_EQ(qcc.substr(qcc.size() - kColumns.size()), kColumns);
}

}  // namespace

// The packet-type table and the loop's dispatch agree: a packet of each type
// of the table is named by its row and, alone in a recording, leaves in its
// unit's log the file header, its head line (none for data packets without
// -D) and exactly the listing of its row.
TEST_F(ConversionLoopTest, EveryTypeOfTheTableIsNamedAndListedByItsRow) {
    // Ties the number of rows to the value of PT_FD, so a type added after it fails here until
    // this check is changed too.
    ASSERT_EQ(Packet_types().size(), size_t{PT_FD});
    for (const PACKET_TYPE_T& row : Packet_types()) {
        // Adds the type code to each failure message, since all rows run through the same lines.
        SCOPED_TRACE(row.code);
        const pb::Packet p = packet(row.code);
        EXPECT_EQ(code_set(p.data()), row.type);
        // Compares addresses, not contents: the lookup has to return the row in the table itself
        // and not a copy of it.
        EXPECT_EQ(&Packet_type(row.type), &row);

        // Runs the fixture's own steps by hand, so that each row starts from the same state as a
        // separate test. The order leaves the calls paired, because the framework has already run
        // SetUp and will run TearDown after the last row.
        TearDown();
        SetUp();
        // The rows all use unit 1234 and so the same log name; an older log would mix its text
        // with that of this row. Removing a file that does not exist is no error for fs::remove.
        fs::remove(out_ / "ID1234.pkl");
        Log_on = 1;
        convert({p});
        EXPECT_EQ(result_, 0);
        Blk_cnt = 0;  // the head line shows the packet's block number
        // The expected text is put together in the order in which the log is written: file header,
        // head line, listing. The parts come from the program's own writers, so this checks which
        // of them the loop calls and in what order, not their wording.
        std::string want = golden::written(Log_fhdr);
        if (row.type != PT_DT)
            want += golden::written([&](FILE* fp) { log_head(fp, p.data(), row.type, 0); });
        // A row without a listing function adds nothing, so for such a type the log must end after
        // the head line.
        if (row.listing != nullptr) want += golden::written([&](FILE* fp) { row.listing(fp, p.data()); });
        EXPECT_EQ(out_text("ID1234.pkl"), want);
    }
}
