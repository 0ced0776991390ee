// The packet builder that the converter's tests rely on: header fields in
// BCD and binary, blank text bodies, natural byte counts, the densest Steim
// word layouts, series splitting with time and sequence, and packet files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_builder.h"

namespace {

using pb::Encoding;
using pb::Packet;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int32_t>;

// Copies n bytes out of the packet, so the result stays valid after a temporary packet is gone.
// The range isn't checked: off + n must not pass 1024.
Bytes at(const Packet& p, size_t off, size_t n) { return Bytes(p.data() + off, p.data() + off + n); }

TEST(PacketBuilder, HeaderFieldsAreWrittenInBcdAndBigEndian) {
    pb::Header h;
    h.type = "EH";
    h.experiment = 7;
    h.year = 98;
    h.unit = 0x9F12;
    h.time = {123, 4, 56, 7, 890};
    h.bytes = 416;
    h.seq = 4321;
    h.event = 123;
    h.stream = 8;
    h.channel = 11;
    h.flags = 0x04;
    h.format = 0xC0;
    const Packet p(h);
    // Day 123, 04:56:07.890 is packed as the twelve digits 123 04 56 07 890 with no gaps, so the
    // hour begins in the middle of byte 7. The unit is copied as binary 0x9F12, while channel 11
    // becomes BCD 0x11. Bytes 20-21, the sample count, stay zero because the header alone sets
    // none.
    EXPECT_EQ(at(p, 0, 24), (Bytes{'E',  'H',  0x07, 0x98, 0x9F, 0x12, 0x12, 0x30, 0x45, 0x60, 0x78, 0x90,
                                   0x04, 0x16, 0x43, 0x21, 0x01, 0x23, 0x08, 0x11, 0x00, 0x00, 0x04, 0xC0}));
}

TEST(PacketBuilder, BodiesStartBlankForTextTypesAndZeroOtherwise) {
    for (std::string type : {"EH", "ET", "SH", "SC", "DS", "CD", "OM", "AD", "NH", "NT"}) {
        const Packet p = pb::make_packet(type);
        EXPECT_EQ(at(p, 0, 2), Bytes(type.begin(), type.end()));
        EXPECT_EQ(at(p, 24, 1000), Bytes(1000, ' ')) << type;
    }
    for (std::string type : {"DT", "DR", "FD", "zz"}) {
        const Packet p = pb::make_packet(type);
        EXPECT_EQ(at(p, 24, 1000), Bytes(1000, 0)) << type;
    }
    // Types without event fields keep bytes 16-23 as body.
    EXPECT_EQ(at(pb::make_packet("SC"), 16, 8), Bytes(8, ' '));
    EXPECT_EQ(at(pb::make_packet("DR"), 16, 8), Bytes(8, 0));
}

TEST(PacketBuilder, SettersChainAndRejectOffsetsOutsideThePacket) {
    // Event 42 ends up right-aligned in two BCD bytes as 00 42, and the text is padded with blanks
    // to its width of 5. The be32 at 1020 fills the last four bytes of the packet.
    Packet p = Packet().type("DT").event(42).text(60, "KW1", 5).bcd(1000, 1234, 2).be32(1020, 0xDEADBEEF);
    EXPECT_EQ(at(p, 16, 2), (Bytes{0x00, 0x42}));
    EXPECT_EQ(at(p, 60, 5), (Bytes{'K', 'W', '1', ' ', ' '}));
    EXPECT_EQ(at(p, 1000, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(p.be32_at(1020), 0xDEADBEEFu);
    EXPECT_THROW(p.u8(1024, 0), std::out_of_range);
    // Each write is judged by its end, not its start: four bytes from 1021 and 25 characters from
    // 1000 both end one byte too far.
    EXPECT_THROW(p.be32(1021, 0), std::out_of_range);
    EXPECT_THROW(p.text(1000, std::string(25, 'x')), std::out_of_range);
    EXPECT_THROW(p.steim(16, 0, 0), std::out_of_range);
}

TEST(PacketBuilder, NaturalByteCountsAndSampleCounts) {
    const Samples s(90, 5);
    size_t used = 0;
    // Without the extended header, samples start at byte 24 and the count field is 24 + 2 * 90 =
    // 204. used reports how many samples went into the packet.
    const Packet a = pb::make_dt_int16(pb::Header{}, s, &used);
    EXPECT_EQ(used, 90u);
    EXPECT_EQ(at(a, 12, 2), (Bytes{0x02, 0x04}));  // 24 + 180 bytes
    EXPECT_EQ(at(a, 20, 4), (Bytes{0x00, 0x90, 0x00, 0x16}));
    pb::Header ext;
    // FLAG_EXT moves the first sample from byte 24 to byte 64, and the byte count grows with it.
    ext.flags = pb::FLAG_EXT;
    const Packet b = pb::make_dt_int32(ext, s, &used);
    EXPECT_EQ(at(b, 12, 2), (Bytes{0x04, 0x24}));  // 64 + 360
    EXPECT_EQ(at(b, 64, 4), (Bytes{0, 0, 0, 5}));
    const Packet c = pb::make_dt_steim2(pb::Header{}, s);
    // A Steim packet counts as the full 1024 bytes however few samples it holds, unlike the
    // integer formats above.
    EXPECT_EQ(at(c, 12, 2), (Bytes{0x10, 0x24}));
    EXPECT_EQ(at(c, 23, 1), Bytes{0xC2});
    EXPECT_EQ(at(pb::make_sh(pb::Header{}, "hello\r\n"), 12, 2), (Bytes{0x00, 0x31}));
    EXPECT_THROW(pb::make_dt_int16(pb::Header{}, Samples{40000}), std::out_of_range);
    // The first difference is taken from 0, so a lone sample must itself fit. 1 << 29 is one more
    // than the largest signed 30-bit value, 536870911.
    EXPECT_THROW(pb::make_dt_steim2(pb::Header{}, Samples{1 << 29}), std::domain_error);
}

TEST(SteimEncoder, EachWordTakesTheDensestLayoutTheDifferencesAllow) {
    struct Case {
        Encoding enc;
        Samples diffs;  // all the differences of the packet (first from 0)
        int code;       // code of word 3 of frame 1
        int sub;        // Steim-2 sub-code in bits 31-30, -1 when none
    };
    // The largest difference decides the layout. With Steim-1, 300 doesn't fit in 8 bits, so the
    // word takes two 16-bit differences (code 2); 70000 needs a whole word (code 3). With Steim-2,
    // seven differences within -8..7 go into one word as 4-bit fields.
    const Case cases[] = {
        {Encoding::Steim1, {1, -128, 127, 0}, 1, -1},
        {Encoding::Steim1, {1, 300, 3, 4}, 2, -1},
        {Encoding::Steim1, {70000, 1, 1, 1}, 3, -1},
        {Encoding::Steim2, {7, -8, 1, 1, 1, 1, 1}, 3, 2},
        {Encoding::Steim2, {15, -16, 1, 1, 1, 1, 1}, 3, 1},
        {Encoding::Steim2, {1, 1, 1, 1, 1}, 3, 0},  // five left: 5 x 6 bits
        {Encoding::Steim2, {127, 1, 1, 1, 1}, 1, -1},
        {Encoding::Steim2, {511, 1, 1}, 2, 3},
        {Encoding::Steim2, {16383, -16384}, 2, 2},
        {Encoding::Steim2, {(1 << 29) - 1, 1}, 2, 1},
    };
    for (const Case& c : cases) {
        Samples s;
        int32_t v = 0;
        // The running sum turns differences into samples: 1, 300, 3, 4 becomes 1, 301, 304, 308.
        // The encoder has to find the same differences again.
        for (int32_t d : c.diffs) s.push_back(v += d);
        const Packet p = pb::make_dt(c.enc, pb::Header{}, s);
        // Words 1 and 2 of the first frame hold the first and last sample, so word 3 is the first
        // with differences. Its 2-bit code in word 0 lies at bits 25-24, hence the shift by 24
        // below.
        const uint32_t w = p.be32_at(pb::steim_word(1, 3));
        EXPECT_EQ((p.be32_at(pb::steim_word(1, 0)) >> 24) & 3u, uint32_t(c.code)) << c.diffs[0];
        if (c.sub >= 0) {
            EXPECT_EQ(w >> 30, uint32_t(c.sub)) << c.diffs[0];
        }
        EXPECT_EQ(p.be32_at(pb::STEIM_X0), uint32_t(s.front()));
        EXPECT_EQ(p.be32_at(pb::STEIM_XN), uint32_t(s.back()));
    }
    EXPECT_EQ(pb::code_word({0, 1, 2, 3}), 0x1B000000u);
    // Hand-made Steim-2 words: sub-code in bits 31-30, fields from the top.
    EXPECT_EQ(pb::steim2_word(1, {-(1 << 29)}), 0x60000000u);
    EXPECT_EQ(pb::steim2_word(2, {16383, -16384}), 0x9FFFC000u);
    EXPECT_EQ(pb::steim2_word(3, {511, -512, 7}), 0xDFF80007u);
    EXPECT_EQ(pb::steim2_word(4, {1, -1, 2, -2}), 0x01FF02FEu);
    EXPECT_EQ(pb::steim2_word(5, {31, -32, 1, 2, 3}), 0x1F801083u);
    EXPECT_EQ(pb::steim2_word(6, {15, -16, 1, 2, 3, 4}), 0x5F008864u);
    // Seven 4-bit fields take 28 bits; with the sub-code that makes 30, and bits 29-28 stay zero.
    EXPECT_EQ(pb::steim2_word(7, {7, -8, 1, 2, 3, 4, 5}), 0x87812345u);
}

TEST(PacketBuilder, SeriesAdvanceSequenceAndTimeAcrossDayAndYear) {
    pb::Header h;
    h.year = 99;
    h.time = {365, 23, 59, 59, 900};
    h.seq = 9999;
    const Samples s(600, 1);
    // An Int16 packet has room for (1024 - 24) / 2 = 500 samples, and 500 samples at 100 per
    // second move the second packet's time by 5 s.
    const auto pkts = pb::make_dt_series(Encoding::Int16, h, s, 100.0);  // 500 + 100 samples
    ASSERT_EQ(pkts.size(), 2u);
    // 5 s later: 2000, day 1, 00:00:04.900; the sequence wraps to 0000.
    EXPECT_EQ(at(pkts[1], 3, 1), Bytes{0x00});
    EXPECT_EQ(at(pkts[1], 6, 6), (Bytes{0x00, 0x10, 0x00, 0x00, 0x49, 0x00}));
    EXPECT_EQ(at(pkts[1], 14, 2), (Bytes{0x00, 0x00}));
    EXPECT_EQ(at(pkts[1], 20, 2), (Bytes{0x01, 0x00}));
    pb::Time t{366, 23, 0, 0, 0};  // 2000 is a leap year
    int year = 0;
    // Both the time and the year are changed in place. One hour after 23:00 on day 366 the year
    // ends, so the day returns to 1.
    pb::advance(t, year, 3600 * 1000);
    EXPECT_EQ(year, 1);
    EXPECT_EQ(t.day, 1);
}

TEST(PacketBuilder, FilesHoldThePacketsBackToBack) {
    const std::string path = ::testing::TempDir() + "pb_files.pas";
    const Packet a = pb::make_packet("EH"), b = pb::make_dt_int16(pb::Header{}, Samples{1, 2});
    // Has to replace a file left by an earlier run, or the size checked below would be more than
    // three packets.
    pb::write_packets(path, {a, b});
    const std::vector<Packet> one{a};
    pb::append_packets(path, one);
    EXPECT_EQ(std::filesystem::file_size(path), 3072u);
    EXPECT_EQ(pb::read_packets(path), (std::vector<Packet>{a, b, a}));
    const auto all = pb::concat(std::vector<Packet>{a, b});
    // One byte short of two packets: the reader must drop the incomplete second one and still
    // return the first. The span only refers to all, which must therefore outlive the call.
    pb::write_bytes(path, std::span<const uint8_t>(all).first(2047));
    EXPECT_EQ(pb::read_packets(path), std::vector<Packet>{a});
    std::filesystem::remove(path);
    EXPECT_THROW(pb::write_packets("/nonexistent-dir/x.pas", {a}), std::runtime_error);
}

}  // namespace
