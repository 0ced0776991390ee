// Samples held back until a channel's rate is settled: the same blocks, in
// the same order, whether they stayed in memory or went to a temporary file;
// the file leaves no name behind, and a folder where none can be made is
// said.
#include "sample_hold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Block {
    int64_t time;
    std::vector<int32_t> samples;
    bool operator==(const Block&) const = default;
};

std::vector<Block> blocks() {
    std::vector<Block> out;
    for (int k = 0; k < 40; ++k) {
        Block b{1000000LL * k, std::vector<int32_t>(static_cast<size_t>(50 + k * 7))};
        std::iota(b.samples.begin(), b.samples.end(), k * 1000 - 20000);
        out.push_back(b);
    }
    return out;
}

TEST(SampleHold, ReplaysTheBlocksInOrderFromMemoryOrFile) {
    for (const size_t memory : {size_t{1} << 20, size_t{100}, size_t{0}}) {
        SCOPED_TRACE(memory);
        pkrun::TempDir dir;
        pk::SampleHold hold(dir.path().string(), memory);
        EXPECT_TRUE(hold.empty());
        for (const Block& b : blocks()) ASSERT_TRUE(hold.add(b.time, b.samples)) << hold.error();
        EXPECT_EQ(hold.spilled(), memory < (size_t{1} << 20));
        // No file of the hold is seen in the folder.
        EXPECT_TRUE(fs::is_empty(dir.path()));
        std::vector<Block> back;
        ASSERT_TRUE(hold.replay([&](int64_t t, std::span<const int32_t> s) {
            back.push_back({t, std::vector<int32_t>(s.begin(), s.end())});
            return true;
        })) << hold.error();
        EXPECT_EQ(back, blocks());
        EXPECT_TRUE(hold.empty());
    }
}

TEST(SampleHold, StoppedReplayAndAFolderWithoutRoom) {
    pkrun::TempDir dir;
    pk::SampleHold hold(dir.path().string(), 10);
    for (const Block& b : blocks()) ASSERT_TRUE(hold.add(b.time, b.samples));
    int taken = 0;
    EXPECT_FALSE(hold.replay([&](int64_t, std::span<const int32_t>) { return ++taken < 3; }));
    EXPECT_EQ(taken, 3);

    const std::string missing = (dir.path() / "gone").string();
    pk::SampleHold nowhere(missing, 60);
    EXPECT_TRUE(nowhere.add(0, blocks()[0].samples));
    EXPECT_FALSE(nowhere.add(1, blocks()[1].samples));
    EXPECT_NE(nowhere.error().find("cannot make a temporary file in '" + missing + "'"), std::string::npos)
        << nowhere.error();
}

}  // namespace
