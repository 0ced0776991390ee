// Whole conversions whose samples must land in the right file at the right
// time: units recording two data streams that share event numbers, the rate
// estimated from the data when no event header gives one (with samples
// discarded or cut), and begin times before the reference time of an event
// header that arrives after the data.  Every file is read back and compared
// with what was encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "packet_layout.h"
#include "records.h"
#include "sac_reader.h"
#include "tracking_fixture.h"

using namespace pk;

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kUnit = 0x1234;
constexpr size_t KCMPNM = 600 - 440;  // in the character block
constexpr int B = 5, E = 6, O = 7;    // float header words
constexpr int NZHOUR = 2;             // integer word 72 (hour, then minute, second, msec)

std::vector<int32_t> ramp(int n, int32_t start, int32_t step = 1) {
    std::vector<int32_t> v;
    for (int k = 0; k < n; ++k) v.push_back(start + k * step);
    return v;
}

std::vector<float> as_floats(const std::vector<int32_t>& v) { return {v.begin(), v.end()}; }

class StreamTimingTest : public trk::TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        Log_on = 0;
    }
    void TearDown() override {
        if (result_ != -1) {
            EXPECT_EQ(result_, 0) << "the conversion loop ends with 0";
        }
        trk::TrackingTest::TearDown();
    }

    static pb::Header header(const char* type, int event, int stream, int seq) {
        pb::Header h;
        h.type = type;
        h.unit = kUnit;
        h.event = event;
        h.stream = stream;
        h.seq = seq;
        return h;
    }
    // A bank-0 header or trailer: 4-character rate, trigger and first-sample
    // times (a trailer repeats its header's).
    static pb::Packet eh(int event, int stream, int seq, const char* rate, const char* trg, const char* first,
                         const char* type = "EH") {
        return pb::make_packet(type, header(type, event, stream, seq))
            .text(eh::RATE, rate, 4)
            .text(eh::TRIGGER_TYPE, "CON ")
            .text(eh::TRIGGER_TIME, trg, 16)
            .text(eh::FIRST_TIME, first, 16);
    }
    static pb::Packet et(int event, int stream, int seq, const char* rate, const char* trg,
                         const char* first) {
        return eh(event, stream, seq, rate, trg, first, "ET");
    }
    static pb::Packet dt(pb::Encoding enc, int event, int stream, int channel, int seq, const pb::Time& t,
                         const std::vector<int32_t>& samples, int32_t prev = 0) {
        pb::Header h = header("DT", event, stream, seq);
        h.channel = channel;
        h.time = t;
        size_t used = 0;
        pb::Packet p = pb::make_dt(enc, h, samples, &used, prev);
        EXPECT_EQ(used, samples.size()) << "the samples fit one packet";
        return p;
    }
    static pb::Packet dt16(int event, int stream, int channel, int seq, const pb::Time& t,
                           const std::vector<int32_t>& samples) {
        return dt(pb::Encoding::Int16, event, stream, channel, seq, t, samples);
    }

    sacread::SacFile sac(const std::string& name) const {
        const sacread::SacFile f = sacread::read(out_ / name);
        EXPECT_TRUE(f.ok) << name;
        EXPECT_TRUE(f.finished()) << name;
        return f;
    }
};

// Stream 0 at 100 samples per second and stream 1 at 10, both event 5,
// interleaved: one file each, with its own samples, interval, times and
// component name, and a QC block each.
TEST_F(StreamTimingTest, TwoStreamsWithOneEventNumberGiveTwoFiles) {
    Qcc_on = 1;
    const char* t0 = "2005061100000000";
    const std::vector<int32_t> s0a = ramp(100, 1000), s0b = ramp(100, 1100);
    const std::vector<int32_t> s1a = ramp(10, -7, -1), s1b = ramp(10, -17, -1);
    convert({eh(5, 0, 1, "100 ", "2005061100000500", t0), eh(5, 1, 1, "10  ", "2005061100000250", t0),
             dt16(5, 0, 0, 2, {61, 10, 0, 0, 0}, s0a), dt16(5, 1, 0, 2, {61, 10, 0, 0, 0}, s1a),
             dt16(5, 0, 0, 3, {61, 10, 0, 1, 0}, s0b), dt16(5, 1, 0, 3, {61, 10, 0, 1, 0}, s1b),
             et(5, 1, 4, "10  ", "2005061100000250", t0), et(5, 0, 4, "100 ", "2005061100000500", t0)});

    EXPECT_EQ(trk::listing(out_),
              (std::vector<std::string>{"2005061100000000_01234_1_1.sac", "2005061100000000_01234_2_1.sac",
                                        "ID1234.qcc", "input.qcc"}));
    struct Want {
        const char* file;
        std::vector<int32_t> samples;
        float delta, e, o;
        const char* kcmpnm;
    };
    std::vector<int32_t> all0 = s0a, all1 = s1a;
    all0.insert(all0.end(), s0b.begin(), s0b.end());
    all1.insert(all1.end(), s1b.begin(), s1b.end());
    for (const Want& w : {Want{"2005061100000000_01234_1_1.sac", all0, 0.01f, 1.99f, 0.5f, "1234-1-1"},
                          Want{"2005061100000000_01234_2_1.sac", all1, 0.1f, 1.9f, 0.25f, "1234-2-1"}}) {
        const sacread::SacFile f = sac(w.file);
        EXPECT_EQ(f.samples, as_floats(w.samples)) << w.file;
        EXPECT_EQ(f.npts(), static_cast<int32_t>(w.samples.size())) << w.file;
        EXPECT_FLOAT_EQ(f.delta(), w.delta) << w.file;
        EXPECT_EQ(f.f[B], 0.0f) << w.file;
        EXPECT_FLOAT_EQ(f.f[E], w.e) << w.file;
        EXPECT_FLOAT_EQ(f.f[O], w.o) << w.file;
        EXPECT_EQ(f.text(KCMPNM, 8), w.kcmpnm) << w.file;
    }
    // One QC block per stream, each with its own statistics.
    const std::string qcc = out_text("ID1234.qcc");
    EXPECT_EQ(trk::count_of(qcc, "   Channel  0:"), 2u) << qcc;
    EXPECT_NE(qcc.find("   Channel  0:    1000.0000    1199.0000     199.0000    1099.5000"),
              std::string::npos)
        << qcc;
    EXPECT_NE(qcc.find("   Channel  0:     -26.0000      -7.0000      19.0000     -16.5000"),
              std::string::npos)
        << qcc;
}

// No event header: the rate comes from the data, 250 samples per packet and
// packets 2.5 s apart (100 per second), whatever -T discards and -S cuts.
struct EstimateCase {
    const char* name;
    uint32_t skip;
    uint32_t limit;
};

class EstimateTest : public StreamTimingTest, public testing::WithParamInterface<EstimateCase> {};

TEST_P(EstimateTest, IntervalMatchesTheTrueRateAndBeginCountsTheDiscardedSamples) {
    const EstimateCase& c = GetParam();
    Smp_skip = c.skip;
    Smp_limit = c.limit;
    std::vector<pb::Packet> pkts;
    std::vector<int32_t> all;
    for (int k = 0; k < 4; ++k) {
        const std::vector<int32_t> s = ramp(250, 10000 * k - 3000, 7);
        all.insert(all.end(), s.begin(), s.end());
        pkts.push_back(dt(pb::Encoding::Steim1, 9, 0, 2, k + 1, {61, 10, 0, 2 * k + k / 2, 500 * (k % 2)}, s,
                          k == 0 ? 0 : all[all.size() - s.size() - 1]));
    }
    convert(pkts);

    const size_t first = std::min<size_t>(c.skip, all.size());
    const size_t npts = std::min<size_t>(all.size() - first, c.limit);
    const std::vector<int32_t> want(all.begin() + static_cast<long>(first),
                                    all.begin() + static_cast<long>(first + npts));
    const sacread::SacFile f = sac("2005061100000000_01234_1_3.sac");
    EXPECT_EQ(f.samples, as_floats(want));
    EXPECT_FLOAT_EQ(f.delta(), 0.01f);
    EXPECT_FLOAT_EQ(f.f[B], static_cast<float>(first * 0.01));
    EXPECT_FLOAT_EQ(f.f[E], static_cast<float>((first + npts - 1) * 0.01));
}

INSTANTIATE_TEST_SUITE_P(Cases, EstimateTest,
                         testing::Values(EstimateCase{"Plain", 0, 4294967295u},
                                         EstimateCase{"Skip50", 50, 4294967295u},
                                         EstimateCase{"SkipBeyondOnePacket", 300, 4294967295u},
                                         EstimateCase{"Limit100", 0, 100},
                                         EstimateCase{"Skip50Limit100", 50, 100}),
                         [](const testing::TestParamInfo<EstimateCase>& i) { return i.param.name; });

// Data from 10:00:00, then an event header whose first-sample time is
// 10:00:05: the reference time is the header's, so the channel begins 5 s
// before it.  The origin is signed like the begin: a trigger before the
// reference time gives a negative O, so that it is drawn where it was.
struct LateHeaderCase {
    const char* name;
    uint32_t skip;
    const char* trg;
    float b, e, o;
};

class LateHeaderTest : public StreamTimingTest, public testing::WithParamInterface<LateHeaderCase> {};

TEST_P(LateHeaderTest, BeginIsNegativeAndSamplesKeepTheirTimes) {
    const LateHeaderCase& c = GetParam();
    Smp_skip = c.skip;
    const std::vector<int32_t> s1 = ramp(100, 1), s2 = ramp(100, 101);
    convert({dt16(3, 0, 0, 1, {61, 10, 0, 0, 0}, s1), eh(3, 0, 2, "100 ", c.trg, "2005061100005000"),
             dt16(3, 0, 0, 3, {61, 10, 0, 1, 0}, s2), et(3, 0, 4, "100 ", c.trg, "2005061100005000")});

    const sacread::SacFile f = sac("2005061100000000_01234_1_1.sac");
    std::vector<int32_t> all = s1;
    all.insert(all.end(), s2.begin(), s2.end());
    EXPECT_EQ(f.samples, as_floats({all.begin() + c.skip, all.end()}));
    EXPECT_FLOAT_EQ(f.delta(), 0.01f);
    const int32_t nz[] = {10, 0, 5, 0};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f.i[NZHOUR + k], nz[k]) << "reference time word " << k;
    EXPECT_FLOAT_EQ(f.f[B], c.b);
    EXPECT_FLOAT_EQ(f.f[E], c.e);
    EXPECT_FLOAT_EQ(f.f[O], c.o);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateHeaderTest,
    testing::Values(LateHeaderCase{"TriggerAfter", 0, "2005061100006000", -5.0f, -3.01f, 1.0f},
                    LateHeaderCase{"TriggerBefore", 0, "2005061100002000", -5.0f, -3.01f, -3.0f},
                    LateHeaderCase{"TriggerOneSecondBefore", 0, "2005061100004000", -5.0f, -3.01f, -1.0f},
                    LateHeaderCase{"Skip20", 20, "2005061100006000", -4.8f, -3.01f, 1.0f}),
    [](const testing::TestParamInfo<LateHeaderCase>& i) { return i.param.name; });

// Two streams with overlapping events that share their numbers, several
// channels each, in mixed encodings, all packets shuffled (each channel's
// own in order): every file holds exactly its channel's samples at its
// stream's interval.  Some events end with their trailer (while the other
// stream's event of that number goes on), the others at the end of the input.
TEST_F(StreamTimingTest, ShuffledStreamsAndEventsKeepEveryChannelApart) {
    Qcc_on = 1;
    Log_on = 1;
    constexpr int kChannels = 4, kPackets = 5, kSamples = 20;
    const char* rates[] = {"100 ", "20  "};
    const double rate[] = {100.0, 20.0};
    const pb::Encoding enc[] = {pb::Encoding::Steim2, pb::Encoding::Int32};
    using Key = std::tuple<int, int, int>;  // stream, event, channel
    std::map<Key, std::vector<int32_t>> expected;
    std::map<Key, int> next_packet;
    std::map<std::pair<int, int>, int> seq;  // stream, event
    std::map<std::pair<int, int>, std::string> firsts;
    std::vector<Key> pending;
    std::vector<pb::Packet> pkts;
    for (int s = 0; s < 2; ++s)
        for (int e = 1; e <= 2; ++e) {
            // Events start 30 s apart; both streams' event e start together.
            char first[17];
            std::snprintf(first, sizeof first, "20050611000%02d000", (e - 1) * 30);
            firsts[{s, e}] = first;
            pkts.push_back(eh(e, s, ++seq[{s, e}], rates[s], first, first));
            for (int c = 0; c < kChannels; ++c) pending.emplace_back(s, e, c);
        }

    std::mt19937 rng(20261217);
    std::uniform_int_distribution<int32_t> value(-500000, 500000);
    std::map<std::pair<int, int>, int> channels_done;
    while (!pending.empty()) {
        std::uniform_int_distribution<size_t> pick(0, pending.size() - 1);
        const size_t i = pick(rng);
        const Key key = pending[i];
        const auto [s, e, c] = key;
        const int k = next_packet[key]++;
        std::vector<int32_t>& all = expected[key];
        const int32_t prev = all.empty() ? 0 : all.back();
        std::vector<int32_t> samples;
        for (int j = 0; j < kSamples; ++j) samples.push_back(value(rng));
        all.insert(all.end(), samples.begin(), samples.end());
        const long long ms = (e - 1) * 30000LL + static_cast<long long>(k * kSamples * 1000 / rate[s]);
        pb::Time t{61, 10, static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
                   static_cast<int>(ms % 1000)};
        pkts.push_back(dt(enc[s], e, s, c, ++seq[{s, e}], t, samples, prev));
        if (k + 1 < kPackets) continue;
        pending.erase(pending.begin() + static_cast<long>(i));
        // Event 1 of each stream ends with its trailer after its last packet.
        if (e == 1 && ++channels_done[{s, e}] == kChannels) {
            const char* first = firsts[{s, e}].c_str();
            pkts.push_back(et(e, s, ++seq[{s, e}], rates[s], first, first));
        }
    }
    convert(pkts);

    EXPECT_EQ(N_opn_fls, 0);
    for (const auto& [key, samples] : expected) {
        const auto [s, e, c] = key;
        char file[64];
        std::snprintf(file, sizeof file, "20050611000%02d000_01234_%d_%d.sac", (e - 1) * 30, s + 1, c + 1);
        const sacread::SacFile f = sac(file);
        EXPECT_EQ(f.samples, as_floats(samples)) << file;
        EXPECT_FLOAT_EQ(f.delta(), static_cast<float>(1.0 / rate[s])) << file;
        EXPECT_EQ(f.f[B], 0.0f) << file;
        EXPECT_FLOAT_EQ(f.f[E], static_cast<float>((kPackets * kSamples - 1) / rate[s])) << file;
    }
    EXPECT_EQ(sacread::find_all(out_).size(), expected.size());
    const std::string log = out_text("ID1234.pkl");
    EXPECT_EQ(log.find("out of sequence"), std::string::npos) << "each stream's event has its own sequence";
    // Two events ended by trailers, two by the end of the input.
    EXPECT_EQ(trk::count_of(out_text("ID1234.qcc"), "No ET block for U:1234 E:0002"), 2u);
}

}  // namespace
