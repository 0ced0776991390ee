// pk_mseed_merge on staged archives written by the archive's own writer: the
// samples arrive in the archive as staged, merging again adds nothing, other
// samples at a held time are refused with the archive left as it was, and
// nothing below a staged root is reached through a link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mseed_archive.h"
#include "mseed_read.h"
#include "pk_run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr pk::MseedTime T0 = 1797552000000000LL;  // 2026-12-18T00:00:00Z
constexpr pk::MseedTime MINUTE = 60 * pk::MSEED_SECOND;

std::vector<int32_t> wave(size_t n, int32_t scale) {
    std::vector<int32_t> s(n);
    for (size_t k = 0; k < n; ++k) s[k] = static_cast<int32_t>((k * 37 % 101) * scale) - 50 * scale;
    return s;
}

// Every file below dir (relative path -> content).
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink())
            files[e.path().lexically_relative(dir).generic_string()] = pkrun::read_file(e.path());
    return files;
}

// The samples of every day file below dir, with their times, by file name.
std::map<std::string, std::vector<msread::Timed>> samples(const fs::path& dir) {
    std::map<std::string, std::vector<msread::Timed>> out;
    for (const auto& [rel, bytes] : tree(dir)) {
        auto timed = msread::timed(msread::read(dir / rel));
        std::sort(timed.begin(), timed.end(),
                  [](const msread::Timed& a, const msread::Timed& b) { return a.time < b.time; });
        out[fs::path(rel).filename().string()] = timed;
    }
    return out;
}

class MseedMerge : public testing::Test {
protected:
    // Writes samples of one channel into the archive at root, as pk_sac
    // --mseed does.
    void write(const fs::path& root, const pk::MseedCodes& codes, pk::MseedTime first,
               const std::vector<int32_t>& s, double rate = 100.0, int reclen = pk::MSEED_RECORD_LONG) {
        std::string error;
        const auto archive = pk::MseedArchive::open(root.string(), error);
        ASSERT_TRUE(archive) << error;
        pk::MseedChannelWriter w(*archive, codes, rate, reclen);
        ASSERT_TRUE(w.add(first, s)) << w.error();
        ASSERT_TRUE(w.finish()) << w.error();
        ASSERT_TRUE(w.take_refusals().empty());
    }
    pkrun::Result merge(std::vector<std::string> args) {
        pkrun::Options opt;
        opt.workdir = dir_.path();
        opt.capture_err = true;
        return pkrun::run(PK_MSEED_MERGE_PATH, args, opt);
    }
    fs::path path(const std::string& name) const { return dir_.path() / name; }

    const pk::MseedCodes z_{"XX", "STA01", "", "HHZ"};
    const pk::MseedCodes n_{"XX", "STA01", "00", "HHN"};
    pkrun::TempDir dir_;
};

// Two staged archives, one channel on the same day in both and a second
// channel in short records across midnight: the archive holds exactly the
// staged samples, with their codes, rates and record lengths, and a second
// merge leaves every byte as after the first.
TEST_F(MseedMerge, StagedSamplesArriveAndMergingAgainAddsNothing) {
    write(path("a"), z_, T0 + 10 * MINUTE, wave(3000, 7));
    write(path("a"), n_, T0 - MINUTE, wave(24000, 3), 200.0, pk::MSEED_RECORD_SHORT);
    write(path("b"), z_, T0 + 40 * MINUTE, wave(2500, 11));

    ASSERT_EQ(merge({"sds", "a", "b"}).status, 0);
    const auto once = tree(path("sds"));
    ASSERT_EQ(once.size(), 3u);  // HHZ one day, HHN two
    auto staged = samples(path("a"));
    for (const auto& [name, s] : samples(path("b")))
        staged[name].insert(staged[name].end(), s.begin(), s.end());
    for (auto& [name, s] : staged)
        std::sort(s.begin(), s.end(), [](const auto& x, const auto& y) { return x.time < y.time; });
    EXPECT_EQ(samples(path("sds")), staged);
    for (const auto& [rel, bytes] : once)
        for (const msread::Record& r : msread::read(path("sds") / rel)) {
            EXPECT_EQ(r.reclen, r.chan == "HHN" ? 512 : 4096) << rel;
            EXPECT_EQ(r.rate, r.chan == "HHN" ? 200.0 : 100.0) << rel;
            EXPECT_EQ(r.loc, r.chan == "HHN" ? "00" : "") << rel;
        }

    const auto again = merge({"sds", "a", "b"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(tree(path("sds")), once);
}

// Merging into an archive that holds other samples of the channel at a
// staged time: refused with status 24, the day file named, and not a byte
// of the archive changed.
TEST_F(MseedMerge, OtherSamplesAtAHeldTimeAreRefused) {
    write(path("sds"), z_, T0 + 10 * MINUTE, wave(3000, 7));
    write(path("a"), z_, T0 + 10 * MINUTE, wave(3000, 9));
    const auto before = tree(path("sds"));

    const auto r = merge({"sds", "a"});
    EXPECT_EQ(r.status, 24);
    EXPECT_NE(r.err.find("XX.STA01..HHZ.D.2026.352"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("holds other samples"), std::string::npos) << r.err;
    EXPECT_EQ(tree(path("sds")), before);
}

// Links below a staged root, to a folder and to a day file outside it, and
// a staged file that is not whole miniSEED: each named, none of their
// samples merged, status 1; the rest of the staged archive goes in.
TEST_F(MseedMerge, LinksAndDamagedFilesAreNotTaken) {
    write(path("outside"), n_, T0 + 5 * MINUTE, wave(1000, 5));
    write(path("a"), z_, T0 + 10 * MINUTE, wave(3000, 7));
    const fs::path n_day = path("outside") / "2026" / "XX" / "STA01" / "HHN.D";
    fs::create_directory_symlink(n_day, path("a") / "2026" / "XX" / "STA01" / "HHN.D");
    fs::create_symlink(n_day / "XX.STA01.00.HHN.D.2026.352", path("a") / "linked.D.2026.352");
    const fs::path cut = path("a") / "2026" / "XX" / "STA01" / "HHZ.D" / "XX.STA01..HHZ.D.2026.353";
    fs::copy_file(path("a") / "2026" / "XX" / "STA01" / "HHZ.D" / "XX.STA01..HHZ.D.2026.352", cut);
    fs::resize_file(cut, 4096 + 100);

    const auto r = merge({"sds", "a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not followed: a/2026/XX/STA01/HHN.D is a symbolic link"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not followed: a/linked.D.2026.352 is a symbolic link"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("XX.STA01..HHZ.D.2026.353 is not whole miniSEED"), std::string::npos) << r.err;
    const auto merged = tree(path("sds"));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged.begin()->first, "2026/XX/STA01/HHZ.D/XX.STA01..HHZ.D.2026.352");
    const fs::path z_day = path("a") / "2026" / "XX" / "STA01" / "HHZ.D" / "XX.STA01..HHZ.D.2026.352";
    EXPECT_EQ(msread::timed(msread::read(path("sds") / merged.begin()->first)),
              msread::timed(msread::read(z_day)));
}

TEST_F(MseedMerge, CommandLine) {
    const auto help = merge({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: pk_mseed_merge ARCHIVE STAGED_ROOT...", 0), 0u) << help.out;
    EXPECT_EQ(merge({"--version"}).out.rfind("pk_mseed_merge ", 0), 0u);
    EXPECT_EQ(merge({"sds"}).status, 2);
    EXPECT_EQ(merge({"-x", "sds", "a"}).status, 2);
    const auto missing = merge({"sds", "nothing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing"), std::string::npos) << missing.err;
    const auto no_parent = merge({"no/such/sds", "nothing"});
    EXPECT_EQ(no_parent.status, 22);
}

}  // namespace
