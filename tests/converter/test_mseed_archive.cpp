// The SDS archive written through MseedChannelWriter, read back record by
// record with libmseed: paths and names, the split at UTC midnight, new
// records at time jumps, appending a later event, the rerun that adds
// nothing, and whole records after a full disk, a kill or two writers at
// once.
#include "mseed_archive.h"

#include <gtest/gtest.h>
#include <libmseed.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "mseed_read.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const pk::MseedCodes CODES{"XX", "STA01", "", "HHZ"};
constexpr double RATE = 100.0;

pk::MseedTime at(int year, int day, int hour, int min, int sec, int usec = 0) {
    return ms_time2hptime(year, day, hour, min, sec, usec);
}

// A piece of a recording: its first sample's time and its samples.
struct Chunk {
    pk::MseedTime first;
    std::vector<int32_t> samples;
};

// `count` samples from `first`, in pieces of `piece` as packets bring them.
std::vector<Chunk> event(pk::MseedTime first, size_t count, int32_t seed, size_t piece = 250) {
    std::vector<Chunk> out;
    std::mt19937 random(static_cast<unsigned>(seed));
    int32_t v = seed;
    for (size_t done = 0; done < count; done += piece) {
        Chunk c{pk::mseed_sample_time(first, static_cast<int64_t>(done), RATE), {}};
        for (size_t i = done; i < std::min(count, done + piece); ++i)
            c.samples.push_back(v += static_cast<int32_t>(random() % 201) - 100);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<msread::Timed> timed(const std::vector<Chunk>& chunks) {
    std::vector<msread::Timed> out;
    for (const Chunk& c : chunks)
        for (size_t i = 0; i < c.samples.size(); ++i)
            out.push_back({pk::mseed_sample_time(c.first, static_cast<int64_t>(i), RATE), c.samples[i]});
    return out;
}

class MseedArchiveTest : public testing::Test {
protected:
    fs::path root() const { return dir_.path() / "archive"; }
    fs::path day_file(int year, int doy, const pk::MseedCodes& codes = CODES) const {
        return root() / pk::sds_folder(codes, year) / pk::sds_file_name(codes, year, doy);
    }
    // Writes the chunks through one writer; false (and the error kept) when
    // the writer fails.
    bool write(const std::vector<Chunk>& chunks, int reclen = pk::MSEED_RECORD_LONG,
               const pk::MseedCodes& codes = CODES) {
        std::string why;
        auto archive = pk::MseedArchive::open(root().string(), why);
        EXPECT_TRUE(archive) << why;
        if (!archive) return false;
        pk::MseedChannelWriter writer(*archive, codes, RATE, reclen);
        bool ok = true;
        for (const Chunk& c : chunks) ok = ok && writer.add(c.first, c.samples);
        ok = ok && writer.finish();
        error_ = writer.error();
        refusals_ = writer.take_refusals();
        err_no_ = writer.err_no();
        failed_path_ = writer.failed_path();
        return ok;
    }
    // Every regular file below the root, relative to it.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root()))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), root()).string());
        return out;
    }

    pkrun::TempDir dir_;
    std::string error_;
    std::string failed_path_;
    std::vector<pk::MseedRefusal> refusals_;
    int err_no_ = 0;
};

TEST_F(MseedArchiveTest, SplitsAtUtcMidnightIntoSdsDayFiles) {
    // Ten seconds before the new year to ten seconds after it.
    const auto chunks = event(at(2026, 365, 23, 59, 50), 2000, 1);
    ASSERT_TRUE(write(chunks)) << error_;
    const pk::MseedCodes located{"XX", "STA01", "00", "HHZ"};
    ASSERT_TRUE(write(event(at(2026, 200, 1, 0, 0), 10, 2), pk::MSEED_RECORD_LONG, located)) << error_;
    EXPECT_EQ(files(), (std::set<std::string>{"2026/XX/STA01/HHZ.D/XX.STA01..HHZ.D.2026.365",
                                              "2027/XX/STA01/HHZ.D/XX.STA01..HHZ.D.2027.001",
                                              "2026/XX/STA01/HHZ.D/XX.STA01.00.HHZ.D.2026.200"}));
    const auto before = msread::read(day_file(2026, 365));
    const auto after = msread::read(day_file(2027, 1));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0].samples.size(), 1000u);
    EXPECT_EQ(after[0].start, at(2027, 1, 0, 0, 0));
    auto both = msread::timed(before);
    const auto later = msread::timed(after);
    both.insert(both.end(), later.begin(), later.end());
    EXPECT_EQ(both, timed(chunks));
}

TEST_F(MseedArchiveTest, TimeJumpsBeyondHalfASampleStartNewRecords) {
    const pk::MseedTime t0 = at(2026, 100, 12, 0, 0, 123456);
    std::vector<Chunk> chunks = event(t0, 300, 1);
    // 4 ms late: within half a sample, the run goes on.
    auto jitter = event(pk::mseed_sample_time(t0, 300, RATE) + 4000, 300, 2);
    // A gap of a second, then two seconds back (an overlap).
    auto gap = event(pk::mseed_sample_time(t0, 1600, RATE), 300, 3);
    auto overlap = event(pk::mseed_sample_time(t0, 1700, RATE), 300, 4);
    // A step of 6 ms: more than half a sample.
    auto step = event(pk::mseed_sample_time(t0, 2000, RATE) + 6000, 300, 5);
    for (auto* part : {&jitter, &gap, &overlap, &step})
        chunks.insert(chunks.end(), part->begin(), part->end());
    ASSERT_TRUE(write(chunks)) << error_;
    const auto records = msread::read(day_file(2026, 100));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].start, t0);
    EXPECT_EQ(records[0].samples.size(), 600u);
    EXPECT_EQ(records[1].start, gap[0].first);
    EXPECT_EQ(records[2].start, overlap[0].first);
    EXPECT_EQ(records[3].start, step[0].first);
    // The jittered piece keeps the run's times; every value is there in order.
    std::vector<int32_t> values;
    for (const auto& c : chunks) values.insert(values.end(), c.samples.begin(), c.samples.end());
    std::vector<int32_t> read;
    for (const auto& r : records) read.insert(read.end(), r.samples.begin(), r.samples.end());
    EXPECT_EQ(read, values);
}

TEST_F(MseedArchiveTest, LaterEventAppendsAndRerunsAddNothing) {
    const auto morning = event(at(2026, 50, 10, 0, 0), 30000, 1);
    const auto afternoon = event(at(2026, 50, 14, 0, 0), 500, 2);
    ASSERT_TRUE(write(morning)) << error_;
    const std::string first = pkrun::read_file(day_file(2026, 50));
    ASSERT_TRUE(write(afternoon)) << error_;
    const std::string both = pkrun::read_file(day_file(2026, 50));
    ASSERT_GT(both.size(), first.size());
    EXPECT_EQ(both.substr(0, first.size()), first);
    auto expected = timed(morning);
    const auto more = timed(afternoon);
    expected.insert(expected.end(), more.begin(), more.end());
    const auto records = msread::read(day_file(2026, 50));
    EXPECT_EQ(msread::timed(records), expected);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].sequence, static_cast<int>(i + 1));

    // The same recording again, whole or in part: not a byte changes.
    ASSERT_TRUE(write(morning)) << error_;
    ASSERT_TRUE(write(afternoon)) << error_;
    std::vector<Chunk> middle(morning.begin() + 20, morning.begin() + 30);
    ASSERT_TRUE(write(middle)) << error_;
    EXPECT_TRUE(refusals_.empty());
    EXPECT_TRUE(pkrun::read_file(day_file(2026, 50)) == both);

    // Other values at covered times are refused: nothing of them is added,
    // also where the times go on beyond what the file holds.
    ASSERT_TRUE(write(event(at(2026, 50, 10, 4, 50), 3000, 77, 250))) << error_;
    ASSERT_EQ(refusals_.size(), 1u);
    EXPECT_EQ(refusals_[0].path, day_file(2026, 50).string());
    EXPECT_EQ(refusals_[0].at, at(2026, 50, 10, 4, 50));
    EXPECT_TRUE(pkrun::read_file(day_file(2026, 50)) == both);
}

TEST_F(MseedArchiveTest, RerunFillsInOnlyWhatIsMissing) {
    // A first run that ended early wrote the first 10000 samples.
    const auto whole = event(at(2026, 51, 8, 0, 0), 20000, 9);
    std::vector<Chunk> part(whole.begin(), whole.begin() + 40);
    ASSERT_TRUE(write(part)) << error_;
    ASSERT_TRUE(write(whole)) << error_;
    // A recording reaching further back (the same samples where the times
    // are shared) adds the samples before too.
    auto earlier = event(at(2026, 51, 7, 59, 50), 1000, 4);
    earlier.insert(earlier.end(), whole.begin(), whole.begin() + 2);
    ASSERT_TRUE(write(earlier)) << error_;
    EXPECT_TRUE(refusals_.empty());
    std::map<pk::MseedTime, int> seen;
    for (const auto& s : msread::timed(msread::read(day_file(2026, 51)))) ++seen[s.time];
    EXPECT_EQ(seen.size(), 21000u);
    for (const auto& [time, n] : seen) ASSERT_EQ(n, 1) << "sample at " << time << " written twice";
    for (const auto& s : timed(whole)) EXPECT_EQ(seen.count(s.time), 1u);
    const auto records = msread::read(day_file(2026, 51));
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].sequence, static_cast<int>(i + 1));
}

TEST_F(MseedArchiveTest, ShortRecordsOnRequest) {
    const auto chunks = event(at(2026, 52, 0, 0, 0), 5000, 3);
    ASSERT_TRUE(write(chunks, pk::MSEED_RECORD_SHORT)) << error_;
    const auto records = msread::read(day_file(2026, 52));
    ASSERT_GT(records.size(), 3u);
    for (const auto& r : records) EXPECT_EQ(r.reclen, 512);
    EXPECT_EQ(fs::file_size(day_file(2026, 52)), records.size() * 512);
    EXPECT_EQ(msread::timed(records), timed(chunks));
}

TEST_F(MseedArchiveTest, RefusesLinksAndDamagedDayFiles) {
    // A link where the day file would go: refused, its target untouched.
    const fs::path folder = root() / pk::sds_folder(CODES, 2026);
    fs::create_directories(folder);
    std::ofstream(dir_.path() / "victim") << "keep";
    fs::create_symlink(dir_.path() / "victim", day_file(2026, 53));
    EXPECT_FALSE(write(event(at(2026, 53, 0, 0, 0), 100, 1)));
    EXPECT_NE(error_.find("XX.STA01..HHZ.D.2026.053"), std::string::npos) << error_;
    EXPECT_EQ(pkrun::read_file(dir_.path() / "victim"), "keep");

    // A link in place of a folder of the tree.
    fs::create_directories(dir_.path() / "elsewhere");
    fs::create_directories(root() / "2025" / "XX");
    fs::create_directory_symlink(dir_.path() / "elsewhere", root() / "2025" / "XX" / "STA01");
    EXPECT_FALSE(write(event(at(2025, 53, 0, 0, 0), 100, 1)));
    EXPECT_TRUE(fs::is_empty(dir_.path() / "elsewhere"));

    // A day file that does not end in a whole record is left as it is.
    ASSERT_TRUE(write(event(at(2026, 54, 0, 0, 0), 100, 1))) << error_;
    { std::ofstream(day_file(2026, 54), std::ios::app) << "half a record"; }
    const std::string damaged = pkrun::read_file(day_file(2026, 54));
    EXPECT_FALSE(write(event(at(2026, 54, 1, 0, 0), 100, 1)));
    EXPECT_NE(error_.find("whole miniSEED record"), std::string::npos) << error_;
    EXPECT_EQ(pkrun::read_file(day_file(2026, 54)), damaged);
}

// Noise that only 32-bit integer records hold: a megabyte of records fast.
std::vector<Chunk> noise(pk::MseedTime first, size_t count) {
    std::vector<Chunk> out;
    std::mt19937 random(11);
    for (size_t done = 0; done < count; done += 1000) {
        Chunk c{pk::mseed_sample_time(first, static_cast<int64_t>(done), RATE), {}};
        for (size_t i = 0; i < 1000; ++i) c.samples.push_back(static_cast<int32_t>(random()));
        out.push_back(std::move(c));
    }
    return out;
}

// What is in the day file is a whole number of records holding the first
// samples of the recording, in order.
void expect_whole_prefix(const fs::path& file, const std::vector<Chunk>& chunks) {
    const auto records = msread::read(file);
    EXPECT_EQ(fs::file_size(file), records.size() * static_cast<size_t>(pk::MSEED_RECORD_LONG));
    const auto got = msread::timed(records);
    const auto all = timed(chunks);
    ASSERT_LE(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
}

TEST_F(MseedArchiveTest, FullDiskLeavesWholeRecords) {
    fs::create_directory(root());
    if (::mount("tmpfs", root().c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{root()};
    const auto chunks = noise(at(2026, 55, 0, 0, 0), 200000);
    EXPECT_FALSE(write(chunks));
    EXPECT_EQ(err_no_, ENOSPC) << error_;
    EXPECT_EQ(failed_path_, (day_file(2026, 55)).string());
    const auto size = fs::file_size(day_file(2026, 55));
    EXPECT_GT(size, 100000u);
    expect_whole_prefix(day_file(2026, 55), chunks);
}

// A file size limit that ends inside a record: the write of that record is
// short, and the record's bytes that got through are cut off again.
TEST_F(MseedArchiveTest, ShortWriteIsCutBackToTheLastWholeRecord) {
    const auto chunks = noise(at(2026, 58, 0, 0, 0), 100000);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10 * 4096 + 1000, 10 * 4096 + 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = write(chunks);
        ::_exit(!ok && err_no_ == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail with EFBIG";
    EXPECT_EQ(fs::file_size(day_file(2026, 58)), 10u * 4096);
    expect_whole_prefix(day_file(2026, 58), chunks);
}

TEST_F(MseedArchiveTest, KilledWriterLeavesWholeRecords) {
    const auto chunks = noise(at(2026, 56, 0, 0, 0), 4000000);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write(chunks);
        ::_exit(0);
    }
    const fs::path file = day_file(2026, 56);
    for (int i = 0; i < 2000 && !(fs::exists(file) && fs::file_size(file) > 2000000); ++i) ::usleep(5000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    expect_whole_prefix(file, chunks);
}

// Two writers of the same day file at once (two campaign jobs): the lock
// keeps their records apart, and each one's samples are all there.
TEST_F(MseedArchiveTest, WritersOfOneDayFileTakeTurns) {
    const auto morning = noise(at(2026, 57, 6, 0, 0), 400000);
    const auto evening = noise(at(2026, 57, 18, 0, 0), 400000);
    std::vector<pid_t> children;
    for (const auto* part : {&morning, &evening}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(write(*part) ? 0 : 1);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto records = msread::read(day_file(2026, 57));
    EXPECT_EQ(fs::file_size(day_file(2026, 57)), records.size() * 4096);
    std::set<pk::MseedTime> times;
    for (const auto& s : msread::timed(records)) times.insert(s.time);
    for (const auto* part : {&morning, &evening})
        for (const auto& s : timed(*part)) ASSERT_EQ(times.count(s.time), 1u);
    EXPECT_EQ(times.size(), 800000u);
}

}  // namespace
