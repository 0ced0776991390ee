// Decoders of uncompressed 16- and 32-bit samples: byte order and sign,
// count limits with and without the header extension, round trips, and the
// real 16-bit recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "int_decoder.h"
#include "packet_builder.h"
#include "recording_samples.h"
#include "records.h"
#include "sample_buffer.h"

using namespace pk;

namespace {

using pb::Packet;
using Samples = std::vector<int32_t>;
using Decoder = void (*)(CHNLST_T*, const uint8_t*, int32_t*);

// Decodes an exact-size copy of the packet (a read past its end is caught by
// the address sanitizer) into a buffer first filled with a marker.
Samples decode(Decoder dec, const Packet& p, CHNLST_T* chn = nullptr) {
    std::vector<uint8_t> bytes(p.bytes().begin(), p.bytes().end());
    // Data_buf is shared by every call, so the marker keeps samples of an earlier decode from
    // passing for new ones if a decoder writes too few.
    std::fill(Data_buf, Data_buf + DATA_BUF_WORDS, 0x5A5A5A5A);
    CHNLST_T local;
    dec(chn ? chn : &local, bytes.data(), Data_buf);
    // The decoder leaves its sample count in word 0 and the samples from word 1 on. They are
    // copied out because the next decode overwrites the buffer.
    return Samples(Data_buf + 1, Data_buf + 1 + Data_buf[0]);
}

// Packet with the given count field, flags and sample bytes from `start`.
Packet raw(uint8_t format, unsigned count_bcd, uint8_t flags, size_t start,
           std::initializer_list<uint8_t> b) {
    pb::Header h;
    h.format = format;
    h.flags = flags;
    Packet p = pb::make_packet("DT", h);
    // The count goes in first, so bytes given for a `start` inside the header replace it. The
    // nibble check with start 20 depends on this order.
    p.bcd(PKT_NSAMP, count_bcd, 2).bytes_at(start, b);
    return p;
}

TEST(IntDecoder, ByteOrderAndSign) {
    // The high byte comes first: 0x80 0x00 is 0x8000, which as a signed 16-bit value is -32768.
    EXPECT_EQ(decode(Buf_16, raw(0x16, 3, 0, PKT_DATA, {0x00, 0x01, 0xFF, 0xFF, 0x80, 0x00})),
              (Samples{1, -1, -32768}));
    EXPECT_EQ(decode(Buf_16, raw(0x16, 2, 0, PKT_DATA, {0x7F, 0xFF, 0x12, 0x34})), (Samples{32767, 0x1234}));
    EXPECT_EQ(decode(Buf_32, raw(0x32, 3, 0, PKT_DATA,
                                 {0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0, 0, 0, 0x12, 0x34, 0x56, 0x78})),
              (Samples{-2, INT32_MIN, 0x12345678}));
}

TEST(IntDecoder, ExtensionFlagMovesTheFirstSampleToByte64) {
    // The 0x11 bytes at the normal start are decoys: a decoder that ignored the flag would return
    // 0x1111 (4369) instead of 7.
    Packet p = raw(0x16, 1, FLAG_EXT, PKT_DATA, {0x11, 0x11}).bytes_at(PKT_DATA_EXT, {0x00, 0x07});
    EXPECT_EQ(decode(Buf_16, p), Samples{7});
    p = raw(0x32, 1, FLAG_EXT, PKT_DATA, {1, 1, 1, 1}).bytes_at(PKT_DATA_EXT, {0xFF, 0xFF, 0xFF, 0xF9});
    EXPECT_EQ(decode(Buf_32, p), Samples{-7});
}

TEST(IntDecoder, CountIsCutToWhatTheSampleAreaHolds) {
    struct Case {
        Decoder dec;
        unsigned count_bcd;  // count field as decimal digits
        uint8_t flags;
        int32_t want;
    };
    // Without the extension 1000 bytes hold samples, so 500 of two bytes or 250 of four; with it
    // 960 bytes remain, so 480 or 240. Counts at, below and above these limits are covered, as is
    // zero.
    const Case cases[] = {
        {Buf_16, 600, 0, 500},         {Buf_32, 300, 0, 250},
        {Buf_16, 500, 0, 500},         {Buf_16, 9999, FLAG_EXT, 480},
        {Buf_32, 9999, FLAG_EXT, 240}, {Buf_32, 241, FLAG_EXT, 240},
        {Buf_16, 479, FLAG_EXT, 479},  {Buf_16, 0, 0, 0},
        {Buf_32, 0, FLAG_EXT, 0},
    };
    for (const Case& c : cases) {
        Packet p = raw(0, c.count_bcd, c.flags, PKT_DATA, {});
        // With all bits set, a sample of either width reads as -1, so one expected value serves
        // both decoders.
        p.fill(PKT_DATA, PKT_SIZE - PKT_DATA, 0xFF);
        const Samples got = decode(c.dec, p);
        // Data_buf still holds the result of the decode just above, so its count word can be
        // checked directly.
        EXPECT_EQ(Data_buf[0], c.want) << "count " << c.count_bcd << " flags " << int(c.flags);
        EXPECT_EQ(got, Samples(size_t(c.want), -1));
    }
    // Nibbles above 9 count as values: 0x0A 0x00 reads 1000, cut to 500.
    EXPECT_EQ(decode(Buf_16, raw(0x16, 0, 0, 20, {0x0A, 0x00})).size(), 500u);
}

TEST(IntDecoder, RandomSeriesRoundTripAndLeaveTheChannelAlone) {
    std::mt19937 rng(11);
    for (int flags : {0, int(FLAG_EXT)}) {
        for (int round = 0; round < 20; ++round) {
            // Lengths run to 600 and 300, past what a packet holds, so some rounds also cut the
            // series. The builder reports through used16 and used32 how many samples went in, and
            // only that prefix is expected back.
            Samples s16(1 + rng() % 600), s32(1 + rng() % 300);
            for (int32_t& v : s16) v = int16_t(rng());
            for (int32_t& v : s32) v = int32_t(rng());
            pb::Header h;
            h.flags = uint8_t(flags);
            CHNLST_T chn;
            chn.last = 12345;
            size_t used16 = 0, used32 = 0;
            const Packet p16 = pb::make_dt_int16(h, s16, &used16);
            const Packet p32 = pb::make_dt_int32(h, s32, &used32);
            EXPECT_EQ(decode(Buf_16, p16, &chn), Samples(s16.begin(), s16.begin() + ptrdiff_t(used16)));
            EXPECT_EQ(decode(Buf_32, p32, &chn), Samples(s32.begin(), s32.begin() + ptrdiff_t(used32)));
            EXPECT_EQ(used16, std::min<size_t>(s16.size(), flags ? 480 : 500));
            EXPECT_EQ(used32, std::min<size_t>(s32.size(), flags ? 240 : 250));
            EXPECT_EQ(chn.last, 12345);
        }
    }
}

TEST(IntDecoder, ArbitraryCountAndFlagBytesStayInsideThePacket) {
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
        Packet p;
        // Random nibbles reach 15, so the count can read as high as 16665, far above any limit.
        p.u8(PKT_NSAMP, uint8_t(rng())).u8(PKT_NSAMP + 1, uint8_t(rng())).flags(uint8_t(rng()));
        const Samples a = decode(Buf_16, p);
        ASSERT_LE(a.size(), p[PKT_FLAGS] & FLAG_EXT ? 480u : 500u);
        const Samples b = decode(Buf_32, p);
        ASSERT_LE(b.size(), p[PKT_FLAGS] & FLAG_EXT ? 240u : 250u);
    }
}

TEST(IntRecording, Int16FileDecodesToTheListedSamples) {
    const std::string dir = std::string(SHARED_DATA_DIR) + "/recordings/";
    if (!std::filesystem::exists(dir + "int16_3ch.pas"))
        GTEST_SKIP() << "recordings folder " << dir << " is absent";
    const auto got = pb::decode_packets(pb::read_packets(dir + "int16_3ch.pas"), nullptr);
    const auto want = pb::read_samples_txt(dir + "int16_3ch.samples.txt");
    // Checking for three channels first stops two empty results from comparing equal.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got, want);
}

}  // namespace
