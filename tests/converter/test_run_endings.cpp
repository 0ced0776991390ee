// How a run of pk_sac ends when it cannot end normally, run as a process:
// a write that fails (file-size limit, full file system) ends it with code
// 22, the file and the system's reason; an interrupt (SIGINT, SIGTERM,
// SIGHUP) ends it with code 1 after the open events' SAC files are finished
// and the logs closed; a second signal or SIGKILL ends it at once.  In every
// case the events that ended before keep their finished SAC files and QC
// blocks, and no SAC header claims samples that are not in its file.  Also:
// a unit whose log or QC file would be the run's main file writes to a file
// of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "fatal.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "pk_run.h"
#include "sac_reader.h"

using namespace pk;

namespace {

namespace fs = std::filesystem;

using pkrun::read_file;

size_t count_of(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// One event of unit 0x4A01: a header, `packets` data packets taking turns
// over three channels (32-bit samples, 200 a packet), and a trailer when
// asked.  Samples differ per event, channel and packet.
std::vector<pb::Packet> event(int number, int packets, bool trailer, int& seq) {
    std::vector<pb::Packet> out;
    pb::Header h;
    h.unit = 0x4A01;
    h.event = number;
    h.seq = seq++ % 10000;
    h.time = {10, number % 24, 0, 0, 0};
    out.push_back(
        pb::make_packet("EH", h).text(eh::RATE, "100 CON ").text(eh::FIRST_TIME, "2005010000000000"));
    std::vector<int32_t> s(200);
    for (int k = 0; k < packets; ++k) {
        pb::Header d = h;
        d.channel = k % 3;
        d.seq = seq++ % 10000;
        const int n = k / 3;
        d.time = {10, number % 24, n * 2 / 60, n * 2 % 60, 0};
        for (size_t i = 0; i < s.size(); ++i) s[i] = number * 1000 + d.channel * 100 + int(i % 50) - n;
        out.push_back(pb::make_dt_int32(d, s));
    }
    if (trailer) {
        h.seq = seq++ % 10000;
        out.push_back(pb::make_packet("ET", h).text(eh::RATE, "100 CON "));
    }
    return out;
}

// Two events that end, then a long one that is still open when the runs of
// these tests are stopped.
std::vector<pb::Packet> recording(int long_packets) {
    int seq = 1;
    std::vector<pb::Packet> all;
    for (auto [number, packets, trailer] :
         {std::tuple{1, 30, true}, {2, 30, true}, {3, long_packets, false}}) {
        auto e = event(number, packets, trailer, seq);
        all.insert(all.end(), e.begin(), e.end());
    }
    return all;
}

// No SAC file claims more samples than it holds; returns how many are
// finished (header count = samples on disk).
int check_sac_files(const fs::path& dir) {
    int finished = 0;
    for (const auto& p : sacread::find_all(dir)) {
        const sacread::SacFile sac = sacread::read(p);
        if (!sac.ok) continue;  // not even a whole first header: claims nothing
        EXPECT_GE(sac.npts(), 0) << p;
        EXPECT_LE(632 + 4 * uint64_t(sac.npts()), sac.size) << p;
        finished += sac.finished();
    }
    return finished;
}

// DEPMIN, DEPMAX and DEPMEN of the header are those of the samples in the
// file.
void expect_header_describes_samples(const sacread::SacFile& sac, const fs::path& p) {
    ASSERT_GT(sac.npts(), 0) << p;
    ASSERT_EQ(sac.samples.size(), size_t(sac.npts())) << p;
    float lo = sac.samples[0], hi = sac.samples[0];
    double sum = 0;
    for (float x : sac.samples) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        sum += x;
    }
    EXPECT_EQ(sac.f[1], lo) << p;                              // DEPMIN
    EXPECT_EQ(sac.f[2], hi) << p;                              // DEPMAX
    EXPECT_FLOAT_EQ(sac.f[56], float(sum / sac.npts())) << p;  // DEPMEN
}

// The files of events 1 and 2 (ended by their trailers) are finished and
// hold their 10 packets of 200 samples per channel (or the -S limit).
void expect_ended_events_kept(const fs::path& dir, int npts = 2000) {
    int seen = 0;
    for (const auto& p : sacread::find_all(dir)) {
        const std::string name = p.filename().string();
        if (name.rfind("2005010010000000", 0) != 0 && name.rfind("2005010020000000", 0) != 0) continue;
        const sacread::SacFile sac = sacread::read(p);
        EXPECT_TRUE(sac.finished()) << p;
        EXPECT_EQ(sac.npts(), npts) << p;
        ++seen;
    }
    EXPECT_EQ(seen, 6);
}

class RunEndingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        out_ = dir_.path() / "out";
        fs::create_directory(out_);
    }
    void write_input(const std::vector<pb::Packet>& pkts) {
        pb::write_packets((dir_.path() / "rec.pas").string(), pkts);
    }
    // pk_sac on rec.pas into `out` (or another folder) through /bin/sh, so
    // that `prefix` can set limits first.
    pkrun::Result run(const std::string& prefix, const std::vector<std::string>& switches,
                      const std::string& out = "out") {
        std::string cmd = prefix + " exec \"$0\" rec.pas " + out;
        for (const auto& s : switches) cmd += " " + s;
        return pkrun::run("/bin/sh", {"-c", cmd, PK_SAC_PATH}, dir_.path(),
                          {"PKU=" + (dir_.path() / "none.ini").string()});
    }
    pkrun::TempDir dir_;
    fs::path out_;
};

// ---- Write failures ---------------------------------------------------------

struct LimitCase {
    const char* name;
    std::vector<std::string> switches;
    int long_packets;
    int npts;                   // samples per file of the events that ended
    const char* failed_suffix;  // end of the path named in the message
};

class WriteLimitTest : public RunEndingTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(WriteLimitTest, FileSizeLimitEndsTheRunWithCode22AndNoHeaderClaimsTooMuch) {
    const LimitCase& c = GetParam();
    write_input(recording(c.long_packets));
    // 1 MB limit (ulimit -f counts 512-byte blocks here), SIGXFSZ at its
    // default action: pk_sac itself must turn the signal into a failed write.
    const pkrun::Result r = run("ulimit -f 2048;", c.switches);
    EXPECT_EQ(r.status, 22) << r.out;
    const size_t at = r.out.find("\nFile write error for '");
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t end = r.out.find("'\n", at + 23);
    ASSERT_NE(end, std::string::npos) << r.out;
    const std::string path = r.out.substr(at + 23, end - at - 23);
    EXPECT_NE(path.find(c.failed_suffix), std::string::npos) << path;
    EXPECT_EQ(r.out.substr(end + 2), std::strerror(EFBIG));
    expect_ended_events_kept(out_, c.npts);
    // Every file is finished, the open event's too: the file whose write
    // failed holds what reached the disk, and its header says so.
    const auto sacs = sacread::find_all(out_);
    EXPECT_EQ(check_sac_files(out_), int(sacs.size()));
    for (const auto& p : sacs) expect_header_describes_samples(sacread::read(p), p);
    if (c.failed_suffix == std::string(".sac")) {
        const sacread::SacFile failed = sacread::read(dir_.path() / path);
        EXPECT_TRUE(failed.finished()) << path;
        EXPECT_GT(failed.npts(), 0) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(ByFile, WriteLimitTest,
                         testing::Values(LimitCase{"SacFile", {"-LN", "-VN"}, 6000, 2000, ".sac"},
                                         // SAC files of 25 samples; with -D every data packet adds
                                         // a line to both logs, which meet the limit.
                                         LimitCase{"Log", {"-D+", "-S25", "-VN"}, 40000, 25, ".pkl"}),
                         [](const testing::TestParamInfo<LimitCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(RunEndingTest, FullFileSystemEndsTheRunWithCode22) {
    const fs::path mnt = dir_.path() / "tiny";
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{mnt};
    write_input(recording(6000));
    const pkrun::Result r = run("", {"-Q+", "-VN"}, "tiny");
    EXPECT_EQ(r.status, 22) << r.out;
    EXPECT_NE(r.out.find("\nFile write error for '"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("'\n") + std::strerror(ENOSPC)), std::string::npos) << r.out;
    expect_ended_events_kept(mnt);
    check_sac_files(mnt);
}

// Any other fatal ending finishes the open files the same way: here no
// unique name is left for the second channel of the open event (status 23).
TEST_F(RunEndingTest, FatalEndingFinishesTheOpenEventsFilesFirst) {
    write_input(recording(600));
    const std::string taken = "2005010030000000_04A01_1_2.sac";
    for (char c : std::string("_ABCDEFGHIJKLMNOPQRSTUVWX")) {
        std::string name = taken;
        name[24] = c;
        std::ofstream(out_ / name) << "taken";
    }
    const pkrun::Result r = run("", {"-Q+", "-VN"});
    EXPECT_EQ(r.status, 23);
    const std::string tail = "\n\nERROR!!!!!\n   Unable to create an unique filename.";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    expect_ended_events_kept(out_);
    const sacread::SacFile first = sacread::read(out_ / "2005010030000000_04A01_1_1.sac");
    EXPECT_TRUE(first.finished());
    EXPECT_EQ(first.npts(), 200);
    EXPECT_EQ(read_file(out_ / taken), "taken");
    EXPECT_EQ(count_of(read_file(out_ / "ID4A01.qcc"), "\r\n   Channel  0:"), 2u);
}

// A write cut short inside a sample (a file-size limit in bytes, set in a
// child that runs the whole program): the file is cut back to its last whole
// sample and finished with the count and statistics of what it holds.
TEST_F(RunEndingTest, FailedWriteLeavesTheFileCutBackToItsWholeSamples) {
    pb::Header h;
    h.unit = 0x4A01;
    h.time = {10, 1, 0, 0, 0};
    std::vector<pb::Packet> pkts{pb::make_packet("EH", h).text(eh::RATE, "100 CON ")};
    std::vector<int32_t> s(200);
    for (int k = 0; k < 5; ++k) {
        pb::Header d = h;
        d.seq = k + 2;
        d.time = {10, 1, 0, 2 * k, 0};
        for (int i = 0; i < 200; ++i) s[size_t(i)] = 200 * k + i;  // 0 to 999 over the packets
        pkts.push_back(pb::make_dt_int32(d, s));
    }
    h.seq = 7;
    pkts.push_back(pb::make_packet("ET", h).text(eh::RATE, "100 CON "));
    write_input(pkts);
    pkrun::Options opt;
    opt.workdir = dir_.path();
    opt.env = {"PKU=" + (dir_.path() / "none.ini").string()};
    const pkrun::Result r = pkrun::run_in_child(
        [] {
            // 300 samples and two bytes of the next one fit.
            struct rlimit lim {};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = 632 + 4 * 300 + 2;
            ::setrlimit(RLIMIT_FSIZE, &lim);
            std::vector<std::string> args = {"pk_sac", "rec.pas", "out", "-LN", "-VN"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::exit(pk_main(int(args.size()), argv.data()));
        },
        opt);
    EXPECT_EQ(r.status, 22) << r.out;
    const fs::path sac_path = out_ / "2005010010000000_04A01_1_1.sac";
    EXPECT_NE(r.out.find("\nFile write error for 'out/2005010010000000_04A01_1_1.sac'\n" +
                         std::string(std::strerror(EFBIG))),
              std::string::npos)
        << r.out;
    const sacread::SacFile sac = sacread::read(sac_path);
    EXPECT_TRUE(sac.finished()) << sac.size;
    ASSERT_EQ(sac.npts(), 300);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(sac.samples[size_t(i)], float(i));
    expect_header_describes_samples(sac, sac_path);
    EXPECT_EQ(sac.f[2], 299.0f);  // DEPMAX of what the file holds
}

// ---- Interrupts -------------------------------------------------------------

// pk_sac with a verbose console into a pipe that is not read: it stops,
// blocked on the console, once the pipe is full (about a thousand packets).
class Blocked {
public:
    Blocked(const fs::path& workdir, const std::vector<std::string>& switches)
        : child_(PK_SAC_PATH, args(switches), options(workdir)) {}
    // Waits until the program is asleep on a console pipe that holds too much
    // for another block of its output.
    bool wait_blocked() {
        const int capacity = ::fcntl(child_.out_fd(), F_GETPIPE_SZ);
        int asleep = 0;
        for (int i = 0; i < 4000; ++i) {
            int n = 0;
            ::ioctl(child_.out_fd(), FIONREAD, &n);
            asleep = n > capacity - 4096 && state() == 'S' ? asleep + 1 : 0;
            if (asleep >= 3) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void signal(int sig) { child_.signal(sig); }
    // Reads the rest of the console and returns the exit status (minus the
    // signal number when a signal ended the process).
    int finish() {
        const pkrun::Result r = child_.finish();
        out_ = r.out;
        return r.status;
    }
    const std::string& out() const { return out_; }

private:
    static std::vector<std::string> args(const std::vector<std::string>& switches) {
        std::vector<std::string> a = {"rec.pas", "out", "-V+"};
        a.insert(a.end(), switches.begin(), switches.end());
        return a;
    }
    static pkrun::Options options(const fs::path& workdir) {
        pkrun::Options opt;
        opt.workdir = workdir;
        opt.env = {"PKU=" + (workdir / "none.ini").string()};
        return opt;
    }
    // Scheduler state of the process ('R' running, 'S' asleep, ...).
    char state() const {
        std::ifstream stat("/proc/" + std::to_string(child_.pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t paren = text.rfind(')');
        return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
    }

    pkrun::Child child_;
    std::string out_;
};

class InterruptTest : public RunEndingTest, public testing::WithParamInterface<int> {};

TEST_P(InterruptTest, SignalEndsTheRunWithCode1AndEveryOpenSacFileFinished) {
    write_input(recording(20000));
    Blocked run(dir_.path(), {"-Q+"});
    ASSERT_TRUE(run.wait_blocked());
    run.signal(GetParam());
    EXPECT_EQ(run.finish(), 1);
    const std::string tail = "\nProgram aborted by user";
    ASSERT_GE(run.out().size(), tail.size());
    EXPECT_EQ(run.out().substr(run.out().size() - tail.size()), tail);

    expect_ended_events_kept(out_);
    // The open event's three files too, each with its final header.
    const auto sacs = sacread::find_all(out_);
    EXPECT_EQ(sacs.size(), 9u);
    EXPECT_EQ(check_sac_files(out_), 9);
    for (const auto& p : sacs) {
        const sacread::SacFile sac = sacread::read(p);
        expect_header_describes_samples(sac, p);
        EXPECT_FLOAT_EQ(sac.f[0], 0.01f) << p;  // DELTA
    }
    // The two ended events' QC blocks; the logs are complete up to the
    // packet the run stopped after.
    const std::string qcc = read_file(out_ / "ID4A01.qcc");
    EXPECT_EQ(count_of(qcc, "\r\n   Channel  0:"), 2u);
    for (const char* log : {"ID4A01.pkl", "rec.pkl"}) {
        const std::string text = read_file(out_ / log);
        ASSERT_GT(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGINT    ? "SIGINT"
                                                : i.param == SIGTERM ? "SIGTERM"
                                                                     : "SIGHUP");
                         });

// A second signal, or SIGKILL, ends the process at once: the events that
// ended keep their files and QC blocks, the open ones keep what they had.
TEST_F(RunEndingTest, SecondSignalOrKillEndsAtOnceLosingNoFinishedWork) {
    write_input(recording(20000));
    for (std::vector<int> signals : {std::vector<int>{SIGINT, SIGTERM}, std::vector<int>{SIGKILL}}) {
        fs::remove_all(out_);
        fs::create_directory(out_);
        Blocked run(dir_.path(), {"-Q+"});
        ASSERT_TRUE(run.wait_blocked());
        for (int sig : signals) {
            run.signal(sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(run.finish(), -signals.back());
        expect_ended_events_kept(out_);
        EXPECT_EQ(check_sac_files(out_), 6);  // the open event's stay unfinished
        EXPECT_EQ(count_of(read_file(out_ / "ID4A01.qcc"), "\r\n   Channel  0:"), 2u);
        EXPECT_NE(read_file(out_ / "rec.qcc").find("\r\n   4A01     2:"), std::string::npos);
    }
}

// ---- The output folder moved, replaced or removed during the last event -----

// The run is held on its console during the last (long) event while the
// output folder is renamed: it converts to the end into the renamed folder,
// whose files are all finished, and ends with status 10 naming where they
// are; with a new, empty folder put under the old name, nothing lands there.
TEST_F(RunEndingTest, OutputFolderMovedDuringTheLastEventEndsWithStatus10) {
    write_input(recording(20000));
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "renamed");
        const fs::path moved = dir_.path() / "moved";
        fs::remove_all(moved);
        fs::remove_all(out_);
        fs::create_directory(out_);
        Blocked run(dir_.path(), {"-Q+"});
        ASSERT_TRUE(run.wait_blocked());
        fs::rename(out_, moved);
        if (replaced) fs::create_directory(out_);
        EXPECT_EQ(run.finish(), 10);
        const std::string tail =
            "\nThe output folder 'out/' was moved or replaced during the run: its files are in '" +
            fs::canonical(moved).string() + "'";
        EXPECT_TRUE(run.out().ends_with(tail)) << run.out().substr(run.out().size() - 300);
        expect_ended_events_kept(moved);
        const auto sacs = sacread::find_all(moved);
        EXPECT_EQ(sacs.size(), 9u);
        EXPECT_EQ(check_sac_files(moved), 9);
        for (const auto& p : sacs) expect_header_describes_samples(sacread::read(p), p);
        EXPECT_EQ(count_of(read_file(moved / "ID4A01.qcc"), "No ET block for U:4A01 E:0003"), 1u);
        if (replaced)
            EXPECT_TRUE(fs::is_empty(out_));
        else
            EXPECT_FALSE(fs::exists(out_));
    }
}

TEST_F(RunEndingTest, OutputFolderRemovedDuringTheLastEventEndsWithStatus10) {
    write_input(recording(20000));
    Blocked run(dir_.path(), {"-Q+"});
    ASSERT_TRUE(run.wait_blocked());
    fs::remove_all(out_);
    EXPECT_EQ(run.finish(), 10);
    EXPECT_TRUE(run.out().ends_with("\nThe output folder 'out/' was removed during the run"))
        << run.out().substr(run.out().size() - 300);
    EXPECT_FALSE(fs::exists(out_)) << "nothing is made again under the old name";
}

// ---- Names ------------------------------------------------------------------

TEST_F(RunEndingTest, UnitFilesNamedLikeTheMainFilesTakeNamesOfTheirOwn) {
    int seq = 1;
    pb::write_packets((dir_.path() / "ID4A01.pas").string(), event(1, 6, true, seq));
    for (int round = 1; round <= 2; ++round) {
        const pkrun::Result r = pkrun::run(PK_SAC_PATH, {"ID4A01.pas", "out", "-Q+", "-VN"}, dir_.path(),
                                           {"PKU=" + (dir_.path() / "none.ini").string()});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string note =
            "\nUnit 4A01 log file is 'out/ID4A01-unit.pkl': 'out/ID4A01.pkl' is the run's main log file.";
        EXPECT_NE(r.out.find(note), std::string::npos) << r.out;
        const std::string main_log = read_file(out_ / "ID4A01.pkl");
        const std::string unit_log = read_file(out_ / "ID4A01-unit.pkl");
        // The main log is made anew, the unit log continued.
        EXPECT_EQ(count_of(main_log, "PK_SAC - Version"), 1u);
        EXPECT_EQ(count_of(unit_log, "PK_SAC - Version"), size_t(round));
        EXPECT_EQ(count_of(main_log, "\r\nDT "), 6u);
        EXPECT_EQ(count_of(unit_log, "\r\nDT "), 0u);               // no -D
        EXPECT_EQ(count_of(unit_log, "Station Name"), 2u * round);  // EH and ET listings
        const std::string main_qcc = read_file(out_ / "ID4A01.qcc");
        const std::string unit_qcc = read_file(out_ / "ID4A01-unit.qcc");
        EXPECT_EQ(count_of(main_qcc, "PK_SAC - Version"), 1u);
        EXPECT_EQ(count_of(main_qcc, "\r\n   4A01     0:"), 1u);
        EXPECT_EQ(count_of(unit_qcc, "\r\n   Channel  0:"), size_t(round));
    }
}

// ---- The fatal path in one process --------------------------------------------

TEST(FatalThrow, ShutDownThrowsTheStatusWhenAskedAndPrintsTheReason) {
    Fatal_set_throw(true);
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        shut_down(Exit_write_error, "/x/y.sac", ENOSPC);
    } catch (const FatalEnd& end) {
        status = end.status;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    Fatal_set_throw(false);
    EXPECT_EQ(status, 22);
    EXPECT_EQ(out, std::string("\nFile write error for '/x/y.sac'\n") + std::strerror(ENOSPC));
}

}  // namespace
