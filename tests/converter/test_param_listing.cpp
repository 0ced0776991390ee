// Listings of the parameter packets SC, AD, OM, DS and CD in the unit log.
#include "param_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "golden_text.h"
#include "packet_builder.h"

using namespace pk;

namespace {

using Listing = void (*)(FILE*, const uint8_t*);

// Everything the listing writes for the packet.
std::string listing_of(Listing fn, const uint8_t* pkt) {
    return golden::written([&](FILE* fp) { fn(fp, pkt); });
}

std::string golden_listing(const std::string& name) { return golden::text("listings/" + name); }

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- SC ----------------------------------------------------------------------

pb::Packet sc_fixed() {
    pb::Packet p = pb::make_packet("SC");
    p.text(16, "07").text(18, "NORTH RIDGE 2005", 24).text(42, "Aftershock survey", 40);
    p.text(82, "0012").text(86, "CERRO AZUL", 24).text(110, "Vault on bedrock", 40);
    p.text(150, "RT130", 12).text(162, "9F12", 12).text(174, "20051230000000");
    p.text(188, "GPS ").text(192, "G123456789");
    return p;
}

void sc_channel(pb::Packet& p, size_t at, const char* number, const char* name) {
    p.text(at, number).text(at + 2, name, 10).text(at + 12, "0.0", 10).text(at + 22, "-90.0", 10);
    p.text(at + 32, "12.5", 10).text(at + 42, "-3.25", 10).text(at + 52, "1450", 10);
    p.text(at + 62, "m   ").text(at + 66, "m   ").text(at + 70, "x32 ");
    p.text(at + 74, "L-4C", 12).text(at + 86, "SN1234", 12).text(at + 98, "borehole, 30 m", 40);
    p.text(at + 138, "1.589e-6");
}

TEST(ScListing, NoChannelBlocksGivesTheFixedLinesAndOneEmptyLine) {
    pb::Packet p = sc_fixed();
    p.text(349, "2 HHN");  // block 2 starts with a blank: not listed
    EXPECT_EQ(listing_of(log_sc, p.data()),
              "     Experiment Number            : 07\r\n"
              "     Experiment Name              : NORTH RIDGE 2005        \r\n"
              "     Experiment Comment           : Aftershock survey                       \r\n"
              "     Station Number               : 0012\r\n"
              "     Station Name                 : CERRO AZUL              \r\n"
              "     Station Comment              : Vault on bedrock                        \r\n"
              "     DAS Model                    : RT130       \r\n"
              "     DAS Serial Number            : 9F12        \r\n"
              "     Experiment Start             : 20051230000000\r\n"
              "     Time Clock Type              : GPS \r\n"
              "     Time Clock S/N               : G123456789\r\n"
              "\r\n");
}

TEST(ScListing, ChannelBlocksMatchGolden) {
    pb::Packet p = sc_fixed();
    sc_channel(p, 202, "01", "HHZ");
    sc_channel(p, 348, " 2", "HHN");  // first byte blank: skipped
    sc_channel(p, 786, "05", "HHE");  // last block, ends at byte 931
    EXPECT_EQ(listing_of(log_sc, p.data()), golden_listing("sc_channels.txt"));
}

// ---- AD ----------------------------------------------------------------------

TEST(AdListing, BlankChannelsShowAsUnderscores) {
    pb::Packet p = pb::make_packet("AD");
    p.text(16, "XX").text(18, "12").text(34, "0.010000").text(42, "16").text(44, "00003600");
    EXPECT_EQ(listing_of(log_ad, p.data()),
              "     Channels Included            : 12______________\r\n"
              "     Sample Interval              : 0.010000\r\n"
              "     Data Format                  : 16\r\n"
              "     Record Length                : 00003600\r\n"
              "\r\n");
}

// ---- OM ----------------------------------------------------------------------

pb::Packet om_packet() {
    pb::Packet p = pb::make_packet("OM");
    p.text(16, "ON").text(18, "CT").text(20, "1234").text(24, "YN").text(26, "80");
    p.text(28, "0030").text(32, "NY").text(34, "OT");
    p.text(48, "01").text(50, "123120000000").text(62, "000600").text(68, "003600").text(74, "24");
    p.text(113, "2");  // entry 2 starts with a blank: not listed
    p.text(496, "08").text(498, "200000000000").text(510, "001200").text(516, "086400");
    p.text(522, "07");
    return p;
}

TEST(OmListing, MatchesGolden) {
    EXPECT_EQ(listing_of(log_om, om_packet().data()), golden_listing("om.txt"));
}

// Only an upper-case Y enables, only an upper-case O keeps the power on.
TEST(OmListing, SwitchLetters) {
    struct Case {
        char byte;
        const char* enabled;
        const char* power;
    };
    for (const Case& c : {Case{'Y', "Enabled", "Toggle"}, Case{'y', "Disabled", "Toggle"},
                          Case{'N', "Disabled", "Toggle"}, Case{'O', "Disabled", "Always On"},
                          Case{'o', "Disabled", "Toggle"}, Case{'\0', "Disabled", "Toggle"}}) {
        pb::Packet p = om_packet();
        for (size_t at : {24, 25, 32, 33, 34, 35}) p.u8(at, uint8_t(c.byte));
        const std::string out = listing_of(log_om, p.data());
        const std::string e = std::string(c.enabled) + "\r\n", w = std::string(c.power) + "\r\n";
        EXPECT_NE(out.find("     Auto-dump on ET Block        : " + e), std::string::npos) << c.byte;
        EXPECT_NE(out.find("     Auto-dump in Serial Mode     : " + e), std::string::npos) << c.byte;
        EXPECT_NE(out.find("     SCSI Disk Wrap               : " + e), std::string::npos) << c.byte;
        EXPECT_NE(out.find("     SCSI Directory               : " + e), std::string::npos) << c.byte;
        EXPECT_NE(out.find("     SCSI Device Power            : " + w), std::string::npos) << c.byte;
        EXPECT_NE(out.find("     SCSI Termintor Power         : " + w), std::string::npos) << c.byte;
    }
}

// ---- DS ----------------------------------------------------------------------

constexpr size_t DS_BLOCK[] = {16, 246, 476, 706, 936};

void ds_stream(pb::Packet& p, size_t b, const char* number, const char* type) {
    p.text(b, number).text(b + 2, std::string("STREAM ") + number, 24).text(b + 26, "1 3", 16);
    p.text(b + 42, "100 ").text(b + 46, "C0").text(b + 48, "not listed").text(b + 64, type);
}

std::string ds_stream_lines(const char* number, const char* type) {
    return std::string("     Data Stream No               : ") + number + "\r\n" +
           "     Data Stream Name             : STREAM " + number + std::string(15, ' ') + "\r\n" +
           "     Channels Included            : 1_3_____________\r\n" +
           "     Sample Rate                  : 100 \r\n" +
           "     Data Format                  : C0\r\n" +
           "     Trigger Type                 : " + type + "\r\n";
}

// Four streams: EVT, TIM behind a blank in lower case, a mixed-case type
// that matches nothing, TML with its eleven start times; the fifth block is
// not in use.
TEST(DsListing, StreamsMatchGolden) {
    pb::Packet p = pb::make_packet("DS");
    ds_stream(p, DS_BLOCK[0], "01", "EVT ");
    size_t t = DS_BLOCK[0] + 68;
    p.text(t, "1 3").text(t + 16, "02").text(t + 18, "10.00000").text(t + 26, "5.000000");
    p.text(t + 34, "20.00000").text(t + 42, "60.00000").text(t + 50, "unused").text(t + 58, "0.500000");
    p.text(t + 66, "30.00000").text(t + 74, "YES").text(t + 82, "4.000000").text(t + 90, "2.000000");
    p.text(t + 98, "OFF ");
    ds_stream(p, DS_BLOCK[1], "02", " tim");
    t = DS_BLOCK[1] + 68;
    p.text(t, "20051231200000").text(t + 14, "00010000").text(t + 22, "0024").text(t + 34, "00000600");
    ds_stream(p, DS_BLOCK[2], "03", "Evt ");
    p.text(DS_BLOCK[2] + 68, "1 3");
    ds_stream(p, DS_BLOCK[3], "04", "TML ");
    t = DS_BLOCK[3] + 68;
    for (int k = 0; k < 11; ++k) p.text(t + 14 * size_t(k), "2005123" + std::to_string(10 + k) + "00000");
    p.text(t + 154, "00000300");
    p.text(DS_BLOCK[4] + 1, "5 STREAM FIVE");  // first byte blank: not listed
    EXPECT_EQ(listing_of(log_ds, p.data()), golden_listing("ds_streams.txt"));
}

// Trigger types: one leading blank is skipped; all upper or all lower case.
struct TriggerCase {
    const char* type;
    const char* lines;  // trigger lines for parameters "ABCDEFGHIJKLMNOPQRSTUVWXYZ..."
};

constexpr const char* PARAMS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";

class DsTriggerType : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(DsTriggerType, SelectsItsParameters) {
    pb::Packet p = pb::make_packet("DS");
    ds_stream(p, DS_BLOCK[1], "02", GetParam().type);
    p.text(DS_BLOCK[1] + 68, PARAMS);
    EXPECT_EQ(listing_of(log_ds, p.data()),
              ds_stream_lines("02", GetParam().type) + GetParam().lines + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Types, DsTriggerType,
    ::testing::Values(
        TriggerCase{"LEV ", "      Trigger Level               : ABCDEFGH\r\n"
                            "      Pretrigger Length           : IJKLMNOP\r\n"
                            "      Record Length               : QRSTUVWX\r\n"},
        TriggerCase{"lev ", "      Trigger Level               : ABCDEFGH\r\n"
                            "      Pretrigger Length           : IJKLMNOP\r\n"
                            "      Record Length               : QRSTUVWX\r\n"},
        TriggerCase{"CON ", "      Record Length               : ABCDEFGH\r\n"},
        TriggerCase{" con", "      Record Length               : ABCDEFGH\r\n"},
        TriggerCase{"EXT ", "      Pretrigger Length           : ABCDEFGH\r\n"
                            "      Record Length               : IJKLMNOP\r\n"},
        TriggerCase{"RAD ", "      Pretrigger Length           : ABCDEFGH\r\n"
                            "      Record Length               : IJKLMNOP\r\n"},
        TriggerCase{"rad ", "      Pretrigger Length           : ABCDEFGH\r\n"
                            "      Record Length               : IJKLMNOP\r\n"},
        TriggerCase{"CRS ", "      Trigger Stream Number       : AB\r\n"
                            "      Pretrigger Length           : CDEFGHIJ\r\n"
                            "      Record Length               : KLMNOPQR\r\n"},
        TriggerCase{" EVT", "      Trigger Channels            : ABCDEFGHIJKLMNOP\r\n"
                            "      Minimum Channels            : QR\r\n"
                            "      Trigger Window              : STUVWXYZ\r\n"
                            "      Pretrigger Length           : 01234567\r\n"
                            "      Posttrigger Length          : 89abcdef\r\n"
                            "      Record Length               : ghijklmn\r\n"
                            "      STA Length                  : wxyz    \r\n"
                            "      LTA Length                  :         \r\n"
                            "      Mean Removal                :         \r\n"
                            "      Trigger Ratio               :         \r\n"
                            "      Detrigger Ratio             :         \r\n"
                            "      LTA hold                    :     \r\n"},
        TriggerCase{"tim ", "      Start Time                  : ABCDEFGHIJKLMN\r\n"
                            "      Repeat Interval             : OPQRSTUV\r\n"
                            "      Number of Intervals         : WXYZ\r\n"
                            "      Record Length               : 89abcdef\r\n"},
        TriggerCase{"Evt ", ""}, TriggerCase{"eVT ", ""}, TriggerCase{"  EV", ""},
        TriggerCase{"XYZ ", ""}, TriggerCase{"TI M", ""}, TriggerCase{"    ", ""}));

// The fifth block's trigger parameters start at byte 1004: only those that
// lie whole inside the packet are listed.
class DsFifthBlock : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(DsFifthBlock, ListsOnlyParametersInsideThePacket) {
    pb::Packet p = pb::make_packet("DS");
    ds_stream(p, DS_BLOCK[4], "05", GetParam().type);
    p.text(1004, "ABCDEFGHIJKLMNOPQRST");  // bytes 1004-1023
    EXPECT_EQ(listing_of(log_ds, p.data()),
              ds_stream_lines("05", GetParam().type) + GetParam().lines + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Types, DsFifthBlock,
    ::testing::Values(
        TriggerCase{"EVT ", "      Trigger Channels            : ABCDEFGHIJKLMNOP\r\n"
                            "      Minimum Channels            : QR\r\n"},
        TriggerCase{"TIM ", "      Start Time                  : ABCDEFGHIJKLMN\r\n"},
        TriggerCase{"LEV ", "      Trigger Level               : ABCDEFGH\r\n"
                            "      Pretrigger Length           : IJKLMNOP\r\n"},
        TriggerCase{"CON ", "      Record Length               : ABCDEFGH\r\n"},
        TriggerCase{"EXT ", "      Pretrigger Length           : ABCDEFGH\r\n"
                            "      Record Length               : IJKLMNOP\r\n"},
        TriggerCase{"CRS ", "      Trigger Stream Number       : AB\r\n"
                            "      Pretrigger Length           : CDEFGHIJ\r\n"
                            "      Record Length               : KLMNOPQR\r\n"},
        TriggerCase{"TML ", "   Start Time 01               : ABCDEFGHIJKLMN\r\n"}));

TEST(DsListing, NoStreamInUseWritesNothing) {
    EXPECT_EQ(listing_of(log_ds, pb::make_packet("DS").data()), "");
}

// ---- CD ----------------------------------------------------------------------

struct StepCase {
    const char* step;
    bool step_lines;
};

class CdStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(CdStep, StepLinesFollowOnlyAnOnSwitch) {
    pb::Packet p = pb::make_packet("CD");
    p.text(16, "20051231200000").text(30, "00010000").text(38, "0007").text(42, "00000060");
    p.text(50, GetParam().step, 4).text(54, "00000010").text(62, "00000002").text(70, "0.500000");
    p.text(78, "DAC1");
    std::string expected = std::string("     Start Time                   : 20051231200000\r\n"
                                       "     Repeat Interval              : 00010000\r\n"
                                       "     No of Intervals              : 0007\r\n"
                                       "     Length of Intervals          : 00000060\r\n"
                                       "     Step                         : ") +
                           (std::string(GetParam().step) + "    ").substr(0, 4) + "\r\n";
    if (GetParam().step_lines)
        expected += "\r\n"
                    "      Step Period                 : 00000010\r\n"
                    "      Step Size                   : 00000002\r\n"
                    "      Step Amplitude              : 0.500000\r\n"
                    "      Step Output                 : DAC1\r\n";
    EXPECT_EQ(listing_of(log_cd, p.data()), expected + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Switches, CdStep,
                         ::testing::Values(StepCase{"ON", true}, StepCase{"on", true},
                                           StepCase{"ONCE", true}, StepCase{"OFF", false},
                                           StepCase{"On", false}, StepCase{"oN", false},
                                           StepCase{" ON", false}, StepCase{"", false}));

// ---- Random packets ------------------------------------------------------------

// Random packets: every byte random, mostly-text bytes, and packets shaped
// to reach every block and trigger type.  Each packet sits at the very end of
// its own heap block so that the address sanitizer reports any read past
// byte 1023.
class RandomPackets : public ::testing::Test {
protected:
    std::mt19937 rng{20051231};
    std::unique_ptr<uint8_t[]> pkt{new uint8_t[PKT_SIZE]};

    uint8_t byte() { return uint8_t(rng() & 0xFF); }
    uint8_t texty() {
        static const char alphabet[] = " 0123456789.:YNOonEVTevt";
        const unsigned r = rng() % 32;
        return r < sizeof alphabet - 1 ? uint8_t(alphabet[r]) : byte();
    }
    void fill(int round) {
        for (size_t i = 0; i < PKT_SIZE; ++i) pkt[i] = round % 2 ? texty() : byte();
    }
    std::string check(Listing fn) {
        const std::string out = listing_of(fn, pkt.get());
        if (!out.empty()) {
            EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
        }
        EXPECT_EQ(listing_of(fn, pkt.get()), out);  // no state between calls
        return out;
    }
};

TEST_F(RandomPackets, EveryListingStaysInsideThePacket) {
    const char* types[] = {"SC", "DS", "CD", "OM", "AD"};
    for (int round = 0; round < 3000; ++round) {
        fill(round);
        std::memcpy(pkt.get(), types[round % 5], 2);
        EXPECT_FALSE(check(log_sc).empty());
        check(log_ds);
        EXPECT_FALSE(check(log_cd).empty());
        EXPECT_FALSE(check(log_om).empty());
        EXPECT_FALSE(check(log_ad).empty());
    }
}

TEST_F(RandomPackets, EveryStreamAndTriggerType) {
    const char* triggers[] = {"EVT ", "evt ", " EVT", "TIM ", " tim", "LEV ", "lev ", "CON ",
                              "con ", "EXT ", "ext ", "RAD ", "rad ", "CRS ", "crs ", "TML ",
                              " tml", "Evt ", "    "};
    for (int round = 0; round < 3000; ++round) {
        fill(round);
        size_t used = 0;
        for (size_t b : DS_BLOCK) {
            if (rng() % 8 == 0) {
                pkt[b] = ' ';
                continue;
            }
            ++used;
            pkt[b] = '0';
            std::memcpy(pkt.get() + b + 64, triggers[rng() % std::size(triggers)], 4);
        }
        const std::string out = check(log_ds);
        EXPECT_EQ(count_of(out, "     Data Stream No               : "), used);
    }
}

}  // namespace
