// Fatal endings and the file helpers: shut_down with every code of the
// table, fcloseall, open_file, fopen_pk, fexist and any_key.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fatal.h"
#include "file_open.h"
#include "golden_text.h"
#include "pk_run.h"
#include "run_settings.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

// Runs fn in a child process with stdout (and stderr, when err_path is
// given) captured and stdin fed from `input`; returns its status and stdout.
pkrun::Result in_child(const std::function<void()>& fn, const std::string& input = "",
                       const std::string& err_path = "") {
    // The child is needed because shut_down ends its process, which would otherwise be the test
    // program. Changes to the main file pointers stay in the child too.
    pkrun::Options opt;
    opt.input = input;
    opt.stderr_path = err_path;
    return pkrun::run_in_child(fn, opt);
}

struct CodeCase {
    // Wider than the uint8_t that shut_down takes, so it compares directly with the child's exit
    // status.
    int code;
    std::string text;
    std::string message;
};

}  // namespace

TEST(Fatal, EveryCodeShowsItsMessageAndExitsWithIt) {
    // Some messages have no place for the text: 29 is given "ignored" and must not show it. Codes
    // outside the table share one message with the text in parentheses, which is "()" when empty;
    // 137 is the first number after the SCSI group. Code 0 also prints that message, yet the
    // process ends with status 0.
    const std::vector<CodeCase> cases = {
        {1, "", "\nProgram aborted by user"},
        {10, "nosuchdir", "\nUnable to change to directory 'nosuchdir'"},
        {20, "/data/out/run.pkl", "\nFile open error for '/data/out/run.pkl'"},
        {21, "in.dat", "\nFile read error for 'in.dat'"},
        {22, "out.sac", "\nFile write error for 'out.sac'"},
        {23, "x.sac", "\nERROR: unable to generate a unique filename 'x.sac'"},
        {29, "ignored", "\nUnexpected end of file error on input"},
        {40, "UNIT_T", "\nMemory allocation error for 'UNIT_T'"},
        {41, "", "\nMemory linkage error"},
        {130, "", "\nSCSI RESET error"},
        {131, "", "\nSCSI READY error"},
        {132, "", "\nSCSI MODE error"},
        {133, "", "\nSCSI LOW-LEVEL FORMAT error"},
        {134, "", "\nSCSI Paktron FORMAT error"},
        {135, "", "\nSCSI READ error"},
        {136, "", "\nSCSI WRITE error"},
        {0, "zero", "\nUnknown error: processing terminated. (zero)"},
        {2, "two", "\nUnknown error: processing terminated. (two)"},
        {99, "", "\nUnknown error: processing terminated. ()"},
        {137, "x", "\nUnknown error: processing terminated. (x)"},
        {255, "last", "\nUnknown error: processing terminated. (last)"},
    };
    for (const auto& c : cases) {
        const auto r = in_child([&] { shut_down(static_cast<uint8_t>(c.code), c.text); });
        EXPECT_EQ(r.status, c.code) << c.code;
        EXPECT_EQ(r.out, c.message) << c.code;
    }
}

TEST(Fatal, TextWithPercentSignsPrintsAsItIs) {
    // The text must be printed as data. Used as a format, %s and %d would read arguments that were
    // not passed, and %% would shrink to one sign.
    const auto r = in_child([] { shut_down(20, "a%sb%d%%.pkl"); });
    EXPECT_EQ(r.status, 20);
    EXPECT_EQ(r.out, "\nFile open error for 'a%sb%d%%.pkl'");
}

TEST(Fatal, ShutDownClosesMainFilesAndLeavesOtherOutputOnDisk) {
    pkrun::TempDir tmp;
    const std::string in = (tmp.path() / "in.dat").string();
    const std::string log = (tmp.path() / "run.pkl").string();
    const std::string qcc = (tmp.path() / "run.qcc").string();
    const std::string unit = (tmp.path() / "ID1234.pkl").string();
    // The input has to exist before the child opens it with "rb", a mode that does not create
    // files.
    std::ofstream(in) << "packets";
    const auto r = in_child([&] {
        FdIn = std::fopen(in.c_str(), "rb");
        FdLog = std::fopen(log.c_str(), "wb");
        FdQcc = std::fopen(qcc.c_str(), "wb");
        FILE* unit_fp = std::fopen(unit.c_str(), "a+b");
        std::fputs("main log line\r\n", FdLog);
        std::fputs("main qc line\r\n", FdQcc);
        std::fputs("unit line\r\n", unit_fp);  // left open: flushed by the exit
        // The unit file reaches the disk only through an ordinary exit, which flushes streams
        // still open; leaving with _exit would lose its line.
        shut_down(21, in);
    });
    EXPECT_EQ(r.status, 21);
    EXPECT_EQ(r.out, "\nFile read error for '" + in + "'");
    EXPECT_EQ(golden::read_file(log), "main log line\r\n");
    EXPECT_EQ(golden::read_file(qcc), "main qc line\r\n");
    EXPECT_EQ(golden::read_file(unit), "unit line\r\n");
}

TEST(Fatal, FcloseallClosesWhatIsOpenAndCountsIt) {
    pkrun::TempDir tmp;
    const std::string path = (tmp.path() / "f").string();
    // The pk:: is needed: the C library may declare a function of the same name, and the using
    // directive would make a plain call ambiguous. The 0 also shows that no earlier test left a
    // main file open.
    EXPECT_EQ(pk::fcloseall(), 0);
    // Opened for writing first, which creates the file that the "rb" open in the next line needs.
    FdIn = std::fopen(path.c_str(), "wb");
    FdLog = std::fopen(path.c_str(), "rb");
    ASSERT_NE(FdIn, nullptr);
    ASSERT_NE(FdLog, nullptr);
    EXPECT_EQ(pk::fcloseall(), 2);
    // The pointers must be cleared as well as the files closed, or the next call would close the
    // same streams again.
    EXPECT_EQ(FdIn, nullptr);
    EXPECT_EQ(FdLog, nullptr);
    EXPECT_EQ(FdQcc, nullptr);
    FdIn = std::fopen(path.c_str(), "rb");
    FdQcc = std::fopen(path.c_str(), "rb");
    FdLog = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(pk::fcloseall(), 3);
    EXPECT_EQ(pk::fcloseall(), 0);
}

// The C library's fcloseall closes every stream of the process; ours closes
// only the main files, so a stream the caller opened keeps working.
TEST(Fatal, FcloseallLeavesOtherStreamsOpen) {
    pkrun::TempDir tmp;
    const std::string main_path = (tmp.path() / "main").string();
    const std::string own_path = (tmp.path() / "own").string();
    FdLog = std::fopen(main_path.c_str(), "wb");
    FILE* own = std::fopen(own_path.c_str(), "wb");
    ASSERT_NE(FdLog, nullptr);
    ASSERT_NE(own, nullptr);
    // Two streams are open but only FdLog is a main file, so the count is 1.
    EXPECT_EQ(pk::fcloseall(), 1);
    EXPECT_GE(std::fputs("still open\n", own), 0);
    EXPECT_EQ(std::fclose(own), 0);
    EXPECT_EQ(golden::read_file(own_path), "still open\n");
}

TEST(Fatal, OpenFileCreatesThenContinuesAFile) {
    pkrun::TempDir tmp;
    const std::string path = (tmp.path() / "ID9F12.pkl").string();
    FILE* fp = open_file(path);
    ASSERT_NE(fp, nullptr);
    std::fputs("first\r\n", fp);
    std::fclose(fp);
    // The second open must keep what is there and add at the end; the final check finds both lines
    // in order.
    fp = open_file(path);
    ASSERT_NE(fp, nullptr);
    std::fputs("second\r\n", fp);
    // Opened for reading too.
    std::rewind(fp);
    // Zero-filled and longer than the five bytes read, so the text is terminated for the
    // comparison.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 5, fp), 5u);
    EXPECT_STREQ(buf, "first");
    std::fclose(fp);
    EXPECT_EQ(golden::read_file(path), "first\r\nsecond\r\n");
}

TEST(FileOpen, OpensAtOnceWhenTheFileIsThere) {
    pkrun::TempDir tmp;
    const std::string path = (tmp.path() / "x").string();
    // The steady clock is not moved by changes of the system time, so the measured spans in these
    // tests hold.
    const auto t0 = std::chrono::steady_clock::now();
    FILE* fp = fopen_pk(path, "wb");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

TEST(FileOpen, RetriesUntilTheFileCanBeOpened) {
    pkrun::TempDir tmp;
    const std::string path = (tmp.path() / "late.dat").string();
    // The file appears 1.2 seconds later from another thread, while fopen_pk is already trying in
    // this one.
    std::thread maker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        std::ofstream(path) << "here";
    });
    const auto t0 = std::chrono::steady_clock::now();
    FILE* fp = fopen_pk(path, "rb");
    const auto waited = std::chrono::steady_clock::now() - t0;
    // Joined before the assertion on fp: a failing ASSERT leaves the function, and destroying a
    // thread not yet joined would terminate the program. The time was taken earlier, so the join
    // does not count.
    maker.join();
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    // The limit is a little under 1200 ms because the clock starts after the thread does. The
    // upper limit leaves time for the next retry once the file is there.
    EXPECT_GE(waited, std::chrono::milliseconds(1100));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
}

TEST(FileOpen, FexistSeesFilesAndDirectoriesOnly) {
    pkrun::TempDir tmp;
    const fs::path dir = tmp.path();
    std::ofstream(dir / "file") << "x";
    fs::create_directory(dir / "sub");
    // The link itself exists but its target does not; fexist has to judge by the target and report
    // false.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(fexist((dir / "file").string()));
    EXPECT_TRUE(fexist((dir / "sub").string()));
    EXPECT_TRUE(fexist((dir / "sub/").string()));
    EXPECT_FALSE(fexist((dir / "missing").string()));
    EXPECT_FALSE(fexist((dir / "dangling").string()));
    EXPECT_FALSE(fexist(""));
}

TEST(FileOpen, AnyKeyWaitsOnlyForATerminal) {
    pkrun::TempDir tmp;
    const std::string err = (tmp.path() / "err").string();
    // Fed from a pipe (or a file, or /dev/null): nothing is shown, nothing
    // is read, the run goes on at once as at the end of the input.
    auto r = in_child([] { std::printf("%u", static_cast<unsigned>(any_key())); }, "x\n", err);
    // 65535 is -1, the usual end-of-input value, held in 16 bits without a sign.
    EXPECT_EQ(r.out, "65535");
    EXPECT_EQ(golden::read_file(err), "");

    // At a terminal: the prompt on stderr, then the key typed.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The other side of a pseudo-terminal can be opened only after grantpt and unlockpt, so these
    // come before ptsname and the child's open.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    // Typed before the child runs: the terminal holds the line until it is read, so any_key finds
    // it at once. The newline matters, as a terminal normally hands over input by whole lines.
    ASSERT_EQ(::write(master, "x\n", 2), 2);
    r = in_child(
        [&] {
            // Opened in the child and put in place of descriptor 0, since in_child can feed
            // standard input only from a string.
            const int fd = ::open(slave.c_str(), O_RDWR);
            ::dup2(fd, 0);
            std::printf("%u", static_cast<unsigned>(any_key()));
        },
        "", err);
    ::close(master);
    EXPECT_EQ(r.out, std::to_string(unsigned('x')));
    EXPECT_EQ(golden::read_file(err), "\r\nPress ENTER/RETURN to continue.");
}

TEST(FileOpen, OutputsAreNeverOpenedThroughALinkAndExclusiveCreationFailsAtOnce) {
    pkrun::TempDir tmp;
    const fs::path dir = tmp.path();
    std::ofstream(dir / "target") << "keep";
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    std::ofstream(dir / "file") << "old";
    // message is a printf format that receives the full path; an empty one means that nothing may
    // be printed.
    struct Case {
        const char* name;
        const char* mode;
        int err;              // 0: the open succeeds
        const char* message;  // console text
    };
    // An exclusive open refuses any name that is already taken, links included, so it gives EEXIST
    // where the other writing modes give ELOOP. The dangling link matters for "wb", which would
    // otherwise create the file it points to.
    const Case cases[] = {
        {"link", "wb", ELOOP, "\nNot writing through the symbolic link '%s'"},
        {"link", "a+b", ELOOP, "\nNot writing through the symbolic link '%s'"},
        {"link", "r+b", ELOOP, "\nNot writing through the symbolic link '%s'"},
        {"dangling", "wb", ELOOP, "\nNot writing through the symbolic link '%s'"},
        {"dangling", "a+bx", EEXIST, ""},
        {"link", "a+bx", EEXIST, ""},
        {"file", "a+bx", EEXIST, ""},
        {"link", "rb", 0, ""},  // reading follows links (the input may be one)
        {"new", "a+bx", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        const auto t0 = std::chrono::steady_clock::now();
        testing::internal::CaptureStdout();
        // Cleared before and saved right after the call, because the formatting and capturing
        // below may change errno.
        errno = 0;
        FILE* fp = fopen_pk(path, c.mode);
        const int err = errno;
        char message[512];
        std::snprintf(message, sizeof message, c.message, path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message) << c.name << " " << c.mode;
        // Refusals must come back at once and not go through the retries made for a file that is
        // not there yet.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        if (c.err == 0) {
            EXPECT_NE(fp, nullptr) << c.name << " " << c.mode;
            if (fp != nullptr) std::fclose(fp);
        } else {
            EXPECT_EQ(fp, nullptr) << c.name << " " << c.mode;
            EXPECT_EQ(err, c.err) << c.name << " " << c.mode;
        }
    }
    // Contents are checked after all cases, so a refused open that emptied a file or wrote through
    // the link would show here.
    EXPECT_EQ(golden::read_file((dir / "target").string()), "keep");
    EXPECT_EQ(golden::read_file((dir / "file").string()), "old");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(fs::exists(dir / "new"));
}

TEST(FileOpen, ModesKeepTheirMeaning) {
    pkrun::TempDir tmp;
    const std::string path = (tmp.path() / "f").string();
    FILE* fp = fopen_pk(path, "wb");
    ASSERT_NE(fp, nullptr);
    std::fputs("abc", fp);
    std::fclose(fp);
    fp = fopen_pk(path, "a+b");  // appends, reads from the start
    ASSERT_NE(fp, nullptr);
    std::fputs("def", fp);
    std::rewind(fp);
    char buf[8] = {};
    // Seven bytes are asked for and six expected, so extra data would be noticed; the eighth byte
    // of buf stays zero and ends the string.
    EXPECT_EQ(std::fread(buf, 1, 7, fp), 6u);
    EXPECT_STREQ(buf, "abcdef");
    std::fclose(fp);
    fp = fopen_pk(path, "r+b");  // rewrites in place
    ASSERT_NE(fp, nullptr);
    // Written at the start without emptying the file: only the "a" is replaced, giving "Xbcdef".
    std::fputs("X", fp);
    std::fclose(fp);
    EXPECT_EQ(golden::read_file(path), "Xbcdef");
    fp = fopen_pk(path, "wb");  // empties
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    EXPECT_EQ(golden::read_file(path), "");
}
