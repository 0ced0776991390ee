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
    p.text(96, "2005123041530250").text(848, "125");
    p.text(112, "2005123041529750").text(851, "001");
    p.text(128, "2005123041600000").text(854, "500");
    p.text(144, "2005123041601500").text(857, "999");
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
    ::testing::Values(
        TimeCase{96, "2005123041530250", "   Trigger time           : 2005:123:04:15:30.250125\r\n"},
        TimeCase{96, " 005123041530250", "   Trigger time           :  005:123:04:15:30.250125\r\n"},
        TimeCase{112, "1999365235959999", "   First sample time      : 1999:365:23:59:59.999001\r\n"},
        TimeCase{112, "                ", "   First sample time      :     :   :  :  :  .   001\r\n"},
        TimeCase{128, "2005123041600000", "   Detrigger time         : 2005:123:04:16:00.000500\r\n"},
        TimeCase{128, " 005123041600000", "   Detrigger time         : \r\n"},
        TimeCase{128, "0              ?", "   Detrigger time         : 0   :   :  :  :  .  ?500\r\n"},
        TimeCase{144, "2005123041601500", "   Last sample time       : 2005:123:04:16:01.500999\r\n"},
        TimeCase{144, " 005123041601500", "   Last sample time       : \r\n"}));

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
    p.u8(12, GetParam().hi).u8(13, GetParam().lo).text(24, "SHORT HEADER TEXT OF 31 CHARS..").text(55, "##");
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
                                           ByteCountCase{0xA0, 0x00, false}, ByteCountCase{0x10, 0x24, false}));

// NH and NT packets have no short form.
TEST(NhNtEdges, ShortByteCountStillListsEverything) {
    pb::Packet p = timed_eh();
    p.type("NH").byte_count(40).text(64, "CRU", 24).text(88, "100 CON ");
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
        p.text(88, "200.0000").u8(GetParam(), mark);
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

INSTANTIATE_TEST_SUITE_P(Bytes, LinkMark, ::testing::Values(1016, 1017, 1018, 1019, 1020, 1021));

TEST(LinkMarkEdges, BytesOutsideTheMarkLeaveTheNormalVariant) {
    pb::Packet p = timed_eh();
    p.text(88, "200 EVT ").text(954, "000012").text(960, "V2.1").text(1012, "0350").text(1022, "ZZ");
    for (Listing fn : {log_eh_et, log_nh_nt}) {
        const std::string out = listing_of(fn, p);
        EXPECT_TRUE(has(out, "   Sample rate            : 200 \r\n   Trigger type           : EVT \r\n")) << out;
        EXPECT_FALSE(has(out, "ZAV-")) << out;
    }
}

// ---- Text fields cut by their precision -----------------------------------------

// Fields are printed with printf precisions: a NUL byte ends a "%.Ns" value
// early (a width pads it on the left), a "%c" writes the byte as it stands.
TEST(PrecisionEdges, NulBytesInEventHeaderFields) {
    pb::Packet p = timed_eh();
    p.text(60, "KW").u8(62, 0).u8(59, 0).u8(99, 0).text(862, "AB").u8(864, 0);
    const std::string out = listing_of(log_eh_et, p);
    EXPECT_TRUE(has(out, std::string("   Station Name           : KW") + '\0' + "\r\n")) << out;
    EXPECT_TRUE(has(out, "   Trigger time           :  200:123:04:15:30.250125\r\n")) << out;
    EXPECT_TRUE(has(out, "   Station Comment        : AB\r\n")) << out;
    // Only a blank marks an absent time: a NUL first byte shows the time.
    p.u8(128, 0).u8(144, 0);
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
    ::testing::Values(BlockCase{log_sc, "SC", 202, "      Channel Number              : "},
                      BlockCase{log_sc, "SC", 786, "      Channel Number              : "},
                      BlockCase{log_om, "OM", 48, "      Sequence number             : "},
                      BlockCase{log_om, "OM", 496, "      Sequence number             : "},
                      BlockCase{log_ds, "DS", 16, "     Data Stream No               : "},
                      BlockCase{log_ds, "DS", 936, "     Data Stream No               : "}));

// ---- DR header ---------------------------------------------------------------------

pb::Packet dr_with_entry(uint8_t flag, uint32_t prev, uint32_t next, uint32_t location) {
    pb::Packet p = pb::make_packet("DR");
    p.be32(16, prev).be32(20, next).u8(25, flag).be16(26, 1).be32(28, 9);
    p.be32(32, 9).be16(38, 72).text(48, "STREAM  ").text(56, "CON ").be32(92, location);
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
    p.be32(32, 4294967295u).u8(36, 255).u8(37, 0).be16(40, 0xFFFF).be16(42, 65535);
    p.u8(44, 200).u8(45, 7).be16(46, 0x8000).be16(90, 0x000C).be32(96, 1).be32(100, 4000000000u);
    p.text(48, "AB").fill(50, 6, 0).text(56, "EV").fill(58, 2, 0);
    const std::string out = listing_of(log_dr, p);
    for (const char* line : {"      Entry Number                : 4294967295\r\n",
                             "      Entry Status                : 255\r\n",
                             "      Entry Format                : 0\r\n",
                             "      Entry Length                : 72\r\n",
                             "      Unit ID                     : 65535\r\n",
                             "      Event Number                : 65535\r\n",
                             "      Event Header Flag           : 200\r\n",
                             "      Event Trailer Flag          : 7\r\n",
                             "      Stream Number               : 32768\r\n",
                             "      Data Stream Name            :       AB\r\n",
                             "      Trigger Type                :   EV\r\n",
                             "      Data Format                 : 0C\r\n",
                             "      Data Length (Blocks)        : 0000000001\r\n",
                             "      Disk Errors (Blocks)        : 4000000000\r\n"})
        EXPECT_TRUE(has(out, line)) << line << out;
    p.be16(40, 0x0012).be16(90, 0xABCD);
    const std::string small = listing_of(log_dr, p);
    EXPECT_TRUE(has(small, "      Unit ID                     : 0018\r\n")) << small;
    EXPECT_TRUE(has(small, "      Data Format                 : ABCD\r\n")) << small;
}

// ---- DR packed times -------------------------------------------------------------------

struct PackedCase {
    std::vector<uint8_t> time;  // 4 bytes as in the packet
    uint16_t millis;
    const char* shown;          // after the label; empty: no time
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
        for (size_t k = 0; k < 5; ++k) p.be16(32 + 48 + 2 * k, uint16_t(900 + k));  // other slots' ms
        p.bytes_at(32 + 28 + 4 * slot, GetParam().time).be16(32 + 48 + 2 * slot, GetParam().millis);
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
