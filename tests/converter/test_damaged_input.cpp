// Damaged recordings never crash pk_sac and never cost what was already
// converted: the real recordings are cut at odd lengths and overwritten with
// random and hostile bytes, converted, and every SAC file written must be
// finished and valid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "packet_layout.h"
#include "pk_run.h"
#include "sac_reader.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

const char* const kRecordings[] = {"steim1_3ch.pas", "int16_3ch.pas"};

std::string recording_path(const char* name) { return std::string(SHARED_DATA_DIR) + "/recordings/" + name; }

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converts bytes in a fresh directory; returns the exit status and the
// samples of every SAC file by file name.  Fails the test when a SAC file is
// not finished.
struct Conversion {
    int status = -1;
    std::map<std::string, std::vector<float>> files;
};

Conversion convert(const std::vector<uint8_t>& bytes, const std::vector<std::string>& switches) {
    pkrun::TempDir dir;
    const fs::path in = dir.path() / "input.pas";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::create_directory(dir.path() / "out");
    std::vector<std::string> args = switches;
    args.push_back("input.pas");
    args.push_back("out");
    Conversion c;
    c.status =
        pkrun::run(PK_SAC_PATH, args, dir.path(), {"PKU=" + (dir.path() / "none.ini").string()}).status;
    for (const auto& path : sacread::find_all(dir.path() / "out")) {
        const auto sac = sacread::read(path);
        EXPECT_TRUE(sac.finished()) << path.filename() << " size " << sac.size << " npts " << sac.npts();
        c.files[path.filename().string()] = sac.samples;
    }
    return c;
}

class DamagedInput : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!fs::exists(SHARED_DATA_DIR))
            GTEST_SKIP() << "real recordings absent (" << SHARED_DATA_DIR << " not found)";
        original_ = read_bytes(recording_path(GetParam()));
        ASSERT_GT(original_.size(), 4096u);
    }
    std::vector<uint8_t> original_;
};

}  // namespace

TEST_P(DamagedInput, TruncatedInputKeepsEveryWholePacket) {
    const Conversion full = convert(original_, {"-VN"});
    ASSERT_EQ(full.status, 0);
    ASSERT_FALSE(full.files.empty());
    const size_t n = original_.size();
    for (size_t cut : {size_t{1}, size_t{1023}, size_t{1025}, size_t{3000}, n / 2 + 7, n - 1023, n - 1}) {
        const std::vector<uint8_t> part(original_.begin(), original_.begin() + static_cast<long>(cut));
        const Conversion c = convert(part, {"-VN", "-QY"});
        EXPECT_EQ(c.status, 0) << "cut at " << cut;
        // What the whole packets before the cut hold is converted exactly as
        // in the full run: each file is a prefix of its full counterpart.
        for (const auto& [name, samples] : c.files) {
            const auto it = full.files.find(name);
            ASSERT_NE(it, full.files.end()) << name << " (cut at " << cut << ")";
            ASSERT_LE(samples.size(), it->second.size());
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), it->second.begin()))
                << name << " (cut at " << cut << ")";
        }
    }
}

TEST_P(DamagedInput, RandomBytesAnywhere) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 12; ++round) {
        std::vector<uint8_t> bytes = original_;
        const int hits = 1 + static_cast<int>(rng() % 64);
        for (int k = 0; k < hits; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
        const Conversion c = convert(bytes, {"-VN", "-QY", "-DY"});
        EXPECT_EQ(c.status, 0) << "round " << round;
    }
}

TEST_P(DamagedInput, HostileHeaderFields) {
    // Header bytes a damaged recorder or disk could leave: BCD nibbles above
    // 9, huge counts, unknown data formats, stream and channel bytes up to
    // 0xFF, sequence and event numbers out of range.
    struct Hit {
        size_t offset;
        std::vector<uint8_t> values;
    };
    const Hit hits[] = {
        {PKT_YEAR, {0xFF, 0x9A}},                      // year
        {PKT_TIME, {0xFF, 0xAA, 0x99}},                // day of year and hour
        {PKT_TIME + 4, {0xFF}},                        // milliseconds
        {PKT_BYTES, {0x99, 0xFF, 0x00}},               // byte count
        {PKT_SEQ, {0xFF, 0x00, 0x99}},                 // sequence number
        {PKT_EVENT, {0xFF, 0xAB}},                     // event number
        {PKT_STREAM, {0xFF, 0x99, 0x5A}},              // stream
        {PKT_CHANNEL, {0xFF, 0x99, 0x3F}},             // channel
        {PKT_NSAMP, {0x99, 0xFF, 0x00}},               // sample count
        {PKT_FLAGS, {0xFF, 0x08, 0x04}},               // flags
        {PKT_FORMAT, {0x05, 0xC3, 0x33, 0x17, 0xFF}},  // data format
        {eh::RATE, {0x00, 0xFF, '/'}},                 // sample rate text of event headers
    };
    std::mt19937 rng(777);
    const size_t packets = original_.size() / 1024;
    for (const auto& hit : hits) {
        std::vector<uint8_t> bytes = original_;
        for (size_t p = 0; p < packets; ++p)
            if (rng() % 3 == 0) bytes[p * 1024 + hit.offset] = hit.values[rng() % hit.values.size()];
        const Conversion c = convert(bytes, {"-VN", "-QY", "-DY"});
        EXPECT_EQ(c.status, 0) << "offset " << hit.offset;
    }
}

TEST_P(DamagedInput, RandomSteimFrames) {
    // Data areas full of random words: any code, sub-code and count.
    std::mt19937 rng(4242);
    std::vector<uint8_t> bytes = original_;
    for (size_t p = 0; p < bytes.size() / 1024; ++p)
        if (bytes[p * 1024] == 'D' && bytes[p * 1024 + 1] == 'T' && rng() % 2 == 0)
            for (size_t off = 64; off < 1024; ++off) bytes[p * 1024 + off] = static_cast<uint8_t>(rng());
    for (uint8_t format : {0xC0, 0xC2, 0x16, 0x32}) {
        for (size_t p = 0; p < bytes.size() / 1024; ++p)
            if (bytes[p * 1024] == 'D' && bytes[p * 1024 + 1] == 'T') bytes[p * 1024 + 23] = format;
        const Conversion c = convert(bytes, {"-VN", "-QY"});
        EXPECT_EQ(c.status, 0) << "format " << int(format);
        EXPECT_FALSE(c.files.empty());
    }
}

std::string recording_name(const testing::TestParamInfo<const char*>& param) {
    const std::string n = param.param;
    return n.substr(0, n.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Recordings, DamagedInput, testing::ValuesIn(kRecordings), recording_name);
