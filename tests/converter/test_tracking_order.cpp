// Conversion loop with units, events and channels together: the order of the
// writes of one packet in the unit log, the continuity marker across the two
// logs, the order of the missing-trailer blocks at the end of the input, the
// console lines of trailers, and the samples of many interleaved channels,
// events and units reaching their own files intact while files are closed
// and reopened.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "conversion_loop.h"
#include "packet_layout.h"
#include "records.h"
#include "sac_reader.h"
#include "tracking_fixture.h"
#include "unit_registry.h"

using namespace pk;

namespace {

namespace fs = std::filesystem;

class OrderTrackingTest : public trk::TrackingTest {
protected:
    void TearDown() override {
        if (result_ != -1) {
            EXPECT_EQ(result_, 0) << "the conversion loop ends with 0";
        }
        trk::TrackingTest::TearDown();
    }

    static pb::Header header(const char* type, uint16_t unit, int event, int seq) {
        pb::Header h;
        h.type = type;
        h.unit = unit;
        h.event = event;
        h.seq = seq;
        return h;
    }
    static pb::Packet eh(uint16_t unit, int event, int seq, uint8_t flags = 0) {
        return pb::make_packet("EH", header("EH", unit, event, seq))
            .flags(flags)
            .text(eh::RATE, "100 CON ")
            .text(eh::FIRST_TIME, "2005001000000000");
    }
    static pb::Packet et(uint16_t unit, int event, int seq, uint8_t flags = 0) {
        return pb::make_packet("ET", header("ET", unit, event, seq)).flags(flags).text(eh::RATE, "100 TRG ");
    }
    // A 16-bit data packet of n samples starting at the given millisecond of
    // day 1, hour 0.
    static pb::Packet dt(uint16_t unit, int event, int seq, int channel, long long ms,
                         const std::vector<int32_t>& samples) {
        pb::Header h = header("DT", unit, event, seq);
        h.channel = channel;
        h.time = {1, 0, static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000)};
        return pb::make_dt_int16(h, samples);
    }

    // The lines of a log, CR LF removed; lines of the sequence message (LF
    // only) stay inside the line they interrupt.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        size_t pos = 0;
        for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            lines.push_back(text.substr(pos, end - pos));
        lines.push_back(text.substr(pos));
        return lines;
    }
};

const std::string kSeqMsg5 = "\nBlock sequence # 9 is out of sequence in Event #5\n\n";

// EH, ET and other types get their unit-log head line before the event
// lookup (so the sequence message follows it); a DT head line (-D) is written
// after the lookup (so the message comes before it).
TEST_F(OrderTrackingTest, SequenceMessageFollowsTheHeadLineOfHeadersAndPrecedesThatOfData) {
    Log_dt = 1;
    convert({dt(0x1234, 5, 1, 0, 0, {1, 2}), eh(0x1234, 5, 9), dt(0x1234, 5, 11, 0, 20, {3})});
    const std::string log = out_text("ID1234.pkl");
    const size_t eh_head = log.find("\r\nEH ");
    const size_t msg1 = log.find(kSeqMsg5);
    const size_t listing = log.find("   Station Name");
    ASSERT_NE(eh_head, std::string::npos) << log;
    ASSERT_NE(msg1, std::string::npos) << log;
    EXPECT_LT(eh_head, msg1);
    EXPECT_LT(msg1, listing);
    // The data packet: message with 11 first, then its head line.
    const std::string msg2 = "\nBlock sequence # 11 is out of sequence in Event #5\n\n";
    const size_t msg2_at = log.find(msg2);
    ASSERT_NE(msg2_at, std::string::npos) << log;
    EXPECT_EQ(log.substr(msg2_at + msg2.size(), 3), "DT ") << log;
}

// The gap of a data packet is marked once: on the main-log head line of the
// following packet, which is written before that packet's unit-log line.
TEST_F(OrderTrackingTest, GapMarkerAppearsOnceOnTheNextMainLogLine) {
    convert({eh(0x1234, 5, 1), dt(0x1234, 5, 2, 0, 0, std::vector<int32_t>(100, 1)),
             dt(0x1234, 5, 3, 0, 1010, {1}), pb::make_packet("SC", header("SC", 0x1234, 0, 4)),
             pb::make_packet("SC", header("SC", 0x1234, 0, 5))});
    const std::vector<std::string> main_lines = lines_of(out_text("input.pkl"));
    // Header, then one line per packet.
    std::vector<std::string> marks;
    for (const std::string& l : main_lines)
        if (l.size() > 3 && l.find(" U:1234") != std::string::npos) marks.push_back(l.substr(0, 3));
    EXPECT_EQ(marks, (std::vector<std::string>{"EH ", "DT ", "DT ", "SC+", "SC "}));
    const std::string unit_log = out_text("ID1234.pkl");
    EXPECT_EQ(unit_log.find("\r\nSC+"), std::string::npos);
    EXPECT_NE(unit_log.find("\r\nSC 05:001"), std::string::npos) << unit_log;
}

// End of input: the units from the current one along the ring, the events of
// each from its current one along the ring.
TEST_F(OrderTrackingTest, MissingTrailerBlocksFollowTheRingsFromTheCurrentRecords) {
    Qcc_on = 1;
    const std::string console = convert({
        dt(0xA, 1, 1, 0, 0, {1}),  // unit A, event 1
        dt(0xA, 2, 1, 0, 0, {2}),  // unit A, event 2 after 1: A's current
        dt(0xB, 3, 1, 0, 0, {3}),  // unit B after A
        dt(0xC, 4, 1, 0, 0, {4}),  // unit C after B: ring A, B, C
        dt(0xB, 6, 1, 0, 0, {5}),  // back to B: B current, events 3, 6
        dt(0xB, 7, 1, 0, 0, {6}),  // event 7 after 6: ring 3, 6, 7
        dt(0xB, 3, 2, 1, 0, {7}),  // B's current event 3
    });
    std::vector<std::string> order;
    for (size_t pos = 0; (pos = console.find("\nNo ET block for ", pos)) != std::string::npos; ++pos)
        order.push_back(console.substr(pos + 17, 13));
    EXPECT_EQ(order, (std::vector<std::string>{"U:000B E:0003", "U:000B E:0006", "U:000B E:0007",
                                               "U:000C E:0004", "U:000A E:0002", "U:000A E:0001"}));
    // Each block in the unit's own QC file, after one file header.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"ID000A.qcc", {"E:0002", "E:0001"}},
        {"ID000B.qcc", {"E:0003", "E:0006", "E:0007"}},
        {"ID000C.qcc", {"E:0004"}}};
    for (const auto& [file, events] : expected) {
        const std::string qcc = out_text(file);
        EXPECT_EQ(trk::count_of(qcc, "PK_SAC - Version"), 1u) << file;
        size_t last = 0;
        for (const std::string& e : events) {
            const size_t at = qcc.find("No ET block for U:000" + file.substr(5, 1) + " " + e + "\r\n");
            ASSERT_NE(at, std::string::npos) << file << " " << e << "\n" << qcc;
            EXPECT_GT(at, last) << file << " " << e;
            last = at;
        }
    }
    for (const auto& p : sacread::find_all(out_)) EXPECT_TRUE(sacread::read(p).finished()) << p;
}

// Trailers show the trigger type and rate they bring; a bank-1 trailer keeps
// the event open and the bank-0 one that follows ends it.
TEST_F(OrderTrackingTest, TrailerConsoleLinesShowTheirOwnHeaderFields) {
    Verbose = 1;
    const std::string console =
        convert({eh(0x1234, 5, 1), et(0x1234, 5, 2, FLAG_BANK1), et(0x1234, 5, 3), et(0x1234, 5, 4)});
    const std::string heading =
        "\r\n\n  Block     Type      Unit      Event     Stream    Channel   Trg   Rate"
        "\r\n\n      0       -          -          -          -          -     -      -";
    EXPECT_EQ(console, heading +
                           "\r0000001       EH      1234       0005          01         -    CON  100.0000"
                           "\r0000002       ET      1234       0005          01         -    TRG  100.0000"
                           "\r0000003       ET      1234       0005          01         -    TRG  100.0000"
                           "\r0000004       ET      1234       0005          01         -    TRG  100.0000");
    // The third trailer found the event removed and made (and ended) a new
    // one: no sequence break is reported for it.
    EXPECT_EQ(out_text("ID1234.pkl").find("out of sequence"), std::string::npos);
    EXPECT_EQ(Unit_current()->evt, nullptr);
}

// Many channels of several events of several units, interleaved: with more
// than 33 files of one event and with units and events taking turns, files
// are closed and reopened all the time; every channel still ends in one
// finished file holding exactly its samples in order.
struct InterleaveCase {
    const char* name;
    int log_on;
    int qcc_on;
};

class InterleaveTest : public OrderTrackingTest, public testing::WithParamInterface<InterleaveCase> {};

TEST_P(InterleaveTest, EveryChannelKeepsExactlyItsSamples) {
    Log_on = static_cast<uint16_t>(GetParam().log_on);
    Qcc_on = static_cast<uint16_t>(GetParam().qcc_on);
    Verbose = 0;
    constexpr int kChannels = 40;
    constexpr int kPackets = 3;
    constexpr int kSamples = 10;
    const uint16_t units[] = {0x0A01, 0x0A02};
    const int events[] = {1, 2};
    using Key = std::tuple<uint16_t, int, int>;  // unit, event, channel
    std::map<Key, int> next_packet;
    std::map<Key, std::vector<float>> expected;
    std::map<std::pair<uint16_t, int>, int> seq;
    std::vector<Key> pending;
    for (uint16_t u : units)
        for (int e : events)
            for (int c = 0; c < kChannels; ++c) pending.emplace_back(u, e, c);

    std::mt19937 rng(20240517);
    std::vector<pb::Packet> pkts;
    while (!pending.empty()) {
        std::uniform_int_distribution<size_t> pick(0, pending.size() - 1);
        const size_t i = pick(rng);
        const auto [u, e, c] = pending[i];
        const int k = next_packet[pending[i]]++;
        std::vector<int32_t> s;
        for (int j = 0; j < kSamples; ++j) {
            const int32_t v = (u & 0xF) * 10000 + e * 1000 + c * 20 + k * kSamples + j - 5000;
            s.push_back(v);
            expected[pending[i]].push_back(static_cast<float>(v));
        }
        // Events start 30 s apart so that their file names differ.
        pkts.push_back(dt(u, e, ++seq[{u, e}], c, (e - 1) * 30000LL + k * 100LL, s));
        if (k + 1 == kPackets) pending.erase(pending.begin() + static_cast<long>(i));
    }
    // Unit 0A01's event 1 ends with its trailer; the others at the end.
    pkts.push_back(et(0x0A01, 1, seq[{0x0A01, 1}] + 1));
    convert(pkts);

    EXPECT_EQ(N_opn_fls, 0);
    size_t files = 0;
    for (const auto& [key, samples] : expected) {
        const auto [u, e, c] = key;
        // First sample at 00:00:00 (event 1) or 00:00:30 (event 2) of 2005-001.
        char file[64];
        std::snprintf(file, sizeof file, "20050010000%02d000_%05X_1_%X.sac", (e - 1) * 30,
                      static_cast<unsigned>(u), static_cast<unsigned>(c + 1));
        const sacread::SacFile sac = sacread::read(out_ / file);
        ASSERT_TRUE(sac.ok) << file;
        EXPECT_TRUE(sac.finished()) << file;
        EXPECT_EQ(sac.samples, samples) << file;
        ++files;
    }
    EXPECT_EQ(sacread::find_all(out_).size(), files);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterleaveTest,
                         testing::Values(InterleaveCase{"LogAndQc", 1, 1}, InterleaveCase{"NoLogQc", 0, 1},
                                         InterleaveCase{"Neither", 0, 0}),
                         [](const testing::TestParamInfo<InterleaveCase>& i) { return i.param.name; });

}  // namespace
