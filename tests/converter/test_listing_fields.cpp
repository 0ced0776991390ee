// Edge cases of the packet listings of the unit log: the conditional time
// fields, the short form and its byte count, the link variant, the blank
// tests of repeated blocks, text fields cut by their printf precision, and
// the disk directory's halved locations and packed times.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "directory_listing.h"
#include "event_listing.h"
#include "golden_text.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "param_listing.h"

using namespace pk;

namespace {

using Listing = void (*)(FILE*, const uint8_t*);

std::string listing_of(Listing fn, const pb::Packet& p) {
    return golden::written([&](FILE* fp) { fn(fp, p.data()); });
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// ---- EH/ET times ---------------------------------------------------------------

// An event header whose four times are all present.
pb::Packet timed_eh() {
    pb::Packet p = pb::make_packet("EH");
    p.text(eh::TRIGGER_TIME, "2005123041530250").text(eh::TRIGGER_FINE, "125");
    p.text(eh::FIRST_TIME, "2005123041529750").text(eh::FIRST_FINE, "001");
    p.text(eh::DETRIGGER_TIME, "2005123041600000").text(eh::DETRIGGER_FINE, "500");
    p.text(eh::LAST_TIME, "2005123041601500").text(eh::LAST_FINE, "999");
    return p;
}

struct TimeCase {
    size_t pos;        // first byte of the time text changed
    const char* text;  // 16 characters
    const char* line;  // the line expected
};

class EhTimes : public ::testing::TestWithParam<TimeCase> {};

// Detrigger and last sample times are left out (label alone) when their first
// byte is a blank; the trigger and first sample times are always split into
// fields, each followed by its own three further digits.
TEST_P(EhTimes, SplitTimeWithItsFurtherDigits) {
    pb::Packet p = timed_eh();
    p.text(GetParam().pos, GetParam().text);
    const std::string out = listing_of(log_eh_et, p);
    EXPECT_TRUE(has(out, GetParam().line)) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Times, EhTimes,
    ::testing::Values(TimeCase{eh::TRIGGER_TIME, "2005123041530250",
                               "   Trigger time           : 2005:123:04:15:30.250125\r\n"},
                      TimeCase{eh::TRIGGER_TIME, " 005123041530250",
                               "   Trigger time           :  005:123:04:15:30.250125\r\n"},
                      TimeCase{eh::FIRST_TIME, "1999365235959999",
                               "   First sample time      : 1999:365:23:59:59.999001\r\n"},
                      TimeCase{eh::FIRST_TIME, "                ",
                               "   First sample time      :     :   :  :  :  .   001\r\n"},
                      TimeCase{eh::DETRIGGER_TIME, "2005123041600000",
                               "   Detrigger time         : 2005:123:04:16:00.000500\r\n"},
                      TimeCase{eh::DETRIGGER_TIME, " 005123041600000", "   Detrigger time         : \r\n"},
                      TimeCase{eh::DETRIGGER_TIME, "0              ?",
                               "   Detrigger time         : 0   :   :  :  :  .  ?500\r\n"},
                      TimeCase{eh::LAST_TIME, "2005123041601500",
                               "   Last sample time       : 2005:123:04:16:01.500999\r\n"},
                      TimeCase{eh::LAST_TIME, " 005123041601500", "   Last sample time       : \r\n"}));

// ---- EH/ET short form --------------------------------------------------------

struct ByteCountCase {
    uint8_t hi, lo;  // bytes 12-13 as they stand, BCD nibbles above 9 included
    bool short_form;
};

class EhByteCount : public ::testing::TestWithParam<ByteCountCase> {};

// The byte count is the arithmetic BCD value of bytes 12-13 (a nibble above 9
// counts 10 to 15); below 58 the header is listed as its 31-character text.
TEST_P(EhByteCount, ShortFormBelow58) {
    pb::Packet p = timed_eh();
    p.u8(PKT_BYTES, GetParam().hi).u8(PKT_BYTES + 1, GetParam().lo);
    p.text(eh::SHORT_TEXT, "SHORT HEADER TEXT OF 31 CHARS..").text(eh::SHORT_TEXT + eh::SHORT_TEXT_LEN, "##");
    const std::string out = listing_of(log_eh_et, p);
    if (GetParam().short_form)
        EXPECT_EQ(out, "SHORT HEADER TEXT OF 31 CHARS..\r\n");
    else
        EXPECT_EQ(out.rfind("   Station Name           : ", 0), 0u) << out;
}

INSTANTIATE_TEST_SUITE_P(Counts, EhByteCount,
                         ::testing::Values(ByteCountCase{0x00, 0x00, true}, ByteCountCase{0x00, 0x4F, true},
                                           ByteCountCase{0x00, 0x57, true}, ByteCountCase{0x00, 0x58, false},
                                           ByteCountCase{0x00, 0x5A, false}, ByteCountCase{0x00, 0xA0, false},
                                           ByteCountCase{0xA0, 0x00, false},
                                           ByteCountCase{0x10, 0x24, false}));

// NH and NT packets have no short form.
TEST(NhNtEdges, ShortByteCountStillListsEverything) {
    pb::Packet p = timed_eh();
    p.type("NH").byte_count(40).text(nh::STREAM_NAME, "CRU", 24).text(nh::RATE, "100 CON ");
    const std::string out = listing_of(log_nh_nt, p);
    EXPECT_EQ(out,
              "   Trigger time           : 2005123041530250\r\n"
              "   First sample time      : 2005123041529750\r\n"
              "   Detrigger time         : 2005123041600000\r\n"
              "   Last sample time       : 2005123041601500\r\n"
              "   Sample rate            : 100 \r\n"
              "   Trigger type           : CON \r\n"
              "   Stream Name            : CRU                     \r\n");
}

// ---- Link variant ----------------------------------------------------------------

class LinkMark : public ::testing::TestWithParam<size_t> {};

// Any byte of 1016-1021 that is not a blank (a NUL too) makes the link variant:
// an 8-character rate, no trigger-type line, and the link lines at the end.
TEST_P(LinkMark, AnyNonBlankByteMakesTheLinkVariant) {
    for (uint8_t mark : {uint8_t('x'), uint8_t('\0')}) {
        pb::Packet p = timed_eh();
        p.text(eh::RATE, "200.0000").u8(GetParam(), mark);
        for (Listing fn : {log_eh_et, log_nh_nt}) {
            const std::string out = listing_of(fn, p);
            EXPECT_TRUE(has(out, "   Sample rate            : 200.0000\r\n")) << out;
            EXPECT_FALSE(has(out, "Trigger type")) << out;
        }
        const std::string eh = listing_of(log_eh_et, p);
        EXPECT_EQ(count_of(eh, "   ZAV-DAU "), 10u);
        EXPECT_EQ(eh.substr(eh.rfind("   ZAV-DAU ")), "   ZAV-DAU Overscale Count:       \r\n");
        EXPECT_EQ(count_of(listing_of(log_nh_nt, p), "   ZAV-CRU "), 9u);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, LinkMark, ::testing::Range(eh::LINK_MARK, eh::LINK_MARK + eh::LINK_MARK_LEN));

TEST(LinkMarkEdges, BytesOutsideTheMarkLeaveTheNormalVariant) {
    pb::Packet p = timed_eh();
    p.text(eh::RATE, "200 EVT ").text(eh::LINK_OVERSCALE, "000012").text(eh::LINK_VERSION, "V2.1");
    p.text(eh::LINK_DELAY, "0350").text(eh::LINK_MARK + eh::LINK_MARK_LEN, "ZZ");
    for (Listing fn : {log_eh_et, log_nh_nt}) {
        const std::string out = listing_of(fn, p);
        EXPECT_TRUE(has(out, "   Sample rate            : 200 \r\n   Trigger type           : EVT \r\n"))
            << out;
        EXPECT_FALSE(has(out, "ZAV-")) << out;
    }
}

// ---- Text fields cut by their precision -----------------------------------------

// Fields are printed with printf precisions: a NUL byte ends a "%.Ns" value
// early (a width pads it on the left), a "%c" writes the byte as it stands.
TEST(PrecisionEdges, NulBytesInEventHeaderFields) {
    pb::Packet p = timed_eh();
    p.text(eh::STATION, "KW").u8(eh::STATION + 2, 0).u8(eh::STATION_EXT, 0).u8(eh::TRIGGER_TIME + 3, 0);
    p.text(eh::COMMENT, "AB").u8(eh::COMMENT + 2, 0);
    const std::string out = listing_of(log_eh_et, p);
    // A NUL ends a text field; as a character of its own it shows as "?".
    EXPECT_TRUE(has(out, "   Station Name           : KW?\r\n")) << out;
    EXPECT_TRUE(has(out, "   Trigger time           :  200:123:04:15:30.250125\r\n")) << out;
    EXPECT_TRUE(has(out, "   Station Comment        : AB\r\n")) << out;
    // Only a blank marks an absent time: a NUL first byte shows the time.
    p.u8(eh::DETRIGGER_TIME, 0).u8(eh::LAST_TIME, 0);
    const std::string nul_times = listing_of(log_eh_et, p);
    EXPECT_TRUE(has(nul_times, "   Detrigger time         :     :123:04:16:00.000500\r\n")) << nul_times;
    EXPECT_TRUE(has(nul_times, "   Last sample time       :     :123:04:16:01.500999\r\n")) << nul_times;
}

// ---- Blank tests of repeated blocks -------------------------------------------------

struct BlockCase {
    Listing fn;
    const char* type;
    size_t first_byte;       // first byte of a repeated block
    const char* block_line;  // a line that only a listed block writes
};

class BlockBlankTest : public ::testing::TestWithParam<BlockCase> {};

// A block is skipped only when its first byte is a blank; a NUL is not a blank.
TEST_P(BlockBlankTest, OnlyABlankFirstByteSkipsTheBlock) {
    const BlockCase& c = GetParam();
    pb::Packet p = pb::make_packet(c.type);
    EXPECT_FALSE(has(listing_of(c.fn, p), c.block_line));
    p.u8(c.first_byte, 0);
    EXPECT_EQ(count_of(listing_of(c.fn, p), c.block_line), 1u);
    p.u8(c.first_byte, '9');
    EXPECT_EQ(count_of(listing_of(c.fn, p), c.block_line), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockBlankTest,
    ::testing::Values(BlockCase{log_sc, "SC", sc::CHANNEL_FIRST, "      Channel Number              : "},
                      BlockCase{log_sc, "SC", sc::CHANNEL_FIRST + 4 * sc::CHANNEL_SIZE,
                                "      Channel Number              : "},
                      BlockCase{log_om, "OM", om::WAKE_FIRST, "      Sequence number             : "},
                      BlockCase{log_om, "OM", om::WAKE_FIRST + 7 * om::WAKE_SIZE,
                                "      Sequence number             : "},
                      BlockCase{log_ds, "DS", ds::STREAM_FIRST, "     Data Stream No               : "},
                      BlockCase{log_ds, "DS", ds::STREAM_FIRST + 4 * ds::STREAM_SIZE,
                                "     Data Stream No               : "}));

// ---- DR header ---------------------------------------------------------------------

pb::Packet dr_with_entry(uint8_t flag, uint32_t prev, uint32_t next, uint32_t location) {
    pb::Packet p = pb::make_packet("DR");
    p.be32(dr::PREV, prev)
        .be32(dr::NEXT, next)
        .u8(dr::SECTOR_FLAG, flag)
        .be16(dr::COUNT, 1)
        .be32(dr::LAST, 9);
    const size_t e = dr::FIRST_ENTRY;
    p.be32(e + dr::DE_NUMBER, 9).be16(e + dr::DE_LENGTH, 72).text(e + dr::DE_STREAM_NAME, "STREAM  ");
    p.text(e + dr::DE_TRIGGER_TYPE, "CON ").be32(e + dr::DE_DATA_LOCATION, location);
    return p;
}

struct DirCase {
    uint8_t flag;
    uint32_t prev, next, location;
    const char* prev_text;
    const char* next_text;
    const char* flag_text;
    const char* location_text;
};

class DrHeader : public ::testing::TestWithParam<DirCase> {};

// Any non-zero sector flag halves both locations; every data location is
// given relative to the (halved) previous location.
TEST_P(DrHeader, HalvedLocationsAndRelativeDataLocation) {
    const DirCase& c = GetParam();
    const std::string out = listing_of(log_dr, dr_with_entry(c.flag, c.prev, c.next, c.location));
    EXPECT_EQ(out.substr(0, out.find("     No of")),
              std::string("     Prev Dir Location (Block)    : ") + c.prev_text + "\r\n" +
                  "     Next Dir Location (Block)    : " + c.next_text + "\r\n" +
                  "     Block/Sector Flag            : " + c.flag_text + "\r\n");
    EXPECT_TRUE(has(out, std::string("      Data Location (Block)       : ") + c.location_text + "\r\n"))
        << out;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, DrHeader,
    ::testing::Values(DirCase{0, 1000, 2001, 7, "0000001000", "0000002001", "0", "0000001007"},
                      DirCase{1, 1001, 3, 7, "0000000500", "0000000001", "1", "0000000507"},
                      DirCase{0x80, 4294967295u, 4294967294u, 0, "2147483647", "2147483647", "128",
                              "2147483647"},
                      DirCase{0, 0, 0, 4294967295u, "0000000000", "0000000000", "0", "4294967295"}));

// ---- DR entry fields -----------------------------------------------------------------

// Binary numbers are big-endian and unsigned; the unit ID is decimal with at
// least four digits, the data format hexadecimal with at least two.
TEST(DrEntryEdges, NumbersAndTextFields) {
    pb::Packet p = dr_with_entry(0, 0, 0, 0);
    const size_t e = dr::FIRST_ENTRY;
    p.be32(e + dr::DE_NUMBER, 4294967295u).u8(e + dr::DE_STATUS, 255).u8(e + dr::DE_FORMAT, 0);
    p.be16(e + dr::DE_UNIT, 0xFFFF).be16(e + dr::DE_EVENT, 65535);
    p.u8(e + dr::DE_EH_FLAG, 200).u8(e + dr::DE_ET_FLAG, 7).be16(e + dr::DE_STREAM, 0x8000);
    p.be16(e + dr::DE_DATA_FORMAT, 0x000C)
        .be32(e + dr::DE_DATA_LENGTH, 1)
        .be32(e + dr::DE_DISK_ERRORS, 4000000000u);
    p.text(e + dr::DE_STREAM_NAME, "AB").fill(e + dr::DE_STREAM_NAME + 2, 6, 0);
    p.text(e + dr::DE_TRIGGER_TYPE, "EV").fill(e + dr::DE_TRIGGER_TYPE + 2, 2, 0);
    const std::string out = listing_of(log_dr, p);
    for (const char* line :
         {"      Entry Number                : 4294967295\r\n", "      Entry Status                : 255\r\n",
          "      Entry Format                : 0\r\n", "      Entry Length                : 72\r\n",
          "      Unit ID                     : 65535\r\n", "      Event Number                : 65535\r\n",
          "      Event Header Flag           : 200\r\n", "      Event Trailer Flag          : 7\r\n",
          "      Stream Number               : 32768\r\n", "      Data Stream Name            :       AB\r\n",
          "      Trigger Type                :   EV\r\n", "      Data Format                 : 0C\r\n",
          "      Data Length (Blocks)        : 0000000001\r\n",
          "      Disk Errors (Blocks)        : 4000000000\r\n"})
        EXPECT_TRUE(has(out, line)) << line << out;
    p.be16(e + dr::DE_UNIT, 0x0012).be16(e + dr::DE_DATA_FORMAT, 0xABCD);
    const std::string small = listing_of(log_dr, p);
    EXPECT_TRUE(has(small, "      Unit ID                     : 0018\r\n")) << small;
    EXPECT_TRUE(has(small, "      Data Format                 : ABCD\r\n")) << small;
}

// ---- DR packed times -------------------------------------------------------------------

struct PackedCase {
    std::vector<uint8_t> time;  // 4 bytes as in the packet
    uint16_t millis;
    const char* shown;  // after the label; empty: no time
};

class DrPackedTime : public ::testing::TestWithParam<PackedCase> {};

// Each of the five times is paired with its own milliseconds; a time whose
// four bytes are all zero is absent whatever its milliseconds.
TEST_P(DrPackedTime, EachSlotWithItsMilliseconds) {
    static const char* const labels[] = {
        "      Trigger time                : ", "      First sample time           : ",
        "      Detrigger time              : ", "      Last sample time            : ",
        "      Entry time                  : "};
    for (size_t slot = 0; slot < 5; ++slot) {
        pb::Packet p = dr_with_entry(0, 0, 0, 0);
        const size_t e = dr::FIRST_ENTRY;
        for (size_t k = 0; k < 5; ++k)
            p.be16(e + dr::DE_MILLIS + 2 * k, uint16_t(900 + k));  // other slots' ms
        p.bytes_at(e + dr::DE_TIMES + 4 * slot, GetParam().time);
        p.be16(e + dr::DE_MILLIS + 2 * slot, GetParam().millis);
        const std::string out = listing_of(log_dr, p);
        EXPECT_TRUE(has(out, std::string(labels[slot]) + GetParam().shown + "\r\n")) << slot << out;
        EXPECT_EQ(count_of(out, " : \r\n"), std::string(GetParam().shown).empty() ? 5u : 4u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Times, DrPackedTime,
    ::testing::Values(PackedCase{{0x00, 0x00, 0x00, 0x00}, 123, ""},
                      PackedCase{{0x00, 0x00, 0x00, 0x01}, 0, "1984:001:00:00:01.000"},
                      PackedCase{{0x00, 0x01, 0x51, 0x7F}, 7, "1984:001:23:59:59.007"},
                      PackedCase{{0x01, 0x00, 0x00, 0x00}, 10, "1984:195:04:20:16.010"},
                      PackedCase{{0x02, 0x00, 0x00, 0x00}, 1000, "1985:001:00:00:00.1000"},
                      PackedCase{{0x2A, 0x01, 0x51, 0x80}, 999, "2005:002:00:00:00.999"},
                      PackedCase{{0xFF, 0xFF, 0xFF, 0xFF}, 65535, "2111:389:08:40:31.65535"}));

}  // namespace
