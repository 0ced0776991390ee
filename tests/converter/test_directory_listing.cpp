// Listing of disk directory (DR) packets in the unit log.
#include "directory_listing.h"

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

// Everything the listing writes for the packet.
std::string listing_of(const uint8_t* pkt) {
    return golden::written([&](FILE* fp) { log_dr(fp, pkt); });
}

std::string golden_listing(const std::string& name) { return golden::text("listings/" + name); }

size_t entries_listed(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("      Entry Number"); at != std::string::npos;
         at = text.find("      Entry Number", at + 1))
        ++n;
    return n;
}

// Directory header: previous and next locations, sector flag, count, last.
pb::Packet dr_packet(uint32_t prev, uint32_t next, uint8_t flag, uint16_t count, uint32_t last) {
    pb::Packet p = pb::make_packet("DR");
    p.be32(dr::PREV, prev).be32(dr::NEXT, next).u8(dr::SECTOR_FLAG - 1, 0xEE).u8(dr::SECTOR_FLAG, flag);
    p.be16(dr::COUNT, count).be32(dr::LAST, last);
    return p;
}

// A plain entry at byte `at`: number, length and a data location; the
// other numbers small, no times.
void plain_entry(pb::Packet& p, size_t at, uint32_t number, uint16_t length) {
    p.be32(at + dr::DE_NUMBER, number).u8(at + dr::DE_STATUS, 1).u8(at + dr::DE_FORMAT, 2);
    p.be16(at + dr::DE_LENGTH, length).be16(at + dr::DE_UNIT, 0x0001).be16(at + dr::DE_EVENT, 124);
    p.u8(at + dr::DE_EH_FLAG, 1).u8(at + dr::DE_ET_FLAG, 0).be16(at + dr::DE_STREAM, 3);
    p.text(at + dr::DE_STREAM_NAME, "STREAM2 ").text(at + dr::DE_TRIGGER_TYPE, "CON ");
    p.be16(at + dr::DE_DATA_FORMAT, 0x16).be32(at + dr::DE_DATA_LOCATION, 0);
    p.be32(at + dr::DE_DATA_LENGTH, 12).be32(at + dr::DE_DISK_ERRORS, 3);
}

TEST(DrListing, NoEntriesGivesTheHeaderLinesOnly) {
    EXPECT_EQ(listing_of(dr_packet(1000, 2001, 0, 0, 4294967295u).data()),
              "     Prev Dir Location (Block)    : 0000001000\r\n"
              "     Next Dir Location (Block)    : 0000002001\r\n"
              "     Block/Sector Flag            : 0\r\n"
              "     No of dir entries            : 0\r\n"
              "     Last Entry Number            : 4294967295\r\n");
}

// Sector flag set: locations halved, data locations relative to the halved
// previous location.  The first entry is 80 bytes long; its five times show
// a full date, a time past the first 2^24 seconds of the year, an absent
// time (all four bytes zero) and the largest packed time.
TEST(DrListing, EntriesMatchGolden) {
    pb::Packet p = dr_packet(1000, 3001, 1, 2, 17);
    const size_t e = dr::FIRST_ENTRY;
    p.be32(e + dr::DE_NUMBER, 16).u8(e + dr::DE_STATUS, 1).u8(e + dr::DE_FORMAT, 2);
    p.be16(e + dr::DE_LENGTH, 80).be16(e + dr::DE_UNIT, 0x1234).be16(e + dr::DE_EVENT, 123);
    p.u8(e + dr::DE_EH_FLAG, 1).u8(e + dr::DE_ET_FLAG, 1).be16(e + dr::DE_STREAM, 2);
    p.text(e + dr::DE_STREAM_NAME, "STREAM1 ").text(e + dr::DE_TRIGGER_TYPE, "EVT ");
    p.bytes_at(e + dr::DE_TIMES, {0x2A, 0x01, 0x51, 0x80});       // 2005, day 2, 00:00:00
    p.bytes_at(e + dr::DE_TIMES + 4, {0x2A, 0x01, 0x8A, 0xF2});   // 2005, day 2, 04:05:06
    p.bytes_at(e + dr::DE_TIMES + 8, {0x00, 0x00, 0x00, 0x00});   // absent
    p.bytes_at(e + dr::DE_TIMES + 12, {0x2B, 0x00, 0x00, 0x00});  // 2^24 s: day 195, 04:20:16
    p.bytes_at(e + dr::DE_TIMES + 16, {0xFF, 0xFF, 0xFF, 0xFF});  // 2111, day 389, 08:40:31
    p.be16(e + dr::DE_MILLIS, 7).be16(e + dr::DE_MILLIS + 2, 999).be16(e + dr::DE_MILLIS + 4, 123);
    p.be16(e + dr::DE_MILLIS + 6, 0).be16(e + dr::DE_MILLIS + 8, 65535);
    p.be16(e + dr::DE_DATA_FORMAT, 0xC0).be32(e + dr::DE_DATA_LOCATION, 100);
    p.be32(e + dr::DE_DATA_LENGTH, 250).be32(e + dr::DE_DISK_ERRORS, 0);
    p.text(e + dr::DE_SIZE, "unread!!");  // the 8 bytes between the two entries
    plain_entry(p, e + 80, 17, 72);
    EXPECT_EQ(listing_of(p.data()), golden_listing("dr_entries.txt"));
}

// A count or lengths that lead past the packet end: the listing stops before
// the first entry that does not lie whole inside the packet; a zero length
// ends it after the entry that carries it.
struct WalkCase {
    uint16_t count;
    uint16_t length;  // of every entry
    size_t listed;
};

class DrWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(DrWalk, ListsOnlyWholeEntries) {
    const WalkCase& c = GetParam();
    pb::Packet p = dr_packet(0, 0, 0, c.count, 0);
    for (size_t at = 32, n = 0; n < c.count && at + 72 <= PKT_SIZE && n < 100; at += c.length, ++n)
        plain_entry(p, at, uint32_t(n + 1), c.length);
    const std::string out = listing_of(p.data());
    EXPECT_EQ(entries_listed(out), c.listed) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Counts, DrWalk,
                         ::testing::Values(WalkCase{1, 72, 1}, WalkCase{13, 72, 13}, WalkCase{14, 72, 13},
                                           WalkCase{65535, 72, 13}, WalkCase{5, 1000, 1},
                                           WalkCase{20, 900, 2},
                                           WalkCase{2, 920, 2},  // second entry ends at byte 1023
                                           WalkCase{2, 921, 1}, WalkCase{3, 0, 1}, WalkCase{65535, 0, 1},
                                           WalkCase{4, 65535, 1}));

TEST(DrListing, ZeroLengthEndsTheListingAfterItsEntry) {
    pb::Packet p = dr_packet(0, 0, 0, 3, 3);
    plain_entry(p, 32, 1, 100);
    plain_entry(p, 132, 2, 0);
    plain_entry(p, 232, 3, 72);
    const std::string out = listing_of(p.data());
    EXPECT_EQ(entries_listed(out), 2u);
    EXPECT_NE(out.find("      Entry Number                : 2\r\n"), std::string::npos);
    EXPECT_EQ(out.find("      Entry Number                : 3\r\n"), std::string::npos);
}

// Random packets, fully random and with directory walks steered to the packet
// end.  Each packet sits at the very end of its own heap block so that the
// address sanitizer reports any read past byte 1023.
TEST(DrListing, RandomPacketsStayInsideThePacket) {
    std::mt19937 rng(19840101);
    std::unique_ptr<uint8_t[]> pkt(new uint8_t[PKT_SIZE]);
    const uint16_t lengths[] = {0, 1, 2, 7, 71, 72, 73, 200, 951, 992, 65535};
    const uint16_t counts[] = {0, 1, 13, 14, 1000, 65535};
    for (int round = 0; round < 5000; ++round) {
        for (size_t i = 0; i < PKT_SIZE; ++i) pkt[i] = uint8_t(rng() & 0xFF);
        if (round % 2 == 1) {
            const uint16_t count = counts[rng() % std::size(counts)];
            pkt[dr::COUNT] = uint8_t(count >> 8);
            pkt[dr::COUNT + 1] = uint8_t(count);
            for (size_t at = dr::FIRST_ENTRY; at + dr::DE_LENGTH + 2 <= PKT_SIZE;) {
                const uint16_t len = lengths[rng() % std::size(lengths)];
                pkt[at + dr::DE_LENGTH] = uint8_t(len >> 8);
                pkt[at + dr::DE_LENGTH + 1] = uint8_t(len);
                if (len == 0) break;
                at += len;
            }
        }
        const std::string out = listing_of(pkt.get());
        EXPECT_LE(entries_listed(out), (size_t(pkt[dr::COUNT]) << 8) | pkt[dr::COUNT + 1]);
        EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
        EXPECT_EQ(listing_of(pkt.get()), out);  // no state between calls
    }
}

}  // namespace
