// Keeping output files open across switches of units and events changes no
// byte of any output: generated multi-unit recordings (random interleaving,
// many units and channels, events opening and ending while other units run)
// converted with every file kept open and with the smallest open-file budget
// (files closed and reopened all the time) give the same files and console;
// so do the program and a reference build (PK_SAC_REFERENCE) when one is
// named.  Under a limit of 64 open files a run of 80 units and an event of
// 60 channels ends normally with the same outputs as without the limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_budget.h"
#include "pk_run.h"
#include "pooled_recording.h"
#include "sac_reader.h"
#include "tracking_fixture.h"

using namespace pk;

namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;

// Every file below dir by relative path, with the run's time stamp line of
// the log and QC headers blanked (two runs in two processes start at
// different seconds).
Snapshot snapshot(const fs::path& dir) {
    Snapshot files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string text = trk::read_file(e.path());
        const std::string stamp = "\r\nSystem time: ";
        for (size_t at = text.find(stamp); at != std::string::npos; at = text.find(stamp, at + 1))
            text.replace(at + stamp.size(), std::min<size_t>(24, text.size() - at - stamp.size()),
                         std::string(24, '#'));
        files[fs::relative(e.path(), dir).string()] = std::move(text);
    }
    return files;
}

// Names of the files that differ (or exist on one side only).
std::vector<std::string> differences(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> diff;
    for (const auto& [name, text] : a) {
        auto it = b.find(name);
        if (it == b.end() || it->second != text) diff.push_back(name);
    }
    for (const auto& [name, text] : b)
        if (!a.count(name)) diff.push_back(name + " (second only)");
    return diff;
}

const std::vector<std::vector<std::string>> kSwitchSets = {
    {"-LN"}, {}, {"-Q+"}, {"-Q+", "-D+"}, {"-LN", "-Q+"}, {"-T7", "-S300", "-Q+"}, {"-P2", "-V+", "-Q+"},
};

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& a : v) s += a + " ";
    return s;
}

const pb::PoolPlan kPlans[] = {
    {1, 4, 6, 2500, 3},
    {2, 8, 4, 2500, 3},
    {3, 3, 40, 2500, 2},  // events of many channels
    {4, 12, 3, 3000, 3},
};

class FileHandlingTest : public trk::TrackingTest {
protected:
    // One in-process conversion with the switches and the budget (0: from
    // the limit); returns the console and leaves the outputs in out_.
    std::string run(const std::vector<pb::Packet>& pkts, const std::vector<std::string>& switches,
                    size_t budget) {
        Run_state_reset();
        Verbose = 0;
        for (const auto& s : switches) EXPECT_TRUE(Switch_apply(s.c_str())) << s;
        DirOut = out_.string() + "/";
        FileIni = (dir_.path() / "none.ini").string();
        Files_budget_set(budget);
        const std::string console = convert(pkts);
        EXPECT_EQ(result_, 0);
        Unit_registry_reset();
        return console;
    }
    // Moves the outputs away and gives the next run an empty folder of the
    // same name (the paths shown in the log headers stay the same).
    Snapshot take_outputs(const std::string& keep_as) {
        const fs::path kept = dir_.path() / keep_as;
        fs::rename(out_, kept);
        fs::create_directory(out_);
        return snapshot(kept);
    }
};

TEST_F(FileHandlingTest, EveryFileKeptOpenOrClosedAllTheTimeGivesTheSameBytes) {
    for (const pb::PoolPlan& plan : kPlans) {
        const std::vector<pb::Packet> pkts = pb::pooled_recording(plan);
        for (const auto& switches : kSwitchSets) {
            SCOPED_TRACE("seed " + std::to_string(plan.seed) + " switches " + joined(switches));
            const std::string console_open = run(pkts, switches, 0);
            const Snapshot kept_open = take_outputs("open");
            const std::string console_closing = run(pkts, switches, FILES_BUDGET_MIN);
            const Snapshot closing = take_outputs("closing");
            EXPECT_EQ(console_open, console_closing);
            EXPECT_GT(kept_open.size(), 3u);
            EXPECT_EQ(differences(kept_open, closing), std::vector<std::string>{});
            // Every SAC file is finished either way.
            for (const auto& p : sacread::find_all(dir_.path() / "closing"))
                EXPECT_TRUE(sacread::read(p).finished()) << p;
            fs::remove_all(dir_.path() / "open");
            fs::remove_all(dir_.path() / "closing");
        }
    }
}

// pk_sac run as a process, with resource limits set in the child.
pkrun::Result run_limited(const std::string& program, const std::vector<std::string>& args,
                          const fs::path& workdir, rlim_t open_files) {
    std::vector<std::string> all = {
        "-c", "ulimit -n " + std::to_string(open_files) + " && exec \"$0\" \"$@\"", program};
    all.insert(all.end(), args.begin(), args.end());
    return pkrun::run("/bin/sh", all, workdir, {"PKU=" + (workdir / "none.ini").string()});
}

pkrun::Result run_pk(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& workdir) {
    return pkrun::run(program, args, workdir, {"PKU=" + (workdir / "none.ini").string()});
}

class FileHandlingProcessTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    // Converts input.pas into a fresh "out" and returns its files; the
    // folder is then renamed so the next run gets the same path.  The
    // program runs as bin/pk_sac, so that the command line shown in the log
    // headers is the same whichever build it is.
    Snapshot convert(const std::string& program, const std::vector<std::string>& switches,
                     const std::string& keep_as, pkrun::Result& result, rlim_t open_files = 0) {
        const fs::path out = dir_.path() / "out";
        fs::create_directory(out);
        fs::create_directories(dir_.path() / "bin");
        const fs::path copy = dir_.path() / "bin" / "pk_sac";
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        std::vector<std::string> args = {"input.pas", "out"};
        args.insert(args.end(), switches.begin(), switches.end());
        result = open_files != 0 ? run_limited("bin/pk_sac", args, dir_.path(), open_files)
                                 : run_pk("bin/pk_sac", args, dir_.path());
        fs::rename(out, dir_.path() / keep_as);
        return snapshot(dir_.path() / keep_as);
    }
    pkrun::TempDir dir_;
};

TEST_F(FileHandlingProcessTest, OutputsEqualThoseOfTheReferenceBuild) {
    const char* reference = std::getenv("PK_SAC_REFERENCE");
    if (reference == nullptr || !fs::exists(reference))
        GTEST_SKIP() << "no reference build named (PK_SAC_REFERENCE=path of an earlier pk_sac)";
    for (const pb::PoolPlan& plan : kPlans) {
        pb::write_packets((dir_.path() / "input.pas").string(), pb::pooled_recording(plan));
        for (const auto& switches : kSwitchSets) {
            SCOPED_TRACE("seed " + std::to_string(plan.seed) + " switches " + joined(switches));
            pkrun::Result ours, theirs;
            const Snapshot a = convert(PK_SAC_PATH, switches, "ours", ours);
            const Snapshot b = convert(reference, switches, "theirs", theirs);
            EXPECT_EQ(ours.status, theirs.status);
            EXPECT_EQ(ours.out, theirs.out);
            EXPECT_GT(a.size(), 3u);
            EXPECT_EQ(differences(a, b), std::vector<std::string>{});
            fs::remove_all(dir_.path() / "ours");
            fs::remove_all(dir_.path() / "theirs");
        }
    }
}

// 80 units, each with an event of three channels and no trailer, one unit
// with an event of 60 channels, QC on: far more files than 64 descriptors.
std::vector<pb::Packet> many_units() {
    std::vector<pb::Packet> pkts;
    std::vector<int32_t> samples(40);
    for (int round = 0; round < 3; ++round)
        for (int u = 0; u < 81; ++u)
            for (int ch = 0; ch < (u == 80 ? 60 : 3); ++ch) {
                pb::Header h;
                h.unit = static_cast<uint16_t>(0x2000 + u);
                h.event = 1;
                h.channel = ch;
                h.seq = round + 1;
                h.time = {1, 0, 0, round, 0};
                for (size_t k = 0; k < samples.size(); ++k) samples[k] = round * 100 + ch + int(k);
                pkts.push_back(pb::make_dt_int32(h, samples));
            }
    return pkts;
}

TEST_F(FileHandlingProcessTest, SixtyFourOpenFilesAreEnoughForAnyNumberOfUnitsAndChannels) {
    pb::write_packets((dir_.path() / "input.pas").string(), many_units());
    pkrun::Result limited, free;
    const Snapshot a = convert(PK_SAC_PATH, {"-Q+"}, "limited", limited, 64);
    const Snapshot b = convert(PK_SAC_PATH, {"-Q+"}, "free", free);
    ASSERT_EQ(limited.status, 0) << limited.out.substr(limited.out.size() > 400 ? limited.out.size() - 400
                                                                                : 0);
    EXPECT_EQ(free.status, 0);
    EXPECT_EQ(limited.out, free.out);
    EXPECT_EQ(differences(a, b), std::vector<std::string>{});
    const auto sacs = sacread::find_all(dir_.path() / "limited");
    EXPECT_EQ(sacs.size(), 80u * 3u + 60u);
    for (const auto& p : sacs) {
        const sacread::SacFile sac = sacread::read(p);
        EXPECT_TRUE(sac.finished()) << p;
        EXPECT_EQ(sac.npts(), 120) << p;
    }
    // Each unit's QC file got its missing-trailer block.
    EXPECT_EQ(trk::count_of(a.at("ID2000.qcc"), "No ET block for U:2000 E:0001"), 1u);
    EXPECT_EQ(trk::count_of(a.at("ID2050.qcc"), "No ET block for U:2050 E:0001"), 1u);
}

}  // namespace
