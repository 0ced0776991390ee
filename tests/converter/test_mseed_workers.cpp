// Channel writers on worker threads: the same day files, byte for byte, as
// writers run in line, however many workers and however little may wait for
// them; a failing channel says so and leaves the others alone.
#include "mseed_workers.h"

#include <gtest/gtest.h>
#include <libmseed.h>

#include <filesystem>
#include <map>
#include <random>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr double RATE = 100.0;

// Each channel number gives its own station, so codes(1) is XX, ST1, an empty location and HHZ,
// and no two channels share a day file.
pk::MseedCodes codes(int channel) { return {"XX", "ST" + std::to_string(channel), "", "HHZ"}; }

// Every file below root with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    // Keys are paths relative to root, so trees written under different folders compare equal when
    // names and bytes match.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = pkrun::read_file(e.path());
    return out;
}

// Six channels fed packet by packet, interleaved, over a midnight, with a
// gap on channel 2: through MseedChannelWriter in line, or through workers.
void write_channels(const fs::path& root, int threads, size_t max_waiting) {
    std::string error;
    auto archive = pk::MseedArchive::open(root.string(), error);
    // A failed ASSERT leaves only this helper; the calling test goes on, so it has to check the
    // files itself.
    ASSERT_TRUE(archive) << error;
    std::vector<std::unique_ptr<pk::MseedChannelWriter>> direct;
    std::unique_ptr<pk::MseedWorkers> workers;
    // Declared after the pool and the archive, so these channels are destroyed before both.
    std::vector<std::unique_ptr<pk::MseedWorkers::Channel>> pooled;
    // A negative count selects the in-line writers; 0 still goes through MseedWorkers, with no
    // threads.
    if (threads < 0) {
        for (int c = 0; c < 6; ++c)
            direct.push_back(std::make_unique<pk::MseedChannelWriter>(*archive, codes(c), RATE, 4096));
    } else {
        workers = std::make_unique<pk::MseedWorkers>(static_cast<unsigned>(threads), max_waiting);
        for (int c = 0; c < 6; ++c)
            pooled.push_back(
                std::make_unique<pk::MseedWorkers::Channel>(*workers, *archive, codes(c), RATE, 4096));
    }
    // 400 packets of 250 samples at 100 Hz last 1000 s, so data from 23:50 pass midnight after 600
    // s, at packet 240.
    const pk::MseedTime start = ms_time2hptime(2026, 300, 23, 50, 0, 0);
    // The fixed seed and the fixed draw order give every call the same samples, without which the
    // trees could not be compared.
    std::mt19937 random(1);
    std::vector<int32_t> level(6, 0);
    for (int64_t packet = 0; packet < 400; ++packet) {
        for (int c = 0; c < 6; ++c) {
            std::vector<int32_t> samples(250);
            // Channel 5 is full-range noise (32-bit records), the others walk.
            for (auto& s : samples)
                s = c == 5 ? static_cast<int32_t>(random())
                           : level[c] += static_cast<int32_t>(random() % 301u) - 150;
            // Packet 100 of channel 2 ends before sample 25250 and packet 101 starts at 25250 +
            // 777 = 26027, a gap of 7.77 s.
            const pk::MseedTime first =
                pk::mseed_sample_time(start, packet * 250 + (c == 2 && packet > 100 ? 777 : 0), RATE);
            const bool ok = threads < 0 ? direct[c]->add(first, samples) : pooled[c]->add(first, samples);
            ASSERT_TRUE(ok);
        }
    }
    for (int c = 0; c < 6; ++c) ASSERT_TRUE(threads < 0 ? direct[c]->finish() : pooled[c]->finish());
}

TEST(MseedWorkers, WriteTheSameArchiveAsWritersInLine) {
    pkrun::TempDir dir;
    write_channels(dir.path() / "line", -1, 0);
    const auto expected = tree(dir.path() / "line");
    // Six channels times two days; this also keeps an empty tree from serving as the reference.
    ASSERT_EQ(expected.size(), 12u);
    struct Case {
        int threads;
        size_t max_waiting;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1 << 20}, Case{3, 1 << 20}, Case{3, 1000}}) {
        // Two cases use three threads, so the folder name needs the waiting limit as well.
        const fs::path root =
            dir.path() / ("pool" + std::to_string(c.threads) + "_" + std::to_string(c.max_waiting));
        write_channels(root, c.threads, c.max_waiting);
        EXPECT_TRUE(tree(root) == expected) << c.threads << " workers, " << c.max_waiting << " waiting";
    }
}

TEST(MseedWorkers, FailingChannelSaysWhyAndOthersGoOn) {
    pkrun::TempDir dir;
    std::string error;
    auto archive = pk::MseedArchive::open((dir.path() / "a").string(), error);
    ASSERT_TRUE(archive);
    const pk::MseedTime start = ms_time2hptime(2026, 10, 0, 0, 0, 0);
    const fs::path folder = dir.path() / "a" / pk::sds_folder(codes(1), 2026);
    fs::create_directories(folder);
    fs::create_symlink("/dev/null", folder / pk::sds_file_name(codes(1), 2026, 10));
    pk::MseedWorkers workers(2, 1 << 20);
    pk::MseedWorkers::Channel good(workers, *archive, codes(0), RATE, 4096);
    pk::MseedWorkers::Channel bad(workers, *archive, codes(1), RATE, 4096);
    // One block is 65536 samples, or 655.36 s at RATE.
    std::vector<int32_t> samples(1 << 16, 7);
    EXPECT_TRUE(good.add(start, samples));
    bool refused = false;
    // The refusal may come some blocks after the cause, so adding goes on until it shows, for at
    // most 200 blocks.
    for (int i = 0; i < 200 && !refused; ++i)
        refused = !bad.add(pk::mseed_sample_time(start, i << 16, RATE), samples);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(bad.finish());
    // The two dots in a row enclose the empty location code, and 010 is day 10 of the year.
    EXPECT_NE(bad.error().find("XX.ST1..HHZ.D.2026.010"), std::string::npos) << bad.error();
    EXPECT_TRUE(good.finish());
    EXPECT_GT(fs::file_size(dir.path() / "a" / pk::sds_folder(codes(0), 2026) /
                            pk::sds_file_name(codes(0), 2026, 10)),
              0u);
}

}  // namespace
