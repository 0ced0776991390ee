// pk_campaign on a small tree of generated recordings: names with blanks
// and shell characters, a damaged file, outputs identical to single pk_sac
// runs, the summary, reruns that convert only what did not finish; one
// campaign per output folder, no job outliving its campaign, no link
// followed in the output tree; the CSV summary, the progress bar on a
// terminal; conversion on an SSH host without shared paths.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "look_fixture.h"
#include "mseed_read.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "pk_run.h"
#include "toolchest_version.h"
#include "sac_reader.h"

namespace fs = std::filesystem;

namespace {

// A recording of one event of two Steim-1 channels at 100 sps.
void recording(const fs::path& path, uint16_t unit, int minute, size_t samples) {
    pb::Header h;
    h.unit = unit;
    h.year = 26;
    h.time = {351, 12, minute, 0, 0};
    h.event = 1;
    std::vector<pb::Packet> all{pb::make_packet("EH", h).text(pk::eh::RATE, "100 ")};
    int seq = 2;
    for (int c = 0; c < 2; ++c) {
        h.channel = c;
        std::vector<int32_t> s(samples);
        for (size_t k = 0; k < samples; ++k)
            s[k] = int32_t(std::lround(900.0 * std::sin(double(k) * (0.05 + c * 0.02))));
        h.seq = seq;
        for (auto& p : pb::make_dt_series(pb::Encoding::Steim1, h, s, 100.0)) all.push_back(p), ++seq;
    }
    h.channel = 0;
    h.seq = seq;
    all.push_back(pb::make_packet("ET", h));
    pb::write_packets(path.string(), all);
}

// Every file below dir (relative path -> content), leaving out the state folder.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(dir).generic_string();
        if (rel.rfind(".pk_campaign", 0) == 0) continue;
        if (!it->is_regular_file()) continue;
        files[rel] = pkrun::read_file(it->path());
    }
    return files;
}

// Modification time and inode of every file: unchanged when nothing was rewritten.
std::map<std::string, std::pair<long long, ino_t>> stamps(const fs::path& dir) {
    std::map<std::string, std::pair<long long, ino_t>> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out[it->path().lexically_relative(dir).generic_string()] = {
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_ino};
    }
    return out;
}

const char* ODD = "odd $(touch PWNED) 'q' \"d\";x`touch PWNED2`.pas";

class PkCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        if (lookfix::on_path("parallel").empty())
            GTEST_SKIP() << "GNU parallel is not installed (package parallel)";
        src_ = dir_.path() / "src";
        out_ = dir_.path() / "out";
        fs::create_directories(src_ / "day 1");
        fs::create_directories(src_ / "b" / "c");
        recording(src_ / "day 1" / "R351 a.pas", 0x1111, 0, 900);
        recording(src_ / "day 1" / ODD, 0x2222, 5, 700);
        recording(src_ / "b" / "c" / "R352.pas", 0x3333, 10, 1200);
        // A recording cut inside a packet: pk_sac converts what is whole.
        recording(src_ / "b" / "cut.pas", 0x4444, 15, 900);
        fs::resize_file(src_ / "b" / "cut.pas", fs::file_size(src_ / "b" / "cut.pas") - 700);
        std::ofstream(src_ / "b" / "damaged.pas");  // empty: pk_sac ends with status 1
        std::ofstream(src_ / "notes.txt") << "not a recording\n";
        ini_ = dir_.path() / "pku.ini";
        std::ofstream(ini_) << "[1111]\nStation=AB 1\n[3333]\nStation=XY<&\n";
    }

    pkrun::Result campaign(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--pk-sac",    PK_SAC_PATH, "-j",    "3",           "-i",
                                      ini_.string(), "-n",        "*.pas", src_.string(), out_.string(),
                                      "--",          "-Q+",       "-P1"};
        args.insert(args.begin(), extra.begin(), extra.end());
        return pkrun::run(PK_CAMPAIGN_PATH, args, dir_.path());
    }

    // What pk_sac writes for one recording when run alone.
    std::map<std::string, std::string> single_run(const fs::path& recording) {
        pkrun::TempDir alone;
        const auto r =
            pkrun::run(PK_SAC_PATH, {"-VN", "-Q+", "-P1", recording.string(), alone.path().string() + "/"},
                       dir_.path(), {"PKU=" + ini_.string()});
        EXPECT_EQ(r.status, 0) << recording;
        return tree(alone.path());
    }

    // A pk_sac that first waits (a long conversion) until the file
    // PK_TEST_GATE exists, or else PK_TEST_DELAY seconds, and notes its
    // process id in pids(); the same process then runs pk_sac.  The id is
    // noted only once its trap and the child it waits for are in place, so a
    // test that signals after seeing the id never races the wrapper; stopped
    // (SIGTERM) while it waits, it ends that child and takes two seconds to
    // end, as pk_sac takes a moment to finish its files.  With
    // PK_TEST_STRAGGLER_GATE it also leaves a process of its own, in a
    // session of its own (so that no signal to the job reaches it), that
    // holds what the job inherited until that file exists (two minutes at
    // most): a converter slow to let go, such as one stuck on a network
    // file system.
    std::string slow_pk_sac() {
        const fs::path script = dir_.path() / "slow_pk_sac";
        std::ofstream(script)
            << "#!/bin/sh\n"
               "trap 'kill \"$child\" 2>/dev/null; sleep 2; exit 1' TERM\n"
               "if [ -n \"${PK_TEST_GATE-}\" ]; then\n"
               "    (while [ ! -e \"$PK_TEST_GATE\" ]; do sleep 0.1; done) &\n"
               "else\n"
               "    sleep \"${PK_TEST_DELAY:-0}\" &\n"
               "fi\n"
               "child=$!\n"
               "[ -z \"${PK_TEST_STRAGGLER_GATE-}\" ] || setsid sh -c 'n=0; while [ ! -e \"$0\" ] "
               "&& [ $n -lt 1200 ]; do sleep 0.1; n=$((n + 1)); done' \"$PK_TEST_STRAGGLER_GATE\" &\n"
               "echo $$ >>'"
            << pids_file().string()
            << "'\n"
               "wait \"$child\"\n"
               "exec '"
            << PK_SAC_PATH << "' \"$@\"\n";
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }
    fs::path pids_file() const { return dir_.path() / "pids"; }
    std::vector<pid_t> pids() const {
        std::vector<pid_t> all;
        std::ifstream in(pids_file());
        for (pid_t p; in >> p;) all.push_back(p);
        return all;
    }
    // Waits until n conversions have started; false after a minute (a
    // bound for a loaded machine, not a measure).
    bool wait_for_jobs(size_t n) const {
        for (int i = 0; i < 600 && pids().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return pids().size() >= n;
    }

    std::vector<std::string> slow_args(const std::string& pk_sac) const {
        return {"--pk-sac", pk_sac,        "-j",          "2",  "-i",  ini_.string(), "-n",
                "*.pas",    src_.string(), out_.string(), "--", "-Q+", "-P1"};
    }

    pkrun::TempDir dir_;
    fs::path src_, out_, ini_;
};

// A process that still runs (a zombie has ended).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits up to `seconds` for every process to end; true when all did.
bool all_end_within(const std::vector<pid_t>& pids, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        bool any = false;
        for (pid_t p : pids) any = any || running(p);
        if (!any) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Options that capture standard error too.
pkrun::Options captured() {
    pkrun::Options o;
    o.capture_err = true;
    return o;
}

// A word for sh, single-quoted.
std::string sh_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q.append("'\\''");
        else
            q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

// Rows of an RFC 4180 CSV text: quoted fields may hold commas, newlines and
// doubled quotes.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = rows.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back(1);
        } else {
            field += c;
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

const std::vector<std::string> CONVERTED = {"day 1/R351 a.pas", std::string("day 1/") + ODD, "b/c/R352.pas",
                                            "b/cut.pas"};

// File names are compared whole: SAC files byte for byte; the log and QC
// files carry the time of the run and its command line in their headers.
void expect_same_output(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want, const std::string& what) {
    std::vector<std::string> got_names, want_names;
    for (const auto& [n, c] : got) got_names.push_back(n);
    for (const auto& [n, c] : want) want_names.push_back(n);
    EXPECT_EQ(got_names, want_names) << what;
    size_t sac = 0;
    for (const auto& [name, bytes] : want)
        if (name.size() > 4 && name.substr(name.size() - 4) == ".sac") {
            ++sac;
            EXPECT_TRUE(got.count(name) && got.at(name) == bytes) << what << ": " << name;
        }
    EXPECT_GE(sac, 2u) << what;
}

}  // namespace

TEST_F(PkCampaign, ConvertsTheTreeLikeSingleRunsAndReportsTheFailure) {
    const auto r = campaign();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("pk_campaign: 5 files, 4 converted (4 in this run), 1 failed, 0 not finished"),
              std::string::npos)
        << r.out;
    const std::string failed = "failed: b/damaged.pas (exit status 1, console log " + out_.string() +
                               "/.pk_campaign/console/b/damaged.pas.txt, pk_sac log " + out_.string() +
                               "/b/damaged.pas/damaged.pkl)";
    EXPECT_NE(r.out.find(failed), std::string::npos) << r.out;
    for (const auto& rel : CONVERTED) expect_same_output(tree(out_ / rel), single_run(src_ / rel), rel);
    EXPECT_FALSE(fs::exists(out_ / "notes.txt"));
    // Nothing of a file name ran as a command.
    for (const fs::path& d : {dir_.path(), src_ / "day 1", out_ / "day 1", fs::current_path()}) {
        EXPECT_FALSE(fs::exists(d / "PWNED")) << d;
        EXPECT_FALSE(fs::exists(d / "PWNED2")) << d;
    }
}

TEST_F(PkCampaign, RerunConvertsOnlyWhatDidNotFinish) {
    ASSERT_EQ(campaign().status, 1);
    const auto before = stamps(out_);
    const auto again = campaign();
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("5 files, 4 converted (0 in this run), 1 failed"), std::string::npos)
        << again.out;
    auto after = stamps(out_);
    for (const auto& [name, stamp] : before) {
        if (name.rfind("b/damaged.pas/", 0) == 0 || name.rfind(".pk_campaign/", 0) == 0) continue;
        EXPECT_TRUE(after.count(name) && after[name] == stamp) << name << " was written again";
    }
    // The job log names the one job of the rerun: the failed file.
    std::ifstream log(out_ / ".pk_campaign" / "joblog");
    std::string header, line;
    std::getline(log, header);
    std::vector<std::string> jobs;
    while (std::getline(log, line)) jobs.push_back(line);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].find("damaged.pas"), std::string::npos);

    // A conversion that was cut short (no done marker, a partial file left in
    // its folder) is done again from an emptied folder: no renamed duplicates.
    fs::remove(out_ / ".pk_campaign" / "done" / "b" / "c" / "R352.pas");
    std::ofstream(out_ / "b" / "c" / "R352.pas" / "2026_351" / "partial.sac") << "cut";
    fs::remove_all(src_ / "b" / "damaged.pas");
    recording(src_ / "b" / "damaged.pas", 0x5555, 20, 300);  // repaired
    const auto third = campaign();
    EXPECT_EQ(third.status, 0) << third.out;
    EXPECT_NE(third.out.find("5 files, 5 converted (2 in this run), 0 failed, 0 not finished"),
              std::string::npos)
        << third.out;
    expect_same_output(tree(out_ / "b" / "c" / "R352.pas"), single_run(src_ / "b" / "c" / "R352.pas"),
                       "R352");
    expect_same_output(tree(out_ / "b" / "damaged.pas"), single_run(src_ / "b" / "damaged.pas"), "repaired");
    // The repaired file's earlier failure is cleared, not left beside its success.
    const fs::path state = out_ / ".pk_campaign";
    EXPECT_TRUE(fs::exists(state / "done" / "b" / "damaged.pas"));
    EXPECT_FALSE(fs::exists(state / "failed" / "b" / "damaged.pas"));
}

// Jobs through GNU parallel's ssh login (":" is this machine, so the path
// of the station file and of every name goes through parallel's quoting for
// remote hosts).
TEST_F(PkCampaign, SshLoginPassesNamesAndStationFile) {
    const auto r = campaign({"--sshlogin", ":"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("5 files, 4 converted (4 in this run), 1 failed"), std::string::npos) << r.out;
    const std::string odd = std::string("day 1/") + ODD;
    expect_same_output(tree(out_ / odd), single_run(src_ / odd), odd);
    EXPECT_FALSE(fs::exists(dir_.path() / "PWNED"));
    // The station file reached pk_sac: unit 1111 is named AB 1.
    const auto named = tree(out_ / "day 1" / "R351 a.pas");
    std::vector<std::string> names;
    for (const auto& [n, c] : named) names.push_back(n);
    EXPECT_TRUE(named.count("2026_351/2026351120000000__AB_1_1_1.sac")) << ::testing::PrintToString(names);
}

TEST_F(PkCampaign, SwitchesReachPkSacAsTheyAre) {
    // A switch pk_sac refuses fails every file with its status 2; the text
    // is never run by a shell.
    const auto r = pkrun::run(
        PK_CAMPAIGN_PATH, {"--pk-sac", PK_SAC_PATH, src_.string(), out_.string(), "--", "-X$(touch PWNED)"},
        dir_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("6 files, 0 converted (0 in this run), 6 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exit status 2"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_.path() / "PWNED"));
}

TEST_F(PkCampaign, BadCommandLines) {
    const std::string pk = PK_SAC_PATH, s = src_.string(), o = out_.string();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--pk-sac", pk, s},
        {"--pk-sac", pk, (dir_.path() / "none").string(), o},
        {"--pk-sac", pk, s, (src_ / "out").string()},  // output inside the source
        {"--pk-sac", pk, s, dir_.path().string()},     // source inside the output
        {"--pk-sac", pk, "-j", "x;y", s, o},
        {"--pk-sac", pk, "-i", (dir_.path() / "none.ini").string(), s, o},
        {"--pk-sac", (dir_.path() / "none").string(), s, o},
        {"--pk-sac", pk, "--bogus", s, o},
        {"--pk-sac", pk, s, o, "extra"},
        {"--pk-sac", pk, "--transfer", s, o},  // no host to transfer to
        {"--pk-sac", pk, "--transfer", "--sshlogin", "h", "--ssh", "", s, o},
        {"--pk-sac", pk, "--summary"},
    };
    for (const auto& args : bad) {
        const auto r = pkrun::run(PK_CAMPAIGN_PATH, args, dir_.path());
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << "\n" << r.out;
    }
    EXPECT_FALSE(fs::exists(src_ / "out"));
}

TEST_F(PkCampaign, HelpAndVersionOnStandardOutput) {
    const auto help = pkrun::run(PK_CAMPAIGN_PATH, {"--help"}, captured());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: pk_campaign", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const auto version = pkrun::run(PK_CAMPAIGN_PATH, {"--version"}, captured());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("pk_campaign ") + TOOLCHEST_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

// A second campaign into the same output folder is refused while the first
// runs; the first ends as if alone (no renamed duplicates).
TEST_F(PkCampaign, SecondCampaignIntoTheSameFolderIsRefused) {
    // The first campaign's jobs wait until the second one has been refused.
    const fs::path gate = dir_.path() / "gate";
    pkrun::Options slow;
    slow.env = {"PK_TEST_GATE=" + gate.string()};
    pkrun::Child first(PK_CAMPAIGN_PATH, slow_args(slow_pk_sac()), slow);
    ASSERT_TRUE(wait_for_jobs(1));
    const auto second = pkrun::run(PK_CAMPAIGN_PATH, slow_args(slow_pk_sac()), captured());
    std::ofstream{gate};
    EXPECT_EQ(second.status, 3) << second.out << second.err;
    EXPECT_NE(second.err.find("is in use by another campaign"), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");
    const auto r = first.finish();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("5 files, 4 converted (4 in this run), 1 failed"), std::string::npos) << r.out;
    for (const auto& rel : CONVERTED) expect_same_output(tree(out_ / rel), single_run(src_ / rel), rel);
}

// kill -9 of the campaign: its jobs stop well before their 300 s are up, a
// rerun is refused while anything of theirs holds the lock, and the rerun
// after that converts everything once.  (The bounds leave room for a loaded machine: the watchdog looks
// once a second and gives the jobs 10 s before it kills them.)
TEST_F(PkCampaign, KilledCampaignTakesItsJobsAlongAndRerunConvertsOnce) {
    // What the jobs left behind holds the lock until the test lets it go,
    // so the rerun meanwhile finds it taken however slow the machine is.
    const fs::path gate = dir_.path() / "straggler_gate";
    pkrun::Options slow;
    slow.env = {"PK_TEST_DELAY=300", "PK_TEST_STRAGGLER_GATE=" + gate.string()};
    pkrun::Child killed(PK_CAMPAIGN_PATH, slow_args(slow_pk_sac()), slow);
    ASSERT_TRUE(wait_for_jobs(2));
    killed.signal(SIGKILL);
    EXPECT_TRUE(all_end_within(pids(), 60)) << "jobs outlived their campaign";
    const auto early = pkrun::run(PK_CAMPAIGN_PATH, slow_args(slow_pk_sac()), captured());
    std::ofstream{gate};
    EXPECT_EQ(early.status, 3) << early.out << early.err;
    EXPECT_EQ(killed.finish().status, -SIGKILL);

    std::vector<std::string> args = slow_args(slow_pk_sac());
    std::optional<pkrun::Result> rerun;
    for (int i = 0; i < 300; ++i) {  // the lock is free once the last holder has ended
        rerun = pkrun::run(PK_CAMPAIGN_PATH, args, captured());
        if (rerun->status != 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(rerun->status, 1) << rerun->out << rerun->err;
    EXPECT_NE(rerun->out.find("5 files, 4 converted (4 in this run), 1 failed, 0 not finished"),
              std::string::npos)
        << rerun->out;
    for (const auto& rel : CONVERTED) expect_same_output(tree(out_ / rel), single_run(src_ / rel), rel);
}

// SIGTERM or SIGINT to the campaign process alone stops its jobs long
// before their 300 s are up (within seconds; the bound of 60 s leaves room
// for a loaded machine); the summary names what did not finish.
TEST_F(PkCampaign, SignalToTheCampaignAloneStopsItsJobs) {
    for (int sig : {SIGTERM, SIGINT}) {
        fs::remove(pids_file());
        pkrun::Options slow;
        slow.env = {"PK_TEST_DELAY=300"};
        pkrun::Child campaign(PK_CAMPAIGN_PATH, slow_args(slow_pk_sac()), slow);
        ASSERT_TRUE(wait_for_jobs(2));
        const auto sent = std::chrono::steady_clock::now();
        campaign.signal(sig);
        const auto r = campaign.finish();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(60)) << sig;
        EXPECT_EQ(r.status, 130) << r.out;
        EXPECT_NE(r.out.find("0 converted (0 in this run), 0 failed, 5 not finished"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("interrupted; run again"), std::string::npos) << r.out;
        EXPECT_TRUE(all_end_within(pids(), 30)) << "jobs outlived their campaign";
    }
}

// A link planted where a job's folder goes, or above it: the job fails with
// a message and nothing outside the output tree is touched.
TEST_F(PkCampaign, LinkInTheOutputTreeIsNeverFollowed) {
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(elsewhere / "c" / "R352.pas");
    fs::create_directories(elsewhere / "R351 a.pas");
    std::ofstream(elsewhere / "c" / "R352.pas" / "keep.sac") << "precious";
    std::ofstream(elsewhere / "R351 a.pas" / "keep.sac") << "precious";
    fs::create_directories(out_ / "day 1");
    fs::create_symlink(elsewhere, out_ / "b");                                    // above the job's folder
    fs::create_symlink(elsewhere / "R351 a.pas", out_ / "day 1" / "R351 a.pas");  // the folder itself
    const auto before = stamps(elsewhere);
    const auto r = pkrun::run(PK_CAMPAIGN_PATH,
                              {"--pk-sac", PK_SAC_PATH, "-i", ini_.string(), "-n", "*.pas", src_.string(),
                               out_.string(), "--", "-Q+", "-P1"},
                              captured());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(stamps(elsewhere), before);
    EXPECT_EQ(tree(elsewhere).size(), 2u);
    for (const std::string& rel :
         std::vector<std::string>{"b/c/R352.pas", "b/cut.pas", "b/damaged.pas", "day 1/R351 a.pas"})
        EXPECT_NE(
            r.out.find("failed: " + (rel == "day 1/R351 a.pas" ? std::string("day\\ 1/R351\\ a.pas") : rel) +
                       " (not converted: a symbolic link is in the way: "),
            std::string::npos)
            << rel << "\n"
            << r.out;
    EXPECT_NE(r.err.find("a symbolic link is in the way: " + out_.string() + "/b"), std::string::npos)
        << r.err;
    const std::string odd = std::string("day 1/") + ODD;  // beside the link: converted
    expect_same_output(tree(out_ / odd), single_run(src_ / odd), odd);
}

TEST_F(PkCampaign, SummaryFileHasOneCsvRowPerInput) {
    // A comma, a quote and a newline in a name stay inside its field.
    const std::string tricky = "day 1/a,b\"c\nd.pas";
    recording(src_ / tricky, 0x6666, 25, 400);
    const fs::path csv = dir_.path() / "summary.csv";
    const auto r = campaign({"--summary", csv.string()});
    EXPECT_EQ(r.status, 1) << r.out;
    const auto rows = parse_csv(pkrun::read_file(csv));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"input", "status", "sac_files", "seconds"}));
    std::map<std::string, std::vector<std::string>> by_input;
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u) << i;
        by_input[rows[i][0]] = rows[i];
    }
    auto sac_count = [&](const std::string& rel) {
        size_t n = 0;
        for (const auto& [name, bytes] : single_run(src_ / rel))
            n += name.size() > 4 && name.substr(name.size() - 4) == ".sac";
        return std::to_string(n);
    };
    for (const std::string& rel : {std::string("b/c/R352.pas"), tricky, std::string("day 1/") + ODD}) {
        const auto& row = by_input[(src_ / rel).string()];
        ASSERT_EQ(row.size(), 4u) << rel;
        EXPECT_EQ(row[1], "0") << rel;
        EXPECT_EQ(row[2], sac_count(rel)) << rel;
        EXPECT_TRUE(std::regex_match(row[3], std::regex("[0-9]+\\.[0-9]{3}"))) << row[3];
    }
    const auto& damaged = by_input[(src_ / "b" / "damaged.pas").string()];
    ASSERT_EQ(damaged.size(), 4u);
    EXPECT_EQ(damaged[1], "1");
    EXPECT_EQ(damaged[2], "0");
}

// On a terminal GNU parallel's progress bar is shown; off a terminal only
// the summary (standard error stays empty).
TEST_F(PkCampaign, ProgressBarOnlyOnATerminal) {
    const auto quiet = pkrun::run(PK_CAMPAIGN_PATH, slow_args(PK_SAC_PATH), captured());
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out.rfind("pk_campaign: 5 files", 0), 0u) << quiet.out;
    if (lookfix::on_path("script").empty()) GTEST_SKIP() << "no script(1) to give the campaign a terminal";
    fs::remove_all(out_);
    std::string command = sh_quote(PK_CAMPAIGN_PATH);
    for (const auto& a : slow_args(PK_SAC_PATH)) command.append(1, ' ').append(sh_quote(a));
    const auto tty = pkrun::run(lookfix::on_path("script"), {"-qec", command, "/dev/null"}, pkrun::Options());
    EXPECT_NE(tty.out.find("100% 5:0="), std::string::npos) << tty.out;  // share done, jobs done:left
    EXPECT_EQ(tty.out.find("/dev/tty"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("pk_campaign: 5 files, 4 converted"), std::string::npos) << tty.out;
}

// A free TCP port of 127.0.0.1 (free when asked; the server takes it next).
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// --transfer to an SSH server on the loopback address that cannot see the
// local folders (they are hidden from it) and whose user's home is empty:
// the same outputs as a local campaign, names with newlines, quotes and $
// intact, nothing left on the host, and a rerun that converts nothing.
TEST_F(PkCampaign, TransferConvertsOnAHostWithoutSharedPaths) {
    recording(src_ / "day 1" / "new\nline $HOME 'x'.pas", 0x7777, 30, 500);
    pkrun::TempDir ssh_dir;
    const int port = free_port();
    ASSERT_GT(port, 0);
    pkrun::Options server_opt;
    server_opt.stderr_path = (ssh_dir.path() / "sshd.log").string();
    pkrun::Child server(std::string(TEST_SOURCE_DIR) + "/campaign/loopback_sshd.sh",
                        {ssh_dir.path().string(), std::to_string(port), dir_.path().string()}, server_opt);
    const std::string config = (ssh_dir.path() / "ssh_config").string();
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {  // a minute at most, for a loaded machine
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::waitpid(server.pid(), nullptr, WNOHANG) == server.pid()) {
            const std::string log = pkrun::read_file(ssh_dir.path() / "sshd.log");
            GTEST_SKIP() << "no SSH server here: " << log;
        }
        up = fs::exists(config) &&
             pkrun::run("/usr/bin/ssh", {"-F", config, "pkremote", "true"}, captured()).status == 0;
    }
    ASSERT_TRUE(up) << pkrun::read_file(ssh_dir.path() / "sshd.log");
    // The host sees none of the local paths.
    const auto look = pkrun::run(
        "/usr/bin/ssh", {"-F", config, "pkremote", "ls -A ~; ls -A " + sh_quote(src_.string())}, captured());
    EXPECT_EQ(look.out, "");

    const fs::path csv = dir_.path() / "summary.csv";
    const auto r = campaign({"--sshlogin", "3/pkremote", "--transfer", "--ssh", "ssh -F " + config,
                             "--remote-pk-sac", PK_SAC_PATH, "--summary", csv.string()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("pk_campaign: 6 files, 5 converted (5 in this run), 1 failed, 0 not finished"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("failed: b/damaged.pas (exit status 1"), std::string::npos) << r.out;
    std::vector<std::string> converted = CONVERTED;
    converted.push_back("day 1/new\nline $HOME 'x'.pas");
    for (const auto& rel : converted) expect_same_output(tree(out_ / rel), single_run(src_ / rel), rel);
    // The station file travelled along: unit 1111 is named AB 1.
    EXPECT_TRUE(tree(out_ / "day 1" / "R351 a.pas").count("2026_351/2026351120000000__AB_1_1_1.sac"));
    EXPECT_EQ(parse_csv(pkrun::read_file(csv)).size(), 7u);
    for (const fs::path& d : {dir_.path(), src_ / "day 1", out_ / "day 1", ssh_dir.path() / "home"}) {
        EXPECT_FALSE(fs::exists(d / "PWNED")) << d;
        EXPECT_FALSE(fs::exists(d / "PWNED2")) << d;
    }
    EXPECT_TRUE(fs::is_empty(ssh_dir.path() / "home"));
    EXPECT_FALSE(fs::exists(out_ / ".pk_campaign" / "scratch"));

    const auto again = campaign({"--sshlogin", "3/pkremote", "--transfer", "--ssh", "ssh -F " + config,
                                 "--remote-pk-sac", PK_SAC_PATH});
    EXPECT_NE(again.out.find("6 files, 5 converted (0 in this run), 1 failed"), std::string::npos)
        << again.out;
}
// One archive for the whole campaign, written by jobs at once, and one
// StationXML document joined from the jobs' documents.
TEST_F(PkCampaign, ArchiveAndStationXmlOfTheWholeCampaign) {
    const fs::path archive = dir_.path() / "sds";
    const fs::path xml = dir_.path() / "campaign.xml";
    std::vector<std::string> args{
        "--mseed", archive.string(), "--stationxml", xml.string(), "--pk-sac",    PK_SAC_PATH,  "-j", "3",
        "-i",      ini_.string(),    "-n",           "*.pas",      src_.string(), out_.string()};
    const auto r = pkrun::run(PK_CAMPAIGN_PATH, args, dir_.path(),
                              {std::string("PK_STATIONXML_MERGE=") + PK_STATIONXML_MERGE_PATH,
                               std::string("PK_MSEED_MERGE=") + PK_MSEED_MERGE_PATH});
    EXPECT_EQ(r.status, 1) << r.out;  // the empty recording fails as before
    EXPECT_NE(r.out.find("StationXML: "), std::string::npos) << r.out;
    std::vector<int32_t> archived, converted;
    for (const auto& e : fs::recursive_directory_iterator(archive)) {
        if (!e.is_regular_file()) continue;
        for (const auto& rec : msread::read(e.path()))
            archived.insert(archived.end(), rec.samples.begin(), rec.samples.end());
    }
    for (const auto& rel : CONVERTED)
        for (const fs::path& p : sacread::find_all(out_ / rel))
            for (float v : sacread::read(p).samples)
                converted.push_back(static_cast<int32_t>(std::lround(v)));
    std::sort(archived.begin(), archived.end());
    std::sort(converted.begin(), converted.end());
    EXPECT_FALSE(converted.empty());
    EXPECT_EQ(archived, converted);
    const std::string doc = pkrun::read_file(xml);
    EXPECT_NE(doc.find("<Station code=\"AB1\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("<Station code=\"XY\""), std::string::npos) << doc;
    if (fs::exists(STATIONXML_SCHEMA)) {
        const auto lint =
            pkrun::run("/bin/sh",
                       {"-c", std::string("xmllint --noout --schema '") + STATIONXML_SCHEMA + "' \"$0\" 2>&1",
                        xml.string()},
                       dir_.path());
        EXPECT_EQ(lint.status, 0) << lint.out;
    }
}

// Recordings of one unit on one day, the first in path order the longest
// and slow to start, so that with -j4 the others end first and with -j1
// after it: both campaigns give the same bytes in every day file, and every
// SAC sample is in them.  A rerun that converts a recording again leaves the archive as
// it is; a merge that fails keeps the staged archives for the next run,
// which then gives the same archive too.
TEST_F(PkCampaign, ArchiveIsTheSameBytesWhateverOrderTheJobsEndIn) {
    const fs::path src = dir_.path() / "one unit";
    fs::create_directories(src);
    recording(src / "a.pas", 0x5555, 0, 120000);  // 12:00 to 12:20
    for (const int minute : {25, 35, 45})
        recording(src / ("m" + std::to_string(minute) + ".pas"), 0x5555, minute, 400);
    const fs::path slow_first = dir_.path() / "slow_first_pk_sac";
    std::ofstream(slow_first) << "#!/bin/sh\ncase \"$*\" in *a.pas*) sleep 1 ;; esac\nexec '" << PK_SAC_PATH
                              << "' \"$@\"\n";
    fs::permissions(slow_first, fs::perms::owner_all);
    const std::string merge = std::string("PK_MSEED_MERGE=") + PK_MSEED_MERGE_PATH;
    auto campaign_into = [&](const std::string& name, const std::string& jobs, const std::string& merger) {
        return pkrun::run(
            PK_CAMPAIGN_PATH,
            {"--mseed", (dir_.path() / ("sds_" + name)).string(), "--pk-sac", slow_first.string(), "-j", jobs,
             src.string(), (dir_.path() / ("out_" + name)).string()},
            dir_.path(), {merger});
    };
    const auto one = campaign_into("j1", "1", merge);
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_NE(one.out.find("(4 files merged)"), std::string::npos) << one.out;
    const auto four = campaign_into("j4", "4", merge);
    ASSERT_EQ(four.status, 0) << four.out;
    const auto archive = tree(dir_.path() / "sds_j1");
    ASSERT_EQ(archive.size(), 2u);  // the unit's two channels, one day
    EXPECT_EQ(tree(dir_.path() / "sds_j4"), archive);

    std::vector<int32_t> archived, converted;
    for (const auto& [rel, bytes] : archive)
        for (const auto& rec : msread::read(dir_.path() / "sds_j1" / rel))
            archived.insert(archived.end(), rec.samples.begin(), rec.samples.end());
    for (const fs::path& p : sacread::find_all(dir_.path() / "out_j1"))
        for (float v : sacread::read(p).samples) converted.push_back(static_cast<int32_t>(std::lround(v)));
    std::sort(archived.begin(), archived.end());
    std::sort(converted.begin(), converted.end());
    EXPECT_EQ(converted.size(), 2u * (120000 + 3 * 400));
    EXPECT_EQ(archived, converted);

    const fs::path state = dir_.path() / "out_j4" / ".pk_campaign";
    EXPECT_TRUE(fs::is_empty(state / "mseed")) << "merged staging archives are removed";
    EXPECT_TRUE(fs::exists(state / "archived" / "m35.pas"));
    fs::remove(state / "done" / "m35.pas");
    const auto rerun = campaign_into("j4", "4", merge);
    EXPECT_EQ(rerun.status, 0) << rerun.out;
    EXPECT_NE(rerun.out.find("(1 files merged)"), std::string::npos) << rerun.out;
    EXPECT_EQ(tree(dir_.path() / "sds_j4"), archive);

    const auto failing = campaign_into("failed", "4", "PK_MSEED_MERGE=/bin/false");
    EXPECT_EQ(failing.status, 1) << failing.out;
    EXPECT_NE(failing.out.find("could not all be merged"), std::string::npos) << failing.out;
    EXPECT_TRUE(fs::is_directory(dir_.path() / "out_failed" / ".pk_campaign" / "mseed" / "a.pas"));
    const auto next = campaign_into("failed", "4", merge);
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_NE(next.out.find("(4 files merged)"), std::string::npos) << next.out;
    EXPECT_EQ(tree(dir_.path() / "sds_failed"), archive);
}

// A folder the user may not list and a recording the user may not read are
// named in the summary (and have CSV rows of their own); the campaign ends
// with 1 although all that it could read converted.  As root, which reads
// everything, the campaign runs without the capabilities that bypass file
// permissions.
TEST_F(PkCampaign, PathsThatCannotBeReadAreNamedAndFailTheCampaign) {
    fs::remove(src_ / "b" / "damaged.pas");
    fs::create_directories(src_ / "locked" / "deeper");
    recording(src_ / "locked" / "deeper" / "R353.pas", 0x5555, 20, 300);
    const fs::path locked = src_ / "locked", unreadable = src_ / "b" / "c" / "R352.pas";
    fs::permissions(locked, fs::perms::none);
    fs::permissions(unreadable, fs::perms::none);
    struct Restore {
        fs::path a, b;
        ~Restore() {
            fs::permissions(a, fs::perms::owner_all);
            fs::permissions(b, fs::perms::owner_read | fs::perms::owner_write);
        }
    } restore{locked, unreadable};
    std::vector<std::string> prefix;
    std::string program = PK_CAMPAIGN_PATH;
    if (::geteuid() == 0) {
        const std::string setpriv = lookfix::on_path("setpriv");
        if (setpriv.empty()) GTEST_SKIP() << "running as root without setpriv(1): every folder is readable";
        program = setpriv;
        prefix = {"--bounding-set=-dac_override,-dac_read_search", PK_CAMPAIGN_PATH};
    }
    std::vector<std::string> probe = prefix;
    if (probe.empty()) probe.push_back(PK_CAMPAIGN_PATH);
    probe.back() = "/bin/ls";
    probe.push_back(locked.string());
    if (pkrun::run(program, probe, captured()).status == 0)
        GTEST_SKIP() << "a folder without permissions is readable here (root without setpriv's effect)";

    const fs::path csv = dir_.path() / "summary.csv";
    std::vector<std::string> args = prefix;
    for (const std::string& a :
         {std::string("--pk-sac"), std::string(PK_SAC_PATH), std::string("-n"), std::string("*.pas"),
          std::string("--summary"), csv.string(), src_.string(), out_.string()})
        args.push_back(a);
    const auto r = pkrun::run(program, args, captured());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* line : {"pk_campaign: 3 files, 3 converted (3 in this run), 0 failed, 0 not finished\n"
                             "pk_campaign: 2 paths could not be read; what they hold is left out\n",
                             "\nnot read: locked (a folder that cannot be listed)\n",
                             "\nnot read: b/c/R352.pas (a recording that cannot be read)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    std::map<std::string, std::string> status;
    for (const auto& row : parse_csv(pkrun::read_file(csv)))
        if (row.size() == 4) status[row[0]] = row[1] + "," + row[2] + "," + row[3];
    EXPECT_EQ(status[locked.string()], "unreadable,0,");
    EXPECT_EQ(status[unreadable.string()], "unreadable,0,");
    EXPECT_EQ(status.size(), 6u);  // the header, three converted, two unreadable
    EXPECT_FALSE(fs::exists(out_ / "b" / "c" / "R352.pas"));
}

// One entry of a hand-made tar stream (ustar), as a hostile host may send.
struct TarEntry {
    std::string name;
    char type;  // '0' file, '1' hard link, '2' symbolic link, '3' character device, '5' folder, '6' FIFO
    std::string content;  // of a file
    std::string link;     // target of a link
    unsigned major, minor;
};
TarEntry file(const std::string& name, const std::string& content) { return {name, '0', content, "", 0, 0}; }
TarEntry link(const std::string& name, char type, const std::string& target) {
    return {name, type, "", target, 0, 0};
}
TarEntry node(const std::string& name, char type, unsigned major = 0, unsigned minor = 0) {
    return {name, type, "", "", major, minor};
}

std::string tar_header(const TarEntry& e) {
    std::string h(512, '\0');
    auto put = [&](size_t at, size_t width, const std::string& text) {
        text.copy(h.data() + at, std::min(width, text.size()));
    };
    auto octal = [&](size_t at, size_t width, unsigned long long value) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*llo", int(width - 1), value);
        put(at, width - 1, digits);
    };
    put(0, 100, e.name);
    octal(100, 8, e.type == '5' ? 0755 : 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, e.content.size());
    octal(136, 12, 1766000000);
    h[156] = e.type;
    put(157, 100, e.link);
    put(257, 6, "ustar");
    put(263, 2, "00");
    octal(329, 8, e.major);
    octal(337, 8, e.minor);
    // The checksum: the sum of the header's bytes, its own field taken as blanks.
    std::fill(h.begin() + 148, h.begin() + 156, ' ');
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    put(148, 7, digits);
    return h;
}

// The entries as a tar stream, with the two zero blocks that end one.
std::string tar_stream(const std::vector<TarEntry>& entries) {
    std::string s;
    for (const auto& e : entries) {
        s += tar_header(e) + e.content;
        s.append((512 - e.content.size() % 512) % 512, '\0');
    }
    return s + std::string(1024, '\0');
}

// --transfer through a stand-in for ssh: "fake_ssh run" runs the remote
// command here as ssh would on a host; "fake_ssh STREAM STATUS" sends the
// file STREAM back, whatever it was asked, and ends with STATUS.
class PkCampaignTransfer : public PkCampaign {
protected:
    void SetUp() override {
        PkCampaign::SetUp();
        if (IsSkipped()) return;
        one_ = dir_.path() / "one";
        fs::create_directories(one_ / "d");
        recording(one_ / "d" / "R.pas", 0x1111, 0, 900);
        ssh_ = dir_.path() / "fake_ssh";
        std::ofstream(ssh_) << "#!/bin/sh\n"
                               "mode=$1 status=$2\n"
                               "while [ $# -gt 1 ]; do shift; done\n"
                               "[ \"$mode\" != run ] || exec sh -c \"$1\"\n"
                               "cat \"$mode\"\n"
                               "exit \"$status\"\n";
        fs::permissions(ssh_, fs::perms::owner_all);
    }

    // The campaign of one_ into out through the stand-in (words without blanks).
    pkrun::Result transfer(const fs::path& out, const std::string& ssh_words) {
        // A bound for a campaign that hangs (a job reading a FIFO, say):
        // timeout ends it with 124 rather than the test never ending.
        return pkrun::run("/usr/bin/timeout",
                          {"120", PK_CAMPAIGN_PATH, "--pk-sac", PK_SAC_PATH, "-i", ini_.string(),
                           "--transfer", "--sshlogin", "1/host", "--ssh", ssh_.string() + " " + ssh_words,
                           "--remote-pk-sac", PK_SAC_PATH, one_.string(), out.string(), "--", "-Q+", "-P1"},
                          captured());
    }

    fs::path one_, ssh_;
};

// Every file below dir whose name is `name`.
std::vector<fs::path> named(const fs::path& dir, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename() == name) found.push_back(e.path());
    return found;
}

TEST_F(PkCampaignTransfer, NormalStreamIsTakenLikeALocalRun) {
    const auto r = transfer(out_, "run 0");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("1 files, 1 converted (1 in this run), 0 failed"), std::string::npos) << r.out;
    expect_same_output(tree(out_ / "d" / "R.pas"), single_run(one_ / "d" / "R.pas"), "R.pas");
    EXPECT_NE(pkrun::read_file(out_ / ".pk_campaign" / "console" / "d" / "R.pas.txt").find("PK_SAC"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(out_ / ".pk_campaign" / "scratch"));
}

// What a host sends back is refused unless it is whole and holds nothing
// but folders and regular files in their place: the job fails, its folder
// stays empty, nothing is read through what came back, nothing lands
// outside, and the campaign does not hang.
TEST_F(PkCampaignTransfer, HostileStreamsAreRefused) {
    std::ofstream(dir_.path() / "secret.txt") << "SECRET of this machine\n";
    const std::string sac(20000, 'S');
    const TarEntry status = file("status", "0\n"), out_dir = node("out/", '5'),
                   day = node("out/2026_351/", '5');
    const TarEntry console = file("console", "pk_sac's console\n"), a_sac = file("out/2026_351/a.sac", sac);
    const std::string planted = (dir_.path() / "planted.sac").string();
    const size_t sac_at = 7 * 512;  // where a.sac's bytes begin in the streams below
    struct Case {
        std::string what;
        std::vector<TarEntry> entries;
        size_t cut;  // the stream cut after this many bytes (0: whole)
        int ssh_status;
    };
    const std::vector<Case> cases = {
        {"console links to a local file",
         {status, link("console", '2', (dir_.path() / "secret.txt").string()), out_dir},
         0,
         0},
        {"console is a FIFO", {status, node("console", '6'), out_dir}, 0, 0},
        {"console links to /dev/zero", {status, link("console", '2', "/dev/zero"), out_dir}, 0, 0},
        {"console is a device like /dev/zero", {status, node("console", '3', 1, 5), out_dir}, 0, 0},
        {"cut inside a SAC file after the status", {status, console, out_dir, day, a_sac}, sac_at + 3000, 0},
        {"cut after the last file (no end blocks)",
         {status, console, out_dir, day, a_sac},
         sac_at + 20480,
         0},
        {"whole, but ssh failed", {status, console, out_dir, day, a_sac}, 0, 255},
        {"a hard link",
         {status, console, out_dir, day, a_sac, link("out/2026_351/b.sac", '1', a_sac.name)},
         0,
         0},
        {"an absolute name", {status, console, out_dir, file(planted, sac)}, 0, 0},
        {"a .. name", {status, console, out_dir, file("out/../../../../planted.sac", sac)}, 0, 0},
        {"a FIFO below out", {status, console, out_dir, node("out/a.sac", '6')}, 0, 0},
        {"a status of 100 kB", {file("status", std::string(100000, '0')), console, out_dir}, 0, 0},
        {"no status", {console, out_dir, day, a_sac}, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::string bytes = tar_stream(c.entries);
        if (c.cut) bytes.resize(c.cut);
        const fs::path stream = dir_.path() / ("stream" + std::to_string(i));
        std::ofstream(stream, std::ios::binary) << bytes;
        const fs::path out = dir_.path() / ("out" + std::to_string(i));
        const auto r = transfer(out, stream.string() + " " + std::to_string(c.ssh_status));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find("1 files, 0 converted (0 in this run), 1 failed"), std::string::npos) << r.out;
        const fs::path log = out / ".pk_campaign" / "console" / "d" / "R.pas.txt";
        ASSERT_TRUE(fs::is_regular_file(log));
        ASSERT_LT(fs::file_size(log), 10000u);  // (not read when it is not)
        const std::string text = pkrun::read_file(log);
        EXPECT_NE(text.find("pk_campaign: what host sent back is refused: "), std::string::npos) << text;
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        EXPECT_TRUE(fs::is_empty(out / "d" / "R.pas"));
        EXPECT_FALSE(fs::exists(out / ".pk_campaign" / "scratch"));
        EXPECT_TRUE(named(dir_.path(), "planted.sac").empty());
    }
}
