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
#include "packet_layout.h"

using namespace pk;

namespace {

using Listing = void (*)(FILE*, const uint8_t*);

// Everything the listing writes for the packet.
std::string listing_of(Listing fn, const uint8_t* pkt) {
    // The listing gets a bare pointer without a length, so it has to keep within the PKT_SIZE
    // bytes by itself. The text comes back as written, including the \r\n line ends that the tests
    // compare.
    return golden::written([&](FILE* fp) { fn(fp, pkt); });
}

// The name is relative to the listings folder of the golden texts.
std::string golden_listing(const std::string& name) { return golden::text("listings/" + name); }

// The search resumes one character after the start of each hit, so overlapping hits count too:
// "aa" is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- SC ----------------------------------------------------------------------

pb::Packet sc_fixed() {
    // Fills only the fields ahead of the channel blocks. These stay blank from make_packet, which
    // marks them as not in use until a test calls sc_channel. Fields given a width are padded with
    // blanks, and the listing shows that padding.
    pb::Packet p = pb::make_packet("SC");
    p.text(sc::EXPT_NUMBER, "07").text(sc::EXPT_NAME, "NORTH RIDGE 2005", 24);
    p.text(sc::EXPT_COMMENT, "Aftershock survey", 40).text(sc::STATION_NUMBER, "0012");
    p.text(sc::STATION_NAME, "CERRO AZUL", 24).text(sc::STATION_COMMENT, "Vault on bedrock", 40);
    p.text(sc::DAS_MODEL, "RT130", 12)
        .text(sc::DAS_SERIAL, "9F12", 12)
        .text(sc::EXPT_START, "20051230000000");
    p.text(sc::CLOCK_TYPE, "GPS ").text(sc::CLOCK_SERIAL, "G123456789");
    return p;
}

// at is the byte where the block starts in the packet; the CH_ offsets count from there. The first
// character of number decides whether the block is listed, so a number with a leading blank makes
// a filled block that must be skipped.
void sc_channel(pb::Packet& p, size_t at, const char* number, const char* name) {
    p.text(at + sc::CH_NUMBER, number).text(at + sc::CH_NAME, name, 10);
    p.text(at + sc::CH_AZIMUTH, "0.0", 10).text(at + sc::CH_INCLINATION, "-90.0", 10);
    p.text(at + sc::CH_X, "12.5", 10).text(at + sc::CH_Y, "-3.25", 10).text(at + sc::CH_Z, "1450", 10);
    p.text(at + sc::CH_XY_UNIT, "m   ")
        .text(at + sc::CH_Z_UNIT, "m   ")
        .text(at + sc::CH_PREAMP_GAIN, "x32 ");
    p.text(at + sc::CH_SENSOR_MODEL, "L-4C", 12).text(at + sc::CH_SENSOR_SERIAL, "SN1234", 12);
    p.text(at + sc::CH_COMMENTS, "borehole, 30 m", 40).text(at + sc::CH_BIT_VOLTAGE, "1.589e-6");
}

TEST(ScListing, NoChannelBlocksGivesTheFixedLinesAndOneEmptyLine) {
    pb::Packet p = sc_fixed();
    p.text(sc::CHANNEL_FIRST + sc::CHANNEL_SIZE + 1, "2 HHN");  // block 2 starts with a blank: not listed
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
    // The positions are plain numbers, which ties the test to the packet format rather than to the
    // layout constants. Blocks are 146 bytes apart: 202 is the first, 202 + 146 = 348 the second
    // and 202 + 4 * 146 = 786 the fifth.
    sc_channel(p, 202, "01", "HHZ");
    sc_channel(p, 348, " 2", "HHN");  // first byte blank: skipped
    sc_channel(p, 786, "05", "HHE");  // last block, ends at byte 931
    EXPECT_EQ(listing_of(log_sc, p.data()), golden_listing("sc_channels.txt"));
}

// ---- AD ----------------------------------------------------------------------

TEST(AdListing, BlankChannelsShowAsUnderscores) {
    pb::Packet p = pb::make_packet("AD");
    p.text(ad::CHANNELS - 2, "XX");  // the two bytes before the channels are not listed
    // Only two of the sixteen channel positions are filled; the other fourteen blanks must come
    // out as underscores. Blanks in other fields are printed unchanged.
    p.text(ad::CHANNELS, "12")
        .text(ad::INTERVAL, "0.010000")
        .text(ad::FORMAT, "16")
        .text(ad::RECORD_LEN, "00003600");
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
    p.text(om::POWER_STATE, "ON").text(om::RECORDING_MODE, "CT").text(om::PRIMARY_DISK, "1234");
    p.text(om::AUTODUMP_ON_ET, "YN").text(om::AUTODUMP_THRESHOLD, "80").text(om::SCSI_POWERDOWN, "0030");
    p.text(om::SCSI_WRAP, "NY").text(om::SCSI_POWER, "OT");
    // Uses the first and the last wake-up entry, so that a listing which stops early or steps by a
    // wrong size differs from the golden text. Entries in between keep a blank first byte.
    const size_t first = om::WAKE_FIRST, second = first + om::WAKE_SIZE;
    const size_t last = om::WAKE_FIRST + om::WAKE_SIZE * (om::WAKE_ENTRIES - 1);
    p.text(first + om::WAKE_SEQUENCE, "01").text(first + om::WAKE_START, "123120000000");
    p.text(first + om::WAKE_DURATION, "000600").text(first + om::WAKE_REPEAT, "003600");
    p.text(first + om::WAKE_INTERVALS, "24");
    p.text(second + 1, "2");  // entry 2 starts with a blank: not listed
    p.text(last + om::WAKE_SEQUENCE, "08").text(last + om::WAKE_START, "200000000000");
    p.text(last + om::WAKE_DURATION, "001200").text(last + om::WAKE_REPEAT, "086400");
    p.text(last + om::WAKE_INTERVALS, "07");
    return p;
}

TEST(OmListing, MatchesGolden) {
    // The temporary packet lives until the end of the whole expression, so the pointer from data()
    // is still valid while the listing runs.
    EXPECT_EQ(listing_of(log_om, om_packet().data()), golden_listing("om.txt"));
}

// Only an upper-case Y enables, only an upper-case O keeps the power on.
TEST(OmListing, SwitchLetters) {
    struct Case {
        char byte;
        const char* enabled;
        const char* power;
    };
    // The letters cover both rules at once: Y matters only to the Enabled/Disabled switches and O
    // only to the two power switches. Y therefore gives "Toggle" for power, and O gives "Disabled"
    // for the others.
    for (const Case& c : {Case{'Y', "Enabled", "Toggle"}, Case{'y', "Disabled", "Toggle"},
                          Case{'N', "Disabled", "Toggle"}, Case{'O', "Disabled", "Always On"},
                          Case{'o', "Disabled", "Toggle"}, Case{'\0', "Disabled", "Toggle"}}) {
        pb::Packet p = om_packet();
        // All six switches get the same byte. Four of them are reported as enabled or disabled,
        // the last two as power settings.
        for (size_t at : {om::AUTODUMP_ON_ET, om::AUTODUMP_SERIAL, om::SCSI_WRAP, om::SCSI_DIRECTORY,
                          om::SCSI_POWER, om::SCSI_TERMINATOR})
            p.u8(at, uint8_t(c.byte));
        const std::string out = listing_of(log_om, p.data());
        // The line end is part of the text searched for, so the word must be the whole value and
        // not just its beginning.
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

constexpr size_t ds_block(size_t k) { return ds::STREAM_FIRST + ds::STREAM_SIZE * k; }
// Start bytes of the stream blocks, counted from 0: DS_BLOCK[1] is the second block and
// DS_BLOCK[4] the fifth, which reaches the end of the packet.
constexpr size_t DS_BLOCK[] = {ds_block(0), ds_block(1), ds_block(2), ds_block(3), ds_block(4)};
// Stops the build if the number of streams changes without this table, since the loops over it
// would then leave blocks untested.
static_assert(std::size(DS_BLOCK) == ds::STREAMS);

// Fills the part that all trigger types share; b is the start byte of the block. The parameters
// are left to the caller because their layout depends on the type.
void ds_stream(pb::Packet& p, size_t b, const char* number, const char* type) {
    p.text(b + ds::NUMBER, number).text(b + ds::NAME, std::string("STREAM ") + number, 24);
    p.text(b + ds::CHANNELS, "1 3", 16).text(b + ds::RATE, "100 ").text(b + ds::FORMAT, "C0");
    // The text directly behind the two-byte format must not appear in the listing; it would show
    // up if the field were read too wide. The trigger type is stored exactly as given, with its
    // blanks and case.
    p.text(b + ds::FORMAT + 2, "not listed").text(b + ds::TRIGGER_TYPE, type);
}

// The lines expected for a block made by ds_stream. The 15 blanks fill the name to 24 characters
// after "STREAM 02", which has 9, so number must have two characters. The type is printed as
// stored, even when it matches no known trigger.
std::string ds_stream_lines(const char* number, const char* type) {
    return std::string("     Data Stream No               : ") + number + "\r\n" +
           "     Data Stream Name             : STREAM " + number + std::string(15, ' ') + "\r\n" +
           "     Channels Included            : 1_3_____________\r\n" +
           "     Sample Rate                  : 100 \r\n" + "     Data Format                  : C0\r\n" +
           "     Trigger Type                 : " + type + "\r\n";
}

// Four streams: EVT, TIM behind a blank in lower case, a mixed-case type
// that matches nothing, TML with its eleven start times; the fifth block is
// not in use.
TEST(DsListing, StreamsMatchGolden) {
    pb::Packet p = pb::make_packet("DS");
    ds_stream(p, DS_BLOCK[0], "01", "EVT ");
    size_t t = DS_BLOCK[0] + ds::TRIGGER_PARAMS;
    p.text(t + ds::EVT_CHANNELS, "1 3").text(t + ds::EVT_MIN_CHANNELS, "02");
    p.text(t + ds::EVT_WINDOW, "10.00000").text(t + ds::EVT_PRETRIGGER, "5.000000");
    p.text(t + ds::EVT_POSTTRIGGER, "20.00000").text(t + ds::EVT_RECORD_LEN, "60.00000");
    // Eight bytes lie between the record length and the STA length. They are filled with text here
    // so that printing them would break the comparison.
    p.text(t + ds::EVT_RECORD_LEN + 8, "unused").text(t + ds::EVT_STA, "0.500000");
    p.text(t + ds::EVT_LTA, "30.00000").text(t + ds::EVT_MEAN_REMOVAL, "YES");
    p.text(t + ds::EVT_TRIGGER_RATIO, "4.000000").text(t + ds::EVT_DETRIGGER_RATIO, "2.000000");
    p.text(t + ds::EVT_LTA_HOLD, "OFF ");
    ds_stream(p, DS_BLOCK[1], "02", " tim");
    t = DS_BLOCK[1] + ds::TRIGGER_PARAMS;
    p.text(t + ds::TIM_START, "20051231200000").text(t + ds::TIM_REPEAT, "00010000");
    p.text(t + ds::TIM_INTERVALS, "0024").text(t + ds::TIM_RECORD_LEN, "00000600");
    ds_stream(p, DS_BLOCK[2], "03", "Evt ");
    // Parameters are present although "Evt " matches no type, so their absence from the listing is
    // due to the type and not to blank fields.
    p.text(DS_BLOCK[2] + ds::TRIGGER_PARAMS, "1 3");
    ds_stream(p, DS_BLOCK[3], "04", "TML ");
    t = DS_BLOCK[3] + ds::TRIGGER_PARAMS;
    // Each start time gets its own value, so a swapped or repeated one is noticed. 10 + k keeps
    // the number at two digits and the text at 14 characters: k = 0 gives 20051231000000.
    for (size_t k = 0; k < ds::TML_STARTS; ++k)
        p.text(t + ds::TML_START_FIRST + ds::TML_START_SIZE * k,
               "2005123" + std::to_string(10 + k) + "00000");
    p.text(t + ds::TML_RECORD_LEN, "00000300");
    p.text(DS_BLOCK[4] + 1, "5 STREAM FIVE");  // first byte blank: not listed
    EXPECT_EQ(listing_of(log_ds, p.data()), golden_listing("ds_streams.txt"));
}

// Trigger types: one leading blank is skipped; all upper or all lower case.
struct TriggerCase {
    // Four bytes are compared, including the position of the blank: "EVT " and " EVT" both select
    // the event trigger.
    const char* type;
    const char* lines;  // trigger lines for parameters "ABCDEFGHIJKLMNOPQRSTUVWXYZ..."
};

// Each character stands for its own offset, so the expected lines show which bytes a field reads.
// For EVT the record length is ghijklmn, offsets 42-49, and the STA length starts with w at offset
// 58; o to v are skipped. The text ends at offset 61, which is why later EVT fields are blank.
constexpr const char* PARAMS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";

class DsTriggerType : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(DsTriggerType, SelectsItsParameters) {
    pb::Packet p = pb::make_packet("DS");
    // Only the second block is in use. The blank first block must be passed over without ending
    // the listing.
    ds_stream(p, DS_BLOCK[1], "02", GetParam().type);
    p.text(DS_BLOCK[1] + ds::TRIGGER_PARAMS, PARAMS);
    // One empty line closes the stream, also when the type is unknown and lines is empty.
    EXPECT_EQ(listing_of(log_ds, p.data()),
              ds_stream_lines("02", GetParam().type) + GetParam().lines + "\r\n");
}

// The last six cases list no trigger lines. "Evt " and "eVT " mix cases, "  EV" still starts with
// a blank after one is skipped, and "TI M" has its blank inside the name. EXT and RAD share one
// layout.
INSTANTIATE_TEST_SUITE_P(
    Types, DsTriggerType,
    ::testing::Values(TriggerCase{"LEV ",
                                  "      Trigger Level               : ABCDEFGH\r\n"
                                  "      Pretrigger Length           : IJKLMNOP\r\n"
                                  "      Record Length               : QRSTUVWX\r\n"},
                      TriggerCase{"lev ",
                                  "      Trigger Level               : ABCDEFGH\r\n"
                                  "      Pretrigger Length           : IJKLMNOP\r\n"
                                  "      Record Length               : QRSTUVWX\r\n"},
                      TriggerCase{"CON ", "      Record Length               : ABCDEFGH\r\n"},
                      TriggerCase{" con", "      Record Length               : ABCDEFGH\r\n"},
                      TriggerCase{"EXT ",
                                  "      Pretrigger Length           : ABCDEFGH\r\n"
                                  "      Record Length               : IJKLMNOP\r\n"},
                      TriggerCase{"RAD ",
                                  "      Pretrigger Length           : ABCDEFGH\r\n"
                                  "      Record Length               : IJKLMNOP\r\n"},
                      TriggerCase{"rad ",
                                  "      Pretrigger Length           : ABCDEFGH\r\n"
                                  "      Record Length               : IJKLMNOP\r\n"},
                      TriggerCase{"CRS ",
                                  "      Trigger Stream Number       : AB\r\n"
                                  "      Pretrigger Length           : CDEFGHIJ\r\n"
                                  "      Record Length               : KLMNOPQR\r\n"},
                      TriggerCase{" EVT",
                                  "      Trigger Channels            : ABCDEFGHIJKLMNOP\r\n"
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
                      TriggerCase{"tim ",
                                  "      Start Time                  : ABCDEFGHIJKLMN\r\n"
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
    // Exactly 20 characters fit from byte 1004 on; one more would make text() throw.
    p.text(DS_BLOCK[4] + ds::TRIGGER_PARAMS, "ABCDEFGHIJKLMNOPQRST");  // bytes 1004-1023
    EXPECT_EQ(listing_of(log_ds, p.data()),
              ds_stream_lines("05", GetParam().type) + GetParam().lines + "\r\n");
}

// A field that would cross the end is left out whole, not shortened. For EVT the channels and the
// minimum take 16 + 2 bytes, up to 1021; the window would need 1022-1029, so its two available
// bytes S and T are not printed. CRS needs 2 + 8 + 8 = 18 bytes and is listed completely.
INSTANTIATE_TEST_SUITE_P(
    Types, DsFifthBlock,
    ::testing::Values(TriggerCase{"EVT ",
                                  "      Trigger Channels            : ABCDEFGHIJKLMNOP\r\n"
                                  "      Minimum Channels            : QR\r\n"},
                      TriggerCase{"TIM ", "      Start Time                  : ABCDEFGHIJKLMN\r\n"},
                      TriggerCase{"LEV ",
                                  "      Trigger Level               : ABCDEFGH\r\n"
                                  "      Pretrigger Length           : IJKLMNOP\r\n"},
                      TriggerCase{"CON ", "      Record Length               : ABCDEFGH\r\n"},
                      TriggerCase{"EXT ",
                                  "      Pretrigger Length           : ABCDEFGH\r\n"
                                  "      Record Length               : IJKLMNOP\r\n"},
                      TriggerCase{"CRS ",
                                  "      Trigger Stream Number       : AB\r\n"
                                  "      Pretrigger Length           : CDEFGHIJ\r\n"
                                  "      Record Length               : KLMNOPQR\r\n"},
                      TriggerCase{"TML ", "   Start Time 01               : ABCDEFGHIJKLMN\r\n"}));

TEST(DsListing, NoStreamInUseWritesNothing) {
    // Unlike the SC listing, which ends with an empty line even without channels, this one writes
    // no line at all.
    EXPECT_EQ(listing_of(log_ds, pb::make_packet("DS").data()), "");
}

// ---- CD ----------------------------------------------------------------------

struct StepCase {
    // Up to four characters; shorter ones are padded with blanks in the packet.
    const char* step;
    bool step_lines;
};

class CdStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(CdStep, StepLinesFollowOnlyAnOnSwitch) {
    pb::Packet p = pb::make_packet("CD");
    p.text(cd::START, "20051231200000").text(cd::REPEAT, "00010000").text(cd::INTERVALS, "0007");
    // The step fields below are filled for every case, so whether their lines appear depends on
    // the switch alone.
    p.text(cd::INTERVAL_LEN, "00000060").text(cd::STEP, GetParam().step, 4);
    p.text(cd::STEP_PERIOD, "00000010").text(cd::STEP_SIZE, "00000002").text(cd::STEP_AMPLITUDE, "0.500000");
    p.text(cd::STEP_OUTPUT, "DAC1");
    // Four blanks are added and the result is cut to four characters, which repeats the padding in
    // the packet: "ON" becomes "ON  ", "ONCE" stays whole and an empty step becomes four blanks.
    std::string expected = std::string(
                               "     Start Time                   : 20051231200000\r\n"
                               "     Repeat Interval              : 00010000\r\n"
                               "     No of Intervals              : 0007\r\n"
                               "     Length of Intervals          : 00000060\r\n"
                               "     Step                         : ") +
                           (std::string(GetParam().step) + "    ").substr(0, 4) + "\r\n";
    // The step lines are set apart by an empty line of their own, in addition to the one that ends
    // the listing in both cases.
    if (GetParam().step_lines)
        expected +=
            "\r\n"
            "      Step Period                 : 00000010\r\n"
            "      Step Size                   : 00000002\r\n"
            "      Step Amplitude              : 0.500000\r\n"
            "      Step Output                 : DAC1\r\n";
    EXPECT_EQ(listing_of(log_cd, p.data()), expected + "\r\n");
}

// "ONCE" counts as on because only the first two letters decide. Both must have the same case, and
// unlike in the DS trigger types a leading blank is not skipped.
INSTANTIATE_TEST_SUITE_P(Switches, CdStep,
                         ::testing::Values(StepCase{"ON", true}, StepCase{"on", true}, StepCase{"ONCE", true},
                                           StepCase{"OFF", false}, StepCase{"On", false},
                                           StepCase{"oN", false}, StepCase{" ON", false},
                                           StepCase{"", false}));

// ---- Random packets ------------------------------------------------------------

// Random packets: every byte random, mostly-text bytes, and packets shaped
// to reach every block and trigger type.  Each packet sits at the very end of
// its own heap block so that the address sanitizer reports any read past
// byte 1023.
class RandomPackets : public ::testing::Test {
protected:
    // The seed is fixed and gtest builds a new fixture for each test, so every run sees the same
    // packets and a failure can be repeated.
    std::mt19937 rng{20051231};
    // Allocated with exactly PKT_SIZE bytes and left uninitialised, so fill() must run before a
    // listing reads it.
    std::unique_ptr<uint8_t[]> pkt{new uint8_t[PKT_SIZE]};

    uint8_t byte() { return uint8_t(rng() & 0xFF); }
    uint8_t texty() {
        static const char alphabet[] = " 0123456789.:YNOonEVTevt";
        const unsigned r = rng() % 32;
        // The alphabet has 24 characters without its terminating zero, so 24 of 32 draws pick one
        // of them and the other 8 fall back to a fully random byte. Frequent blanks and switch
        // letters reach branches that plain random bytes seldom do.
        return r < sizeof alphabet - 1 ? uint8_t(alphabet[r]) : byte();
    }
    void fill(int round) {
        // Odd rounds give mostly text, even rounds purely random bytes.
        for (size_t i = 0; i < PKT_SIZE; ++i) pkt[i] = round % 2 ? texty() : byte();
    }
    // Checks what must hold for every packet: output, if there is any, ends with a line end, and a
    // second call on the same bytes writes the same text. Whether empty output is acceptable is
    // left to the caller.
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
        // The five types and the two kinds of filling repeat together every 10 rounds, so each
        // type meets both kinds. Every listing is run on each packet, whatever type it carries.
        std::memcpy(pkt.get(), types[round % 5], 2);
        EXPECT_FALSE(check(log_sc).empty());
        // May be empty, namely when all five blocks happen to start with a blank. The other
        // listings have fixed lines and must write something.
        check(log_ds);
        EXPECT_FALSE(check(log_cd).empty());
        EXPECT_FALSE(check(log_om).empty());
        EXPECT_FALSE(check(log_ad).empty());
    }
}

TEST_F(RandomPackets, EveryStreamAndTriggerType) {
    const char* triggers[] = {"EVT ", "evt ", " EVT", "TIM ", " tim", "LEV ", "lev ", "CON ", "con ", "EXT ",
                              "ext ", "RAD ", "rad ", "CRS ", "crs ", "TML ", " tml", "Evt ", "    "};
    for (int round = 0; round < 3000; ++round) {
        fill(round);
        size_t used = 0;
        for (size_t b : DS_BLOCK) {
            // About one block in eight is marked as not in use by a blank first byte; its
            // remaining bytes stay random and must not be listed.
            if (rng() % 8 == 0) {
                pkt[b] = ' ';
                continue;
            }
            ++used;
            // The random filling may have put a blank here, which would hide the block and make
            // the count in used wrong.
            pkt[b] = '0';
            // Copies the four letters without the terminating zero, which would overwrite the byte
            // behind the field.
            std::memcpy(pkt.get() + b + ds::TRIGGER_TYPE, triggers[rng() % std::size(triggers)], 4);
        }
        const std::string out = check(log_ds);
        // Each block in use gives one stream number line, even if its trigger type is unknown or
        // its parameters run past the end of the packet.
        EXPECT_EQ(count_of(out, "     Data Stream No               : "), used);
    }
}

}  // namespace
