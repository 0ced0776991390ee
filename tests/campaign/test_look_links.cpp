// Where pk_look writes: the quick-look folder and its files are made and
// written without following a symbolic link.  A link planted in place of a
// picture, of the page or of the folder itself is refused with a message
// and status 3, and what it points at is left as it was; links in the
// folders above a quick-look folder the user names are the user's own and
// are followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pk_run.h"
#include "sac_synth.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* PRECIOUS = "not pk_look's to write\n";

// An output folder with one event of one channel (100 s at 10 sps).
fs::path one_event(const fs::path& root) {
    fs::create_directories(root);
    sacsynth::Spec s;
    s.delta = 0.1f;
    std::vector<float> samples(1000);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = float(k % 50) - 25.0f;
    sacsynth::write(root / sacsynth::file_name(s, "STA01", 1, 1), s, samples);
    return root;
}

pkrun::Result look(const std::vector<std::string>& args, const fs::path& workdir) {
    pkrun::Options opt;
    opt.workdir = workdir;
    opt.capture_err = true;
    return pkrun::run(PK_LOOK_PATH, args, opt);
}

bool is_link(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

size_t entries(const fs::path& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

// A link in the quick-look folder where a picture or the page goes: a
// symbolic link (to a file, or dangling) is refused and left in place, the
// rest is written; a hard link to a file outside is replaced by a file of
// its own, so the file outside keeps its content.
TEST(PkLookLinks, PlantedLinksInTheFolderAreNotWrittenThrough) {
    pkrun::TempDir dir;
    const fs::path root = one_event(dir.path() / "out");
    const fs::path ql = root / "quicklook";
    ASSERT_EQ(look({root.string()}, dir.path()).status, 0);
    const std::string picture = "event_20261217_120000_9F12.png";
    ASSERT_TRUE(fs::is_regular_file(ql / picture));

    enum Kind { symbolic, dangling, hard };
    const struct {
        std::string name;
        Kind kind;
    } cases[] = {
        {"index.html", symbolic}, {picture, symbolic},  {"index.html", dangling},
        {picture, dangling},      {"index.html", hard}, {picture, hard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " kind " + std::to_string(int(c.kind)));
        const fs::path victim = dir.path() / "victim", absent = dir.path() / "absent";
        { std::ofstream(victim, std::ios::binary) << PRECIOUS; }
        fs::remove(ql / c.name);
        if (c.kind == symbolic) fs::create_symlink(victim, ql / c.name);
        if (c.kind == dangling) fs::create_symlink(absent, ql / c.name);
        if (c.kind == hard) fs::create_hard_link(victim, ql / c.name);

        const auto r = look({root.string()}, dir.path());
        EXPECT_TRUE(pkrun::read_file(victim) == PRECIOUS) << "the file outside was written";
        EXPECT_FALSE(fs::exists(absent));
        if (c.kind == hard) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_FALSE(is_link(ql / c.name));
            EXPECT_EQ(fs::hard_link_count(ql / c.name), 1u);
            EXPECT_TRUE(pkrun::read_file(ql / c.name) != PRECIOUS) << "not written";
        } else {
            EXPECT_EQ(r.status, 3) << r.out << r.err;
            EXPECT_NE(r.err.find("not writing through the symbolic link '" + (ql / c.name).string() + "'"),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(is_link(ql / c.name));
        }
        // Everything else is written all the same.
        for (const std::string& other : {std::string("index.html"), picture})
            if (other != c.name) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ql / other))) << other;
            }
        fs::remove(ql / c.name);
        fs::remove(victim);
    }
    // No temporary file is left behind: the page of the last run alone (its
    // picture was removed above).
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(ql)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"index.html"});
}

// The quick-look folder itself a link (the default one below the output
// folder, or the one named with -o, dangling or not): nothing is written,
// the run says why and ends with 3.  A link in a folder above the one named
// with -o is the user's own and is followed.
TEST(PkLookLinks, TheQuickLookFolderIsNeverALink) {
    pkrun::TempDir dir;
    const fs::path root = one_event(dir.path() / "out");
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    const struct {
        fs::path link, target;
        std::vector<std::string> args;
    } cases[] = {
        {root / "quicklook", elsewhere, {root.string()}},
        {dir.path() / "ql", elsewhere, {"-o", (dir.path() / "ql").string(), root.string()}},
        {dir.path() / "ql", elsewhere, {"-o", (dir.path() / "ql").string() + "/", root.string()}},
        {dir.path() / "ql", dir.path() / "nowhere", {"-o", (dir.path() / "ql").string(), root.string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        fs::create_symlink(c.target, c.link);
        const auto r = look(c.args, dir.path());
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_NE(r.err.find("not writing through the symbolic link '" + c.link.string() + "'"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(entries(elsewhere), 0u);
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
        EXPECT_TRUE(is_link(c.link));
        fs::remove(c.link);
    }

    fs::create_symlink(elsewhere, dir.path() / "mine");
    const auto r = look({"-o", (dir.path() / "mine" / "ql").string(), root.string()}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "ql" / "index.html"));
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "ql" / "event_20261217_120000_9F12.png"));
}
