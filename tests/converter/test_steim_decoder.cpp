// Steim-1 and Steim-2 decoders: round trips through the test encoders, the
// continuity and end checks with their log report, hand-made frames for the
// irregular cases, arbitrary bytes, and the real recording.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "log_file.h"
#include "packet.h"
#include "golden_text.h"
#include "packet_builder.h"
#include "recording_samples.h"
#include "records.h"
#include "run_settings.h"
#include "sample_buffer.h"
#include "steim_decoder.h"

using namespace pk;

namespace {

using pb::Encoding;
using pb::Packet;
using Samples = std::vector<int32_t>;
using Decoder = void (*)(CHNLST_T*, const uint8_t*, int32_t*);

using golden::contents;
using golden::File;

// What log_block writes for the packet: the report ends with it.
std::string dump_of(const Packet& p) {
    File f(std::tmpfile());
    log_block(f.get(), p.data(), 0);
    return contents(f.get());
}

std::string report(uint32_t x0, uint32_t xn, int n, uint32_t calc_start, uint32_t p, int count) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "     Read start 0x%08X  stop 0x%08X  samples %d\r\n"
                  "     Calc start 0x%08X  stop 0x%08X  samples %d\r\n",
                  x0, xn, n, calc_start, p, count);
    return text;
}

Decoder decoder(Encoding e) { return e == Encoding::Steim1 ? Buf_c0 : Buf_c2; }

// One channel of one event with its unit's log file; logging on unless a
// test turns it off.
class SteimChannel : public ::testing::Test {
protected:
    void SetUp() override {
        saved_log_on_ = Log_on;
        Log_on = 1;
        log_.reset(std::tmpfile());
        ASSERT_NE(log_, nullptr);
        unit_.log_fp = log_.get();
        chn_.unit = &unit_;
    }
    void TearDown() override { Log_on = saved_log_on_; }

    Samples decode(Decoder dec, const Packet& p) {
        // An exact-size copy, so that a read past the packet is caught by
        // the address sanitizer.
        std::vector<uint8_t> bytes(p.bytes().begin(), p.bytes().end());
        dec(&chn_, bytes.data(), Data_buf);
        return Samples(Data_buf + 1, Data_buf + 1 + Data_buf[0]);
    }
    std::string log_text() { return contents(log_.get()); }

    uint16_t saved_log_on_ = 0;
    File log_;
    UNIT_T unit_;
    CHNLST_T chn_;
};

// Random series whose differences come in runs of one width, the widths
// covering every field size of both encodings.
Samples random_series(std::mt19937& rng, size_t n, int max_width, int32_t start) {
    static constexpr int WIDTHS[] = {1, 4, 5, 6, 8, 10, 15, 16, 30, 32};
    Samples s;
    s.reserve(n);
    uint32_t v = uint32_t(start);
    int width = 8;
    for (size_t i = 0; i < n; ++i) {
        if (i % 37 == 0) {
            do width = WIDTHS[rng() % std::size(WIDTHS)];
            while (width > max_width);
        }
        const int64_t lim = int64_t(1) << (width - 1);
        const int64_t d = std::uniform_int_distribution<int64_t>(-lim, lim - 1)(rng);
        v += uint32_t(d);
        s.push_back(int32_t(v));
    }
    return s;
}

class SteimRoundTrip : public SteimChannel, public ::testing::WithParamInterface<Encoding> {};

TEST_P(SteimRoundTrip, RandomSeriesOverManyPacketsDecodeExactlyWithoutReport) {
    const Encoding enc = GetParam();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const int max_width = enc == Encoding::Steim1 ? 32 : 30;
        const Samples series = random_series(rng, 3000 + rng() % 3000, max_width, int32_t(rng()));
        chn_.last = 0;
        Samples got;
        // The first difference leads from a sample within reach of Steim-2.
        const int32_t prev = int32_t(uint32_t(series[0]) - (rng() >> (33 - max_width)));
        for (const Packet& p : pb::make_dt_series(enc, pb::Header{}, series, 0.0, prev)) {
            const Samples part = decode(decoder(enc), p);
            got.insert(got.end(), part.begin(), part.end());
        }
        ASSERT_EQ(got, series) << "seed " << seed;
        EXPECT_EQ(chn_.last, series.back());
    }
    EXPECT_EQ(log_text(), "");
}

TEST_P(SteimRoundTrip, ExtremeValuesAndDifferences) {
    const Encoding enc = GetParam();
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    constexpr int32_t L30 = (1 << 29) - 1;  // largest 30-bit difference
    const std::vector<Samples> cases =
        enc == Encoding::Steim1
            ? std::vector<Samples>{{MIN, MAX, MIN, 0, MAX, -1, MIN + 1}, {MAX, MAX, MAX}, {-1, 0, 1}}
            : std::vector<Samples>{{0, L30, 0, -L30 - 1, -1, 7, -8, 0, 15, -16},
                                   {MAX, MAX - L30, MAX, MIN + L30 - 1, MIN, MAX}};
    for (const Samples& s : cases) {
        chn_.last = 0;
        size_t used = 0;
        const Packet p = pb::make_dt(enc, pb::Header{}, s, &used, s[0]);  // first difference 0
        ASSERT_EQ(used, s.size());
        EXPECT_EQ(decode(decoder(enc), p), s);
    }
    EXPECT_EQ(log_text(), "");
}

TEST_P(SteimRoundTrip, FullestPacketsFillTheBuffer) {
    // Steim-1: 223 words of four 8-bit differences; Steim-2: 223 words of
    // seven 4-bit differences, the largest output of any packet.
    const Encoding enc = GetParam();
    const size_t most = enc == Encoding::Steim1 ? 892 : 1561;
    Samples s;
    for (size_t i = 0; i < most + 10; ++i) s.push_back(int32_t(i % 2 ? -3 : 3));
    size_t used = 0;
    const Packet p = pb::make_dt(enc, pb::Header{}, s, &used);
    ASSERT_EQ(used, most);
    EXPECT_EQ(decode(decoder(enc), p), Samples(s.begin(), s.begin() + ptrdiff_t(most)));
    EXPECT_EQ(Data_buf[0], int32_t(most));
    EXPECT_EQ(log_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Both, SteimRoundTrip, ::testing::Values(Encoding::Steim1, Encoding::Steim2),
                         [](const auto& p) { return p.param == Encoding::Steim1 ? "Steim1" : "Steim2"; });

// Two consecutive packets of one channel, the second chained to the first.
struct Pair {
    Samples a{100, 90, 95, -5, 20};
    Samples b{27, 30, -200, -190};
    Packet first = pb::make_dt_steim1(pb::Header{}, a);
    Packet second = pb::make_dt_steim1(pb::Header{}, b, nullptr, a.back());
};

TEST_F(SteimChannel, ChainedPacketsPassAndStartMismatchIsReportedAndDecodedFromX0) {
    Pair pr;
    EXPECT_EQ(decode(Buf_c0, pr.first), pr.a);
    EXPECT_EQ(decode(Buf_c0, pr.second), pr.b);
    EXPECT_EQ(log_text(), "");

    // X0 one higher: the first difference no longer leads from `last`.
    chn_.last = pr.a.back();
    pr.second.be32(pb::STEIM_X0, uint32_t(pr.b[0] + 1));
    Samples shifted = pr.b;
    for (int32_t& v : shifted) ++v;
    EXPECT_EQ(decode(Buf_c0, pr.second), shifted);
    EXPECT_EQ(chn_.last, pr.b.back());  // Xn, not the integrated value
    EXPECT_EQ(log_text(), report(uint32_t(pr.b[0] + 1), uint32_t(pr.b.back()), 4, uint32_t(pr.b[0]),
                                 uint32_t(pr.b.back() + 1), 4) +
                              dump_of(pr.second));
}

TEST_F(SteimChannel, FirstPacketOfAChannelIsNeverAStartMismatch) {
    Pair pr;
    chn_.last = 0;
    EXPECT_EQ(decode(Buf_c0, pr.second), pr.b);  // chained to a sample never seen
    EXPECT_EQ(log_text(), "");
}

TEST_F(SteimChannel, CountMismatchIsReportedWithBothCountsAndKeepsTheSamples) {
    const Samples s{-5, -3, -4, 1000, 70000};
    Packet p = pb::make_dt_steim2(pb::Header{}, s).nsamp(7);
    EXPECT_EQ(decode(Buf_c2, p), s);
    EXPECT_EQ(chn_.last, 70000);
    // last was 0: the calculated start is 0 plus the first difference (-5).
    EXPECT_EQ(log_text(), report(0xFFFFFFFB, 70000, 7, 0xFFFFFFFB, 70000, 5) + dump_of(p));
}

TEST_F(SteimChannel, WrongXnIsReportedAndBecomesLast) {
    const Samples s{1, 2, 3};
    Packet p = pb::make_dt_steim1(pb::Header{}, s).be32(pb::STEIM_XN, 0x80000000u);
    EXPECT_EQ(decode(Buf_c0, p), s);
    EXPECT_EQ(chn_.last, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(log_text(), report(1, 0x80000000u, 3, 1, 3, 3) + dump_of(p));
}

TEST_F(SteimChannel, WithLoggingOffAFailingPacketWritesNothingButSetsLastToXn) {
    Log_on = 0;
    Packet p = pb::make_dt_steim1(pb::Header{}, Samples{1, 2, 3}).nsamp(9).be32(pb::STEIM_XN, 44);
    EXPECT_EQ(decode(Buf_c0, p), (Samples{1, 2, 3}));
    EXPECT_EQ(chn_.last, 44);
    EXPECT_EQ(log_text(), "");
}

TEST_F(SteimChannel, ExtensionFlagDoesNotMoveTheFrames) {
    pb::Header h;
    h.flags = pb::FLAG_EXT;
    Packet p = pb::make_dt_steim2(h, Samples{9, 8, 7});
    p.fill(PKT_DATA, PKT_DATA_EXT - PKT_DATA, 0xFF);
    EXPECT_EQ(decode(Buf_c2, p), (Samples{9, 8, 7}));
    EXPECT_EQ(log_text(), "");
}

// Hand-made packet: X0, Xn, count and the given frame 1 codes and words.
Packet frames(int32_t x0, int32_t xn, int n, std::initializer_list<int> codes1,
              std::initializer_list<uint32_t> words_from3, uint8_t format) {
    pb::Header h;
    h.nsamp = n;
    h.format = format;
    Packet p = pb::make_packet("DT", h);
    p.steim(1, 0, pb::code_word(codes1)).be32(pb::STEIM_X0, uint32_t(x0)).be32(pb::STEIM_XN, uint32_t(xn));
    int k = 3;
    for (uint32_t w : words_from3) p.steim(1, k++, w);
    return p;
}

TEST_F(SteimChannel, Steim1CodeZeroInWord3GivesFirstDifferenceZero) {
    // d1 = 0: the first sample is X0 plus the first difference of word 4.
    const Packet p = frames(1000, 1008, 4, {0, 0, 0, 0, 1}, {0x7F7F7F7F, 0x0203FF04}, 0xC0);
    EXPECT_EQ(decode(Buf_c0, p), (Samples{1002, 1005, 1004, 1008}));
    EXPECT_EQ(log_text(), "");
}

TEST_F(SteimChannel, Steim1HalfWordsAndWholeWord) {
    // 0xFFFF0001 holds -1 and +1; a code-3 word is one 32-bit difference.
    const Packet p = frames(-1, 0x7FFFFFFF, 3, {0, 0, 0, 2, 3}, {0xFFFF0001, 0x7FFFFFFF}, 0xC0);
    EXPECT_EQ(decode(Buf_c0, p), (Samples{-1, 0, 0x7FFFFFFF}));
    EXPECT_EQ(log_text(), "");
}

TEST_F(SteimChannel, Steim2FirstDifferenceComesFromTheFirstCodedWord) {
    // Word 3 has code 0, word 4 code 1: d1 is the first byte of word 4.
    const Packet p = frames(50, 56, 4, {0, 0, 0, 0, 1}, {0xFFFFFFFF, 0x0203FF04}, 0xC2);
    chn_.last = 48;  // 48 + 2 = X0: continuous
    EXPECT_EQ(decode(Buf_c2, p), (Samples{50, 53, 52, 56}));
    EXPECT_EQ(log_text(), "");
}

TEST_F(SteimChannel, Steim2FrameOneWithoutDataStartsFromX0AndGoesOnInLaterFrames) {
    Packet p = frames(10, 13, 4, {}, {}, 0xC2);
    p.steim(2, 0, pb::code_word({0, 1})).steim(2, 1, 0x05FFFFFF);  // differences 5, -1, -1, -1
    chn_.last = 10;                                                // d1 = 0, so last must equal X0
    EXPECT_EQ(decode(Buf_c2, p), (Samples{15, 14, 13, 12}));
    EXPECT_EQ(log_text(), report(10, 13, 4, 10, 12, 4) + dump_of(p));
}

TEST_F(SteimChannel, Steim2EveryLayoutAndItsFirstDifference) {
    struct Case {
        int nfields;
        std::initializer_list<int32_t> d;
    };
    const Case cases[] = {{1, {-(1 << 29)}},          {2, {16383, -16384}},    {3, {511, -512, 7}},
                          {4, {127, -128, 0, 1}},     {5, {31, -32, 1, 2, 3}}, {6, {15, -16, 1, 2, 3, 4}},
                          {7, {7, -8, 1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        Samples expect;
        int32_t v = 1000;
        for (int32_t d : c.d) expect.push_back(v += d);
        const Packet p =
            frames(expect.front(), expect.back(), c.nfields, {0, 0, 0, pb::steim2_code(c.nfields)},
                   {pb::steim2_word(c.nfields, c.d)}, 0xC2);
        chn_.last = 1000;
        EXPECT_EQ(decode(Buf_c2, p), expect) << c.nfields << " fields";
    }
    EXPECT_EQ(log_text(), "");
}

TEST_F(SteimChannel, Steim2InvalidSubCodesPrintTheWTypeAndYieldNothing) {
    // Word 3: code 3 with sub-code 3, taken whole as the first difference;
    // word 4: code 2 with sub-code 0; word 5: four 8-bit differences.
    const uint32_t bad3 = 0xC0000001, bad2 = 0x00000005;
    const Packet p = frames(7, 0, 4, {0, 0, 0, 3, 2, 1}, {bad3, bad2, 0x01010101}, 0xC2);
    ::testing::internal::CaptureStdout();
    const Samples got = decode(Buf_c2, p);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error in Steim2 W-type (3) for C=2\nError in Steim2 W-type (0) for C=2\n");
    const int32_t start = int32_t(7u - bad3);
    EXPECT_EQ(got, (Samples{start + 1, start + 2, start + 3, start + 4}));
    EXPECT_EQ(chn_.last, 0);  // Xn of a failed packet
}

TEST(SteimCodes, CodeWordSplitsIntoSixteenCodesWordZeroFirst) {
    uint8_t table[16];
    C0_flag_clr(table);
    EXPECT_EQ(std::vector<uint8_t>(table, table + 16), std::vector<uint8_t>(16, 0));
    C0_flag_cvt(0x1B000003u, table);  // 00 01 10 11, zeros, ..., 11
    EXPECT_EQ(std::vector<uint8_t>(table, table + 16),
              (std::vector<uint8_t>{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
}

TEST(SteimCodes, GetBitsSignExtendsAndRejectsBadWidths) {
    struct Case {
        uint32_t word;
        int shift, width;
        int32_t want;
    };
    const Case cases[] = {
        {0x0F000000, 24, 4, -1},         {0x07000000, 24, 4, 7},
        {0x20000000, 0, 30, -(1 << 29)}, {0x3FFF8000, 15, 15, -1},
        {0x12345678, 0, 32, 0x12345678}, {0x80000000, 0, 32, std::numeric_limits<int32_t>::min()},
        {0xFFFFFFFF, 28, 8, 15},  // bits above 31 are 0
        {0xFFFFFFFF, 0, 0, 0},           {0xFFFFFFFF, 0, 33, 0},
        {0xFFFFFFFF, 33, 4, 0},          {0xFFFFFFFF, 32, 4, 0},
        {0xFFFFFFFF, -1, 4, 0},          {0xFFFFFFFF, 4, -3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Steim2_get_bits(c.word, c.shift, c.width), c.want)
            << std::hex << c.word << std::dec << " shift " << c.shift << " width " << c.width;
}

TEST(SteimArbitraryBytes, NeverReadOutsideThePacketNorOverfillTheBuffer) {
    const uint16_t saved = Log_on;
    Log_on = 1;
    File log(std::tmpfile());
    UNIT_T unit;
    unit.log_fp = log.get();
    CHNLST_T chn;
    chn.unit = &unit;
    std::mt19937 rng(7);
    std::vector<uint8_t> pkt(1024);
    std::vector<int32_t> buf(DATA_BUF_WORDS);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 2000; ++i) {
        for (uint8_t& b : pkt) b = uint8_t(rng());
        (i % 2 ? Buf_c0 : Buf_c2)(&chn, pkt.data(), buf.data());
        ASSERT_GE(buf[0], 0);
        ASSERT_LE(buf[0], 1561);
    }
    ::testing::internal::GetCapturedStdout();
    Log_on = saved;
}

// Everything a decoder leaves behind for one packet.
struct Outcome {
    Samples buf;  // the count, then the samples
    int32_t last;
    std::string console;
    bool operator==(const Outcome&) const = default;
};

// One channel with its own log, for running one decoder over a packet
// stream.  The buffer is exactly as large as the decoders may fill, so that
// a write past it is caught by the address sanitizer.
struct Lane {
    File log{std::tmpfile()};
    UNIT_T unit;
    CHNLST_T chn;
    std::vector<int32_t> buf = std::vector<int32_t>(1562);
    Lane() {
        unit.log_fp = log.get();
        chn.unit = &unit;
    }
    Outcome run(Decoder dec, const std::vector<uint8_t>& pkt) {
        ::testing::internal::CaptureStdout();
        dec(&chn, pkt.data(), buf.data());
        std::string console = ::testing::internal::GetCapturedStdout();
        return {Samples(buf.begin(), buf.begin() + 1 + buf[0]), chn.last, console};
    }
};

// A packet whose frames hold random words under code words drawn in one of
// several ways: every code and sub-code mixed, one code throughout (the
// fullest packets among them), or mostly code 0.  The header count and X0
// are random; bytes 20-21 may hold nibbles above 9.
std::vector<uint8_t> random_steim_packet(std::mt19937& rng) {
    std::vector<uint8_t> pkt(PKT_SIZE);
    for (uint8_t& b : pkt) b = uint8_t(rng());
    const int mode = int(rng() % 4);
    const uint32_t one_code = rng() % 4;
    const uint32_t one_sub = rng() % 4;
    for (int f = 0; f < 15; ++f) {
        uint8_t* frame = pkt.data() + PKT_DATA_EXT + 64 * f;
        uint32_t codes = 0;
        for (int k = 0; k < 16; ++k) {
            const uint32_t c = mode == 0 ? rng() % 4 : mode == 1 ? one_code : rng() % 8 == 0 ? rng() % 4 : 0;
            codes = codes << 2 | c;
            if (mode == 1 && k > 0) frame[4 * k] = uint8_t((frame[4 * k] & 0x3F) | one_sub << 6);
        }
        for (int i = 0; i < 4; ++i) frame[i] = uint8_t(codes >> (24 - 8 * i));
    }
    return pkt;
}

void put_be32(std::vector<uint8_t>& pkt, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) pkt[off + i] = uint8_t(v >> (24 - 8 * i));
}

// The eight-lane decoders against the word-by-word ones over many packets:
// random ones (start, end and count checks failing, invalid sub-codes on the
// console) and the same packets mended so that all checks pass, chained
// from packet to packet.  Whole outcomes are compared, the logs at the end.
TEST(SteimFastPath, AgreesWithTheWordByWordDecodersOnEveryKindOfPacket) {
    const uint16_t saved = Log_on;
    Log_on = 1;
    struct Seen {
        int passed = 0, invalid = 0, fullest = 0, failed = 0;
    };
    struct Decoders {
        Decoder fast, reference;
        const char* name;
    };
    for (const auto& [fast, reference, name] :
         {Decoders{Buf_c0, Buf_c0_by_word, "Steim-1"}, Decoders{Buf_c2, Buf_c2_by_word, "Steim-2"}}) {
        std::mt19937 rng(2026);
        Lane a, b;
        Seen seen;
        for (int i = 0; i < 3000; ++i) {
            std::vector<uint8_t> pkt = random_steim_packet(rng);
            const bool mend = i % 2 == 1;
            if (mend) {
                // Xn and the count set to what the packet decodes to, X0
                // so that it follows the previous packet half the time.
                Lane probe;
                probe.chn.last = 0;
                const Outcome o = probe.run(reference, pkt);
                if (o.buf[0] > 0) {
                    put_be32(pkt, PKT_DATA_EXT + 8, uint32_t(o.buf.back()));
                    const unsigned n = unsigned(o.buf[0]);
                    pkt[PKT_NSAMP] = uint8_t((n / 1000) << 4 | (n / 100) % 10);
                    pkt[PKT_NSAMP + 1] = uint8_t((n / 10) % 10 << 4 | n % 10);
                }
                if (i % 4 == 1) a.chn.last = b.chn.last = 0;
            }
            const long logged = std::ftell(b.log.get());
            const Outcome got = a.run(fast, pkt), want = b.run(reference, pkt);
            ASSERT_EQ(got, want) << name << " packet " << i;
            const bool reported = std::ftell(b.log.get()) != logged;
            seen.passed += !reported;
            seen.failed += reported;
            seen.invalid += !want.console.empty();
            seen.fullest += want.buf[0] > 1561 - 8;
        }
        EXPECT_EQ(contents(a.log.get()), contents(b.log.get())) << name;
        // The stream reached the paths that matter (only Steim-2 packets
        // fill the buffer and have invalid words).
        EXPECT_GT(seen.passed, 100) << name;
        EXPECT_GT(seen.failed, 100) << name;
        if (std::string(name) == "Steim-2") {
            EXPECT_GT(seen.invalid, 100) << name;
            EXPECT_GT(seen.fullest, 10) << name;  // the last words near the buffer's end
        }
    }
    Log_on = saved;
}

TEST(SteimRecording, Steim1FileDecodesToTheListedSamples) {
    const std::string dir = std::string(SHARED_DATA_DIR) + "/recordings/";
    if (!std::filesystem::exists(dir + "steim1_3ch.pas"))
        GTEST_SKIP() << "recordings folder " << dir << " is absent";
    const uint16_t saved = Log_on;
    Log_on = 1;
    File log(std::tmpfile());
    const auto got = pb::decode_packets(pb::read_packets(dir + "steim1_3ch.pas"), log.get());
    Log_on = saved;
    const auto want = pb::read_samples_txt(dir + "steim1_3ch.samples.txt");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got, want);
    EXPECT_EQ(contents(log.get()), "");  // every packet passes its check
}

}  // namespace
