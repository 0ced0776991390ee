// Listings of EH/ET and NH/NT packets in the unit log.
#include "event_listing.h"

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
    return golden::written([&](FILE* fp) { fn(fp, pkt); });
}

std::string golden_listing(const std::string& name) { return golden::text("listings/" + name); }

// One channel of the channel table, as the recorder writes it.
struct Channel {
    size_t c;
    const char* bit_weight;   // 8
    const char* true_weight;  // 8
    char gain, res, fsv;
    const char* seed;  // 4
    char sfsv;
    const char* vpu;  // 6
    char units;
    const char* station_chn;  // 3
};

void put_channel(pb::Packet& p, const Channel& ch) {
    const size_t c = ch.c;
    p.text(eh::CH_BIT_WEIGHT + 8 * c, ch.bit_weight, 8).text(eh::CH_TRUE_WEIGHT + 8 * c, ch.true_weight, 8);
    p.u8(eh::CH_GAIN + c, uint8_t(ch.gain)).u8(eh::CH_RESOLUTION + c, uint8_t(ch.res));
    p.u8(eh::CH_FULL_SCALE + c, uint8_t(ch.fsv)).text(eh::CH_SEED + 4 * c, ch.seed, 4);
    p.u8(eh::CH_SENSOR_FS + c, uint8_t(ch.sfsv)).text(eh::CH_SENSOR_VPU + 6 * c, ch.vpu, 6);
    p.u8(eh::CH_UNITS + c, uint8_t(ch.units)).text(eh::CH_STATION_CHN + 3 * c, ch.station_chn, 3);
}

// An event header of the first layout: a station with a comment and a
// position, three times (the last sample time absent) and five described
// channels, of which channel 3 has a blank bit weight and is not installed.
pb::Packet full_eh(const char* type = "EH") {
    pb::Header h;
    pb::Packet p = pb::make_packet(type, h);
    p.u8(eh::TIME_SOURCE, '2').u8(eh::PLL_DAYS, '3').u8(eh::STATION_EXT, 'A').text(eh::STATION, "KW01");
    p.text(eh::STREAM_NAME, "STREAM ONE", 24).text(eh::RATE, "200 ").text(eh::TRIGGER_TYPE, "EVT ");
    p.text(eh::TRIGGER_TIME, "2005123041530250").text(eh::TRIGGER_FINE, "125");
    p.text(eh::FIRST_TIME, "2005123041529750").text(eh::FIRST_FINE, "000");
    p.text(eh::DETRIGGER_TIME, "2005123041600000").text(eh::DETRIGGER_FINE, "500");
    p.text(eh::LAST_FINE, "999");  // last sample time blank: its extra digits are not shown
    p.text(eh::INSTALLED, "05").text(eh::COMMENT, "Quarry hill vault", 40).text(eh::FILTERS, "FIR1 FIR2", 16);
    p.text(eh::POSITION, "N 1230.000E03415.000+00450");
    put_channel(p, {0, "1.589 u ", "1.601 u ", '0', '3', '1', "HHZ ", '4', "0.3000", 'V', "001"});
    put_channel(p, {1, "2.500 m ", "        ", 'A', '2', 'T', "HHN ", '2', "1.2500", 'A', "002"});
    put_channel(p, {2, "        ", "9.999 u ", '7', '1', '1', "HHE ", '1', "9.9999", 'X', "003"});
    put_channel(p, {3, "100.0 n ", "99.50 n ", 'd', 'C', 'V', "EHE ", ' ', "      ", ' ', "004"});
    put_channel(p, {15, "5.000 u ", "5.000 u ", 'Z', '4', 'R', "LHZ ", '3', "0.0100", 'D', "016"});
    return p;
}

// The same header in the link variant: a data channel and its position in
// bytes 1016-1021, a longer sample rate, the radio link parameters; a
// non-zero flags byte numbers the channels from 17.
pb::Packet link_eh() {
    pb::Packet p = full_eh();
    p.flags(0x10).text(eh::RATE, "200.0000");
    p.text(eh::LINK_OVERSCALE, "000012").text(eh::LINK_VERSION, "V2.1    ");
    p.text(eh::LINK_XMIT_FREQ, "150.1250").text(eh::LINK_XMIT_ID, "TX07    ");
    p.text(eh::LINK_XMIT_SITE, "CERRO   ").text(eh::LINK_SENSOR, "L4C     ");
    p.text(eh::LINK_RECEIVER_SITE, "BASE    ").text(eh::LINK_RESERVED, "####");
    p.text(eh::LINK_DELAY, "0350").text(eh::LINK_DATA_CHN, "03").text(eh::LINK_DATA_CHN_POS, "0002");
    return p;
}

TEST(EhEtListing, FullHeaderMatchesGolden) {
    EXPECT_EQ(listing_of(log_eh_et, full_eh().data()), golden_listing("eh_full.txt"));
    // A trailer is listed the same way.
    EXPECT_EQ(listing_of(log_eh_et, full_eh("ET").data()), golden_listing("eh_full.txt"));
}

TEST(EhEtListing, LinkVariantMatchesGolden) {
    EXPECT_EQ(listing_of(log_eh_et, link_eh().data()), golden_listing("eh_link.txt"));
}

// The byte count decides between the short form and the full listing.
struct ShortFormCase {
    int byte_count;
    bool short_form;
};

class EhShortForm : public ::testing::TestWithParam<ShortFormCase> {};

TEST_P(EhShortForm, ByteCountBelow58GivesTheTextAlone) {
    pb::Packet p = full_eh();
    p.byte_count(GetParam().byte_count)
        .text(eh::SHORT_TEXT, "Event 0012 recorded on unit 9F1")
        .text(eh::SHORT_TEXT + eh::SHORT_TEXT_LEN, "XYZ");
    const std::string out = listing_of(log_eh_et, p.data());
    if (GetParam().short_form)
        EXPECT_EQ(out, "Event 0012 recorded on unit 9F1\r\n");
    else
        EXPECT_EQ(out.rfind("   Station Name           : KW01A\r\n", 0), 0u) << out;
}

INSTANTIATE_TEST_SUITE_P(Counts, EhShortForm,
                         ::testing::Values(ShortFormCase{0, true}, ShortFormCase{40, true},
                                           ShortFormCase{57, true}, ShortFormCase{58, false},
                                           ShortFormCase{1024, false}));

TEST(EhEtListing, ChannelNumberingFollowsTheFlagsByte) {
    // Any non-zero flags byte moves the rows to 17-32, bank bit or not.
    for (uint8_t flags : {uint8_t(0x00), uint8_t(0x04), uint8_t(0x10), uint8_t(0x80)}) {
        pb::Packet p = full_eh();
        p.flags(flags);
        const std::string out = listing_of(log_eh_et, p.data());
        const bool high = flags != 0;
        EXPECT_NE(out.find(high ? "    Chn 17(001)" : "    Chn  1(001)"), std::string::npos) << out;
        EXPECT_NE(out.find(high ? "    Chn 32(016)" : "    Chn 16(016)"), std::string::npos) << out;
    }
}

// The gain column: the gain table row named by the hexadecimal digit (either
// case); any other character shows "?".
struct GainCase {
    char code;
    const char* column;
};

class EhGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(EhGain, GainColumnOfTheRow) {
    pb::Packet p = full_eh();
    p.u8(eh::CH_GAIN, uint8_t(GetParam().code));
    const std::string row = std::string("    Chn  1(001) : 1.589 u   1.601 u   ") + GetParam().column +
                            "  3    1  HHZ      4  0.3000  V\r\n";
    EXPECT_NE(listing_of(log_eh_et, p.data()).find(row), std::string::npos) << row;
}

INSTANTIATE_TEST_SUITE_P(Codes, EhGain,
                         ::testing::Values(GainCase{'0', "     1"}, GainCase{'2', "     8"},
                                           GainCase{'7', "  8192"}, GainCase{'8', "   100"},
                                           GainCase{'9', "     1"}, GainCase{'A', "     4"},
                                           GainCase{'b', "    16"}, GainCase{'C', "    63"},
                                           GainCase{'E', "  1000"}, GainCase{'f', "     1"},
                                           GainCase{'G', "     ?"}, GainCase{' ', "     ?"},
                                           GainCase{'\0', "     ?"}, GainCase{char(0xC1), "     ?"}));

TEST(EhEtListing, TimeSourceCodes) {
    for (auto [code, text] : {std::pair{'1', "Internal"}, std::pair{'2', "GPS     "},
                              std::pair{'3', "Unknown "}, std::pair{' ', "Unknown "}}) {
        pb::Packet p = full_eh();
        p.u8(eh::TIME_SOURCE, uint8_t(code)).u8(eh::PLL_DAYS, '?');
        const std::string line =
            std::string("   Time Source            : ") + text + "  Days since PLL ?\r\n";
        EXPECT_NE(listing_of(log_eh_et, p.data()).find(line), std::string::npos) << line;
    }
}

TEST(EhEtListing, AbsentDetriggerTimeLeavesTheLabelAlone) {
    pb::Packet p = full_eh("ET");
    p.text(eh::DETRIGGER_TIME, " 005123041600000");
    EXPECT_NE(listing_of(log_eh_et, p.data()).find("   Detrigger time         : \r\n"), std::string::npos);
}

pb::Packet nh_packet() {
    pb::Packet p = pb::make_packet("NH", {});
    p.text(nh::STREAM_NAME, "CRU STREAM", 24).text(nh::RATE, "100 ").text(nh::TRIGGER_TYPE, "CON ");
    p.text(nh::TRIGGER_TIME, "2005200120000000").text(nh::FIRST_TIME, "2005200115959500");
    // Raw texts: a leading blank is shown as it stands.
    p.text(nh::DETRIGGER_TIME, " 005200121000000");
    return p;
}

TEST(NhNtListing, NormalVariant) {
    EXPECT_EQ(listing_of(log_nh_nt, nh_packet().data()),
              "   Trigger time           : 2005200120000000\r\n"
              "   First sample time      : 2005200115959500\r\n"
              "   Detrigger time         :  005200121000000\r\n"
              "   Last sample time       :                 \r\n"
              "   Sample rate            : 100 \r\n"
              "   Trigger type           : CON \r\n"
              "   Stream Name            : CRU STREAM              \r\n");
}

TEST(NhNtListing, LinkVariantDependsOnlyOnItsOwnBytes) {
    pb::Packet p = nh_packet();
    p.type("NT").text(nh::RATE, "100.0000").text(nh::LINK_VERSION, "C1.0    ");
    p.text(nh::LINK_XMIT_FREQ, "151.0000").text(nh::LINK_XMIT_ID, "TX09    ");
    p.text(nh::LINK_XMIT_SITE, "LOMA    ").text(nh::LINK_SENSOR, "150.0000");
    p.text(nh::LINK_RECEIVER_SITE, "CENTRAL ").text(nh::LINK_DELAY, "0021");
    p.u8(nh::LINK_MARK + nh::LINK_MARK_LEN - 1, '7');  // one non-blank byte of the mark is enough
    EXPECT_EQ(listing_of(log_nh_nt, p.data()),
              "   Trigger time           : 2005200120000000\r\n"
              "   First sample time      : 2005200115959500\r\n"
              "   Detrigger time         :  005200121000000\r\n"
              "   Last sample time       :                 \r\n"
              "   Sample rate            : 100.0000\r\n"
              "   Stream Name            : CRU STREAM              \r\n"
              "   ZAV-CRU Version        : C1.0    \r\n"
              "   ZAV-CRU Xmitter Freq   : 151.0000\r\n"
              "   ZAV-CRU Xmitter Id     : TX09    \r\n"
              "   ZAV-CRU Xmitter Site   : LOMA    \r\n"
              "   ZAV-CRU (Xmitter Freq) : 150.0000\r\n"
              "   ZAV-CRU Site           : CENTRAL \r\n"
              "   ZAV-CRU Propagatn Delay: 0021\r\n"
              "   ZAV-CRU Data Chn       :   \r\n"
              "   ZAV-CRU Data Chn Positn:    7\r\n");
}

// Random packets: every byte random, and random packets shaped to reach the
// rarer paths (full listings, link variant, every channel row).  Each packet
// sits at the very end of its own heap block so that the address sanitizer
// reports any read past byte 1023.
class RandomPackets : public ::testing::Test {
protected:
    std::mt19937 rng{20050123};
    std::unique_ptr<uint8_t[]> pkt{new uint8_t[PKT_SIZE]};

    uint8_t byte() { return uint8_t(rng() & 0xFF); }
    // Mostly blanks, digits and letters, sometimes any byte.
    uint8_t texty() {
        static const char alphabet[] = " 0123456789.:?ABCDEFabcdefmunZ";
        const unsigned r = rng() % 40;
        return r < sizeof alphabet - 1 ? uint8_t(alphabet[r]) : byte();
    }
    void fill(bool text_like) {
        for (size_t i = 0; i < PKT_SIZE; ++i) pkt[i] = text_like ? texty() : byte();
    }
    void check(Listing fn) {
        const std::string out = listing_of(fn, pkt.get());
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
        EXPECT_EQ(listing_of(fn, pkt.get()), out);  // no state between calls
    }
};

TEST_F(RandomPackets, EveryListingStaysInsideThePacket) {
    for (int round = 0; round < 3000; ++round) {
        fill(round % 2 == 1);
        const char* types[] = {"EH", "ET", "NH", "NT"};
        std::memcpy(pkt.get(), types[round % 4], 2);
        if (round % 3 == 0) std::memset(pkt.get() + eh::LINK_MARK, ' ', eh::LINK_MARK_LEN);  // normal variant
        check(log_eh_et);
        check(log_nh_nt);
    }
}

TEST_F(RandomPackets, EveryInstalledChannelGetsOneRow) {
    for (int round = 0; round < 500; ++round) {
        fill(true);
        pkt[PKT_BYTES] = 0x10;  // byte count 1000 or so: the full listing
        size_t installed = 0;
        for (size_t c = 0; c < 16; ++c) installed += pkt[eh::CH_BIT_WEIGHT + 8 * c] != ' ';
        const std::string out = listing_of(log_eh_et, pkt.get());
        size_t rows = 0;
        for (size_t at = out.find("\r\n    Chn "); at != std::string::npos;
             at = out.find("\r\n    Chn ", at + 1))
            ++rows;
        EXPECT_EQ(rows, installed);
    }
}

}  // namespace
