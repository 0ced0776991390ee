// Records packed by MseedPacker, read back with libmseed: the encoding of
// each record follows the sample differences, every sample and record time
// comes back exactly, and records do not depend on how samples arrive.
#include "mseed_records.h"

#include <gtest/gtest.h>
#include <libmseed.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "mseed_read.h"
#include "temp_dir.h"

namespace {

using pk::MseedEncoding;

// The round-trip test compares each record with these four codes joined by dots, so its expected
// string must change together with them.
const pk::MseedCodes CODES{"XX", "STA01", "00", "HHZ"};
// 2026-12-18 03:14:44.123457 UTC: a start time with microseconds.
constexpr pk::MseedTime START = 1797563684123457;

std::vector<msread::Record> read_back(const std::vector<char>& bytes) {
    pkrun::TempDir dir;
    // The stream is a temporary that is closed at the end of this statement, so the bytes are in
    // the file before the next line reads it.
    std::ofstream(dir.path() / "r.mseed", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return msread::read(dir.path() / "r.mseed");
}

// Packs everything in one call: offset 0, no sample before, and flush on, so a last record that is
// not full comes out too. The caller's sequence is moved on by the packer. The checks are EXPECT
// because gtest's ASSERT cannot be used in a function that returns a value.
std::vector<char> pack_all(const std::vector<int32_t>& samples, double rate, int reclen, int32_t& sequence) {
    pk::MseedPacker packer(CODES, rate, reclen);
    std::vector<char> out;
    size_t packed = 0;
    EXPECT_TRUE(packer.pack(START, 0, samples, std::nullopt, true, sequence, out, packed)) << packer.error();
    EXPECT_EQ(packed, samples.size());
    return out;
}

TEST(MseedEncodingChoice, FollowsTheWidestDifference) {
    struct Case {
        const char* name;
        std::optional<int32_t> before;
        std::vector<int32_t> window;
        MseedEncoding expected;
    };
    // Steim-2 holds differences of at most 30 bits, so the range is -536870912 to 536870911, one
    // wider on the negative side.
    const int32_t steim2_max = (1 << 29) - 1;
    // The difference decides, not the size of the values. From 2^30 to 0 is -1073741824: too wide
    // for Steim-2, but within 32 bits, so Steim-1. From -1 to INT32_MAX is 2147483648, one more
    // than 32 bits hold, so plain integers. From 0 to INT32_MIN is exactly -2147483648 and still
    // fits Steim-1.
    const std::vector<Case> cases = {
        {"small", std::nullopt, {1, -3, 100, 7}, MseedEncoding::steim2},
        {"widest Steim-2 step up", 0, {steim2_max}, MseedEncoding::steim2},
        {"widest Steim-2 step down", 0, {-(1 << 29)}, MseedEncoding::steim2},
        {"one past Steim-2 up", 0, {steim2_max + 1}, MseedEncoding::steim1},
        {"one past Steim-2 down", 0, {-(1 << 29) - 1}, MseedEncoding::steim1},
        {"jump from the sample before", 1 << 30, {0, 1}, MseedEncoding::steim1},
        {"jump late in the window", std::nullopt, {0, 0, 0, 0, 1 << 30}, MseedEncoding::steim1},
        {"full 32-bit step", INT32_MIN, {INT32_MAX}, MseedEncoding::int32},
        {"32-bit step in the window", std::nullopt, {-1, INT32_MAX, 0}, MseedEncoding::int32},
        {"largest 32-bit difference", 0, {INT32_MAX, 0, INT32_MIN}, MseedEncoding::steim1},
    };
    for (const Case& c : cases) EXPECT_EQ(pk::mseed_encoding_for(c.before, c.window), c.expected) << c.name;
}

// Packs each case's samples and reads them back: values, times, header
// fields and the encoding of every record.
TEST(MseedPacker, RoundTripsEverySampleAndRecordTime) {
    struct Case {
        const char* name;
        int reclen;
        double rate;
        std::function<int32_t(size_t)> sample;
        size_t count;
        int encoding;  // of every record
    };
    std::mt19937 random(7);
    // The "full range" case reads this by index through a reference, so its count must not exceed
    // the 30000 values here.
    std::vector<int32_t> noise(30000);
    for (auto& v : noise) v = static_cast<int32_t>(random());
    // Each sample function must give every record the same kind of steps, since one encoding is
    // expected throughout. Alternating between 600000001 and -600000001 makes differences of
    // 1200000002, beyond Steim-2 but within Steim-1; alternating between the 32-bit extremes makes
    // 4294967295, which neither holds.
    const std::vector<Case> cases = {
        {"quiet 100 sps", 4096, 100.0, [](size_t i) { return static_cast<int32_t>(i % 17) - 8; }, 20000,
         DE_STEIM2},
        {"quiet 512-byte", 512, 100.0, [](size_t i) { return static_cast<int32_t>(i % 5); }, 3000, DE_STEIM2},
        // Above 2^24, where single-precision floats lose the last digits.
        {"large values", 4096, 250.0, [](size_t i) { return (1 << 24) + 1 + static_cast<int32_t>(i % 3); },
         9000, DE_STEIM2},
        {"steps beyond Steim-2", 4096, 200.0, [](size_t i) { return i % 2 ? 600000001 : -600000001; }, 9000,
         DE_STEIM1},
        {"full range", 4096, 40.0, [&](size_t i) { return noise[i]; }, 30000, DE_INT32},
        {"extremes", 512, 1.0, [](size_t i) { return i % 2 ? INT32_MAX : INT32_MIN; }, 500, DE_INT32},
        {"odd rate", 4096, 3.0, [](size_t i) { return static_cast<int32_t>(i); }, 15000, DE_STEIM2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> samples(c.count);
        for (size_t i = 0; i < c.count; ++i) samples[i] = c.sample(i);
        // Starting at 41 instead of 1 shows that numbering goes on from the caller's value. After
        // n records it holds 41 + n, the number for the next record.
        int32_t sequence = 41;
        const std::vector<char> bytes = pack_all(samples, c.rate, c.reclen, sequence);
        const auto records = read_back(bytes);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(bytes.size(), records.size() * static_cast<size_t>(c.reclen));
        EXPECT_EQ(sequence, 41 + static_cast<int32_t>(records.size()));
        size_t index = 0;
        for (size_t r = 0; r < records.size(); ++r) {
            const msread::Record& rec = records[r];
            EXPECT_EQ(rec.net + "." + rec.sta + "." + rec.loc + "." + rec.chan, "XX.STA01.00.HHZ");
            EXPECT_EQ(rec.quality, 'D');
            EXPECT_EQ(rec.byteorder, 1);
            EXPECT_EQ(rec.reclen, c.reclen);
            EXPECT_EQ(rec.encoding, c.encoding) << "record " << r;
            EXPECT_EQ(rec.sequence, 41 + static_cast<int>(r));
            EXPECT_EQ(rec.rate, c.rate);
            // The expected start is counted from START by the overall sample index, so an error
            // that adds up from record to record would show. At 3 samples a second, a period
            // rounded to 333333 microseconds would already be 1 short after three samples.
            EXPECT_EQ(rec.start, pk::mseed_sample_time(START, static_cast<int64_t>(index), c.rate))
                << "record " << r;
            for (int32_t v : rec.samples) {
                // Stops before samples[index] is read past its end, should the records hold more
                // samples than were packed.
                ASSERT_LT(index, samples.size());
                ASSERT_EQ(v, samples[index]) << "sample " << index;
                ++index;
            }
        }
        // Catches samples lost at the end, which the loop above cannot notice.
        EXPECT_EQ(index, samples.size());
    }
}

// A big step in the middle: the records around it drop to Steim-1, those
// far from it stay Steim-2.
TEST(MseedPacker, ChoosesTheEncodingPerRecord) {
    std::vector<int32_t> samples(40000, 5);
    // Makes two wide differences, up by 1073741819 and back down by as much, both within Steim-1's
    // range.
    samples[20000] = 1 << 30;
    int32_t sequence = 1;
    const auto records = read_back(pack_all(samples, 100.0, 4096, sequence));
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front().encoding, DE_STEIM2);
    EXPECT_EQ(records.back().encoding, DE_STEIM2);
    size_t index = 0;
    bool step_in_steim1 = false;
    for (const auto& r : records) {
        // True for just one record, the one whose half-open index range holds sample 20000; if
        // none did, the flag would stay false and the test fail.
        if (index <= 20000 && 20000 < index + r.samples.size()) step_in_steim1 = r.encoding == DE_STEIM1;
        index += r.samples.size();
    }
    EXPECT_TRUE(step_in_steim1);
    EXPECT_EQ(index, samples.size());
}

// Without flush only whole records come out, and the same samples fed in
// small pieces give the same bytes as fed at once.
TEST(MseedPacker, RecordsDoNotDependOnHowSamplesArrive) {
    std::mt19937 random(3);
    std::vector<int32_t> samples(50000);
    int32_t v = 0;
    // Steps run from -1000 to 1000, so the walk stays within 50 million either way and cannot
    // overflow.
    for (auto& s : samples) s = v += static_cast<int32_t>(random() % 2001) - 1000;
    int32_t seq_all = 1;
    const std::vector<char> all = pack_all(samples, 100.0, 4096, seq_all);

    pk::MseedPacker packer(CODES, 100.0, 4096);
    std::vector<char> out;
    // Samples handed in but not yet packed. The first of them lies offset samples after START, and
    // before is the value packed just ahead of it.
    std::vector<int32_t> pending;
    std::optional<int32_t> before;
    int64_t offset = 0;
    int32_t sequence = 1;
    // 777 does not divide 50000: 64 full pieces are followed by one of 272.
    for (size_t at = 0; at < samples.size(); at += 777) {
        const size_t end = std::min(samples.size(), at + 777);
        pending.insert(pending.end(), samples.begin() + static_cast<long>(at),
                       samples.begin() + static_cast<long>(end));
        // Flushing any earlier would close records that are not full, and the bytes would differ
        // from those packed at once.
        const bool last = end == samples.size();
        size_t packed = 0;
        ASSERT_TRUE(packer.pack(START, offset, pending, before, last, sequence, out, packed));
        EXPECT_EQ(out.size() % 4096, 0u);
        // Must run before the erase, while the last packed sample is still there. When nothing was
        // packed, packed - 1 would wrap around, and the earlier value still holds.
        if (packed > 0) before = pending[packed - 1];
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(packed));
        offset += static_cast<int64_t>(packed);
    }
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(sequence, seq_all);
    EXPECT_TRUE(out == all);
}

TEST(MseedCodes, RefusesCodesThatAreNotSeedCodes) {
    EXPECT_EQ(pk::mseed_codes_problem(CODES), "");
    EXPECT_EQ(pk::mseed_codes_problem({"X", "A", "", "BHZ"}), "");
    // Covers codes that are too long, too short or empty, and characters such as dots, a slash, a
    // space or lower case. An empty location is not among the faults, as the accepted codes above
    // show.
    const std::vector<pk::MseedCodes> bad = {
        {"XXX", "STA", "", "HHZ"}, {"", "STA", "", "HHZ"},      {"XX", "STATION", "", "HHZ"},
        {"XX", "", "", "HHZ"},     {"XX", "STA", "000", "HHZ"}, {"XX", "STA", "", "HH"},
        {"XX", "..", "", "HHZ"},   {"X/", "STA", "", "HHZ"},    {"xx", "STA", "", "HHZ"},
        {"XX", "S A", "", "HHZ"},
    };
    for (const auto& c : bad)
        EXPECT_NE(pk::mseed_codes_problem(c), "") << c.net << "." << c.sta << "." << c.loc << "." << c.chan;
}

}  // namespace
