// What a run may write and where: the input is never an output (by name, by
// hard or symbolic link), no output is written through a symbolic link, the
// INI file is taken only when it is a regular file, and packet text on the
// console is printable.  Each case runs pk_sac as a process.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "packet_builder.h"
#include "packet_layout.h"
#include "pk_run.h"
#include "sac_reader.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

using pkrun::read_file;

// A small recording of unit 1234: an event header, three data packets of
// channel 1 and the trailer.
std::vector<pb::Packet> recording(const std::string& trigger = "CON ") {
    pb::Header h;
    h.unit = 0x1234;
    h.time = {61, 13, 4, 5, 0};
    pb::Packet eh = pb::make_packet("EH", h)
                        .text(eh::STATION, "KW1 ")
                        .text(eh::RATE, "100 ")
                        .text(eh::TRIGGER_TYPE, trigger);
    std::vector<int32_t> s(300);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int32_t>(i) - 150;
    std::vector<pb::Packet> pkts{eh};
    for (auto& p : pb::make_dt_series(pb::Encoding::Int16, h, s, 100.0)) pkts.push_back(p);
    pkts.push_back(pb::make_packet("ET", h).text(eh::RATE, "100 "));
    return pkts;
}

class OutputSafetyTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(out());
        pb::write_packets(input().string(), recording());
        original_ = read_file(input());
    }
    fs::path dir() const { return tmp_.path(); }
    fs::path out() const { return tmp_.path() / "out"; }
    fs::path input() const { return tmp_.path() / "rec.pas"; }

    pkrun::Result run(std::vector<std::string> args) const {
        return pkrun::run(PK_SAC_PATH, args, dir(), {"PKU=" + (dir() / "none.ini").string()});
    }
    // Every path below the temporary folder.
    std::set<std::string> tree() const {
        std::set<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir()))
            all.insert(fs::relative(e.path(), dir()).string());
        return all;
    }

    pkrun::TempDir tmp_;
    std::string original_;
};

}  // namespace

// ------------------------------------------------------------ the input

TEST_F(OutputSafetyTest, InputNamedLikeTheMainLogOrQcFileIsNeverWritten) {
    struct Case {
        std::string input;              // name of the recording, in the work folder
        std::vector<std::string> args;  // command line
        std::string output;             // the output named like the input
    };
    const Case cases[] = {
        {"rec.pkl", {"rec.pkl"}, "rec.pkl"},
        {"rec.qcc", {"rec.qcc", "-QY"}, "rec.qcc"},
        {"rec.qcc", {"-QY", "-LN", "rec.qcc"}, "rec.qcc"},
        {"out/rec.pkl", {"out/rec.pkl", "out"}, "out/rec.pkl"},
        {"out/rec.pkl", {"./out/../out/rec.pkl", "out/"}, "out/rec.pkl"},
    };
    for (const Case& c : cases) {
        pb::write_packets((dir() / c.input).string(), recording());
        const auto before = tree();
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 20) << c.input;
        EXPECT_EQ(read_file(dir() / c.input), original_) << c.input;
        EXPECT_NE(r.out.find("the input is never written"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("File open error for '"), std::string::npos) << r.out;
        EXPECT_EQ(tree(), before) << c.input << ": nothing may be created";
        fs::remove(dir() / c.input);
    }
}

TEST_F(OutputSafetyTest, LinksToTheInputAreTheInput) {
    // A hard link and a symbolic link where the main log would go; a hard
    // link where the unit's log and QC files would go (found when the unit
    // appears, before anything is written to them).
    struct Case {
        std::string link;
        bool symbolic;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"out/rec.pkl", false, {"rec.pas", "out"}},
        {"out/rec.pkl", true, {"rec.pas", "out"}},
        {"out/ID1234.pkl", false, {"rec.pas", "out"}},
        {"out/ID1234.qcc", false, {"rec.pas", "out", "-QY"}},
    };
    for (const Case& c : cases) {
        if (c.symbolic)
            fs::create_symlink(input(), dir() / c.link);
        else
            fs::create_hard_link(input(), dir() / c.link);
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 20) << c.link;
        EXPECT_EQ(read_file(input()), original_) << c.link;
        EXPECT_NE(r.out.find("\nThe output file '" + c.link + "' is the input file 'rec.pas'"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(sacread::find_all(out()).empty()) << c.link;
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

TEST_F(OutputSafetyTest, InputThatCannotBeOpenedStillFindsTheMainLogCreated) {
    const auto r = run({"missing.pas", "out"});
    EXPECT_EQ(r.status, 20);
    EXPECT_TRUE(r.out.ends_with("\nFile open error for 'missing.pas'")) << r.out;
    EXPECT_TRUE(fs::exists(out() / "missing.pkl"));
}

// A FIFO as the input is converted in one pass, as the file would be; one
// whose writer sends nothing is an empty input.
TEST_F(OutputSafetyTest, FifoInputIsConvertedInOnePass) {
    const fs::path fifo = dir() / "rec.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool empty : {false, true}) {
        std::thread writer([&] {
            std::ofstream out(fifo, std::ios::binary);
            if (!empty) out << original_;
        });
        const auto r = run({"rec.fifo", "out", "-VN"});
        writer.join();
        const auto sacs = sacread::find_all(out());
        if (empty) {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_TRUE(sacs.empty());
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out;
        ASSERT_EQ(sacs.size(), 1u);
        const auto sac = sacread::read(sacs[0]);
        EXPECT_TRUE(sac.finished());
        EXPECT_EQ(sac.npts(), 300);
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

// An input that is neither a regular file nor a FIFO is no recording: a
// device (whose reading may never end), a folder or a socket is refused
// with the open error's status, named with what it is, and nothing is
// converted (the main log, made before, says why).
TEST_F(OutputSafetyTest, InputThatIsNeitherFileNorFifoIsRefused) {
    fs::create_directory(dir() / "folder.pas");
    struct Case {
        std::string input;
        std::string kind;
    };
    std::vector<Case> cases = {{"/dev/zero", "a character device"}, {"folder.pas", "a folder"}};
    const fs::path sock = dir() / "rec.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd >= 0 && sock.string().size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, sock.c_str(), sock.string().size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            cases.push_back({"rec.sock", "a socket"});
    }
    for (const Case& c : cases) {
        const auto r = run({c.input, "out", "-VN"});
        EXPECT_EQ(r.status, 20) << c.input << r.out;
        EXPECT_TRUE(
            r.out.ends_with("\nFile open error: '" + c.input + "' is " + c.kind + ", not a recording"))
            << r.out;
        EXPECT_TRUE(sacread::find_all(out()).empty()) << c.input;
    }
    EXPECT_EQ(cases.size(), 3u) << "no socket could be made in " << dir();
    if (fd >= 0) ::close(fd);
}

// ------------------------------------------------------------ links

TEST_F(OutputSafetyTest, LinkWhereASacFileWouldGoTakesTheNextName) {
    const fs::path first = out() / "2005061130405000_KW1___1_1.sac";
    const fs::path second = out() / "2005061130405000_KW1___1A1.sac";
    const fs::path outside = dir() / "outside.sac";
    struct Case {
        bool dangling;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        if (!c.dangling) std::ofstream(outside) << "keep";
        fs::create_symlink(outside, first);
        const auto r = run({"rec.pas", "out"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(fs::is_symlink(first));
        const auto sac = sacread::read(second);
        EXPECT_TRUE(sac.finished()) << testing::PrintToString(tree());
        EXPECT_EQ(sac.npts(), 300);
        if (c.dangling)
            EXPECT_FALSE(fs::exists(outside)) << "written through a dangling link";
        else
            EXPECT_EQ(read_file(outside), "keep");
        fs::remove_all(out());
        fs::create_directory(out());
        fs::remove(outside);
    }
}

// Two recordings with one base name converted into one folder: the second
// run leaves the first run's main log and QC file as they were and writes
// its own under the next names, which its echo shows.
TEST_F(OutputSafetyTest, TwoInputsWithOneBaseNameKeepBothMainLogs) {
    fs::create_directory(dir() / "x");
    fs::create_directory(dir() / "y");
    pb::write_packets((dir() / "x" / "rec.pas").string(), recording());
    pb::write_packets((dir() / "y" / "rec.pas").string(), recording("TRG "));
    ASSERT_EQ(run({"x/rec.pas", "out", "-QY", "-VN"}).status, 0);
    const std::string log1 = read_file(out() / "rec.pkl"), qcc1 = read_file(out() / "rec.qcc");
    const auto r = run({"y/rec.pas", "out", "-QY", "-VN"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out() / "rec.pkl"), log1);
    EXPECT_EQ(read_file(out() / "rec.qcc"), qcc1);
    EXPECT_NE(r.out.find("\n       Log File : out/rec_A.pkl\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n       QCC File : out/rec_A.qcc\n"), std::string::npos) << r.out;
    EXPECT_NE(read_file(out() / "rec_A.pkl").find("Input File : y/rec.pas"), std::string::npos);
    EXPECT_NE(read_file(out() / "rec_A.qcc").find("   1234  "), std::string::npos);
    EXPECT_EQ(sacread::find_all(out()).size(), 2u);
}

// A link where a unit's log or QC file goes (continued from run to run)
// stops the run; one where the run's main log or QC file goes takes the name,
// and the run writes its main files under the next free names.  Nothing is
// written through a link.
TEST_F(OutputSafetyTest, LinkWhereALogWouldGoIsNeverWrittenThrough) {
    const fs::path target = dir() / "target.txt";
    for (const std::string name : {"rec.pkl", "rec.qcc", "ID1234.pkl", "ID1234.qcc"}) {
        std::ofstream(target) << "keep";
        fs::create_symlink(target, out() / name);
        const auto r = run({"rec.pas", "out", "-QY"});
        if (name.starts_with("rec")) {
            EXPECT_EQ(r.status, 0) << name;
            EXPECT_TRUE(fs::is_symlink(out() / name));
            EXPECT_TRUE(fs::is_regular_file(out() / "rec_A.pkl")) << name;
            EXPECT_TRUE(fs::is_regular_file(out() / "rec_A.qcc")) << name;
        } else {
            EXPECT_EQ(r.status, 20) << name;
            EXPECT_NE(r.out.find("\nNot writing through the symbolic link 'out/" + name +
                                 "'\nFile open error for 'out/" + name + "'"),
                      std::string::npos)
                << r.out;
        }
        EXPECT_EQ(read_file(target), "keep") << name;
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

// A link planted where a date or hour folder goes (-P1 to -P4) is never
// entered: the run stops with status 20 naming it, and nothing is written
// where it points.
TEST_F(OutputSafetyTest, LinkWhereADateOrHourFolderWouldGoStopsTheRun) {
    const fs::path outside = dir() / "outside";
    struct Case {
        const char* option;
        const char* made;  // real folders made first
        const char* link;  // the planted link, below out/
    };
    const Case cases[] = {
        {"-P1", "", "2005_061"},
        {"-P2", "2005_061", "2005_061/13"},
        {"-P4", "2005_061", "2005_061/13_04_05"},
    };
    for (const Case& c : cases) {
        fs::create_directory(outside);
        if (*c.made != '\0') fs::create_directories(out() / c.made);
        fs::create_directory_symlink(outside, out() / c.link);
        const auto r = run({"rec.pas", "out", c.option, "-LN"});
        EXPECT_EQ(r.status, 20) << c.link;
        EXPECT_TRUE(
            r.out.ends_with(std::string("\nNot writing through the symbolic link 'out/") + c.link + "'"))
            << r.out;
        EXPECT_TRUE(fs::is_empty(outside)) << c.link;
        EXPECT_TRUE(sacread::find_all(dir()).empty()) << c.link;
        fs::remove_all(out());
        fs::create_directory(out());
        fs::remove_all(outside);
    }
}

// ------------------------------------------------------------ INI file

TEST_F(OutputSafetyTest, IniFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo((dir() / "pku.fifo").c_str(), 0600), 0);
    fs::create_directory(dir() / "pku.d");
    for (const std::string& ini :
         {std::string("/dev/zero"), (dir() / "pku.fifo").string(), (dir() / "pku.d").string()}) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = pkrun::run(PK_SAC_PATH, {"rec.pas", "out", "-LN"}, dir(), {"PKU=" + ini});
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << ini;
        EXPECT_EQ(r.status, 0) << ini;
        EXPECT_NE(r.out.find("\n       INI File : " + ini + " - not a regular file; using defaults\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(sacread::find_all(out()).size(), 1u) << ini;
        for (const auto& p : sacread::find_all(out())) fs::remove(p);
    }
}

// A station file above 64 MiB is refused (not read into memory), as the echo
// says; one of exactly 64 MiB is read.  The unit's section comes first, so
// only the bound tells the two apart.
TEST_F(OutputSafetyTest, IniFileAboveTheBoundIsRefused) {
    const fs::path ini = dir() / "big.ini";
    for (const uintmax_t size : {uintmax_t(64) << 20, (uintmax_t(64) << 20) + 1}) {
        std::ofstream(ini, std::ios::binary) << "[1234]\nCh1Azm=77\n";
        fs::resize_file(ini, size);  // the rest: NUL bytes, no lines of use
        const auto r =
            pkrun::run(PK_SAC_PATH, {"rec.pas", "out", "-LN", "-VN"}, dir(), {"PKU=" + ini.string()});
        EXPECT_EQ(r.status, 0);
        const bool refused = size > (uintmax_t(64) << 20);
        EXPECT_EQ(r.out.find("\n       INI File : " + ini.string() +
                             " - larger than 64 MiB; using defaults\n") != std::string::npos,
                  refused)
            << r.out;
        const auto sacs = sacread::find_all(out());
        ASSERT_EQ(sacs.size(), 1u);
        EXPECT_EQ(sacread::read(sacs[0]).f[57], refused ? 0.0f : 77.0f);  // CMPAZ
        fs::remove(sacs[0]);
    }
}

// ------------------------------------------------------------ console

TEST_F(OutputSafetyTest, PacketTextOnTheConsoleIsPrintable) {
    // The trigger type of the event header is shown on every EH/ET line.
    pb::write_packets(input().string(), recording("\x1b]0;"));
    auto r = run({"rec.pas", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find("    ?]0  100.0000"), std::string::npos) << r.out;
    const auto printable = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u >= 0x20 && u < 0x7F) || c == '\r' || c == '\n';
        });
    };
    EXPECT_TRUE(printable(r.out));
    // The logs list the field as the console shows it.
    const std::string unit_log = read_file(out() / "ID1234.pkl");
    EXPECT_TRUE(printable(unit_log));
    EXPECT_NE(unit_log.find("   Trigger type           : ?]0;\r\n"), std::string::npos) << unit_log;
    EXPECT_TRUE(printable(read_file(out() / "rec.pkl")));
}

// Names with control bytes (an escape sequence, a line end) are shown
// escaped on the console and in the log headers; the files keep their names.
TEST_F(OutputSafetyTest, NamesWithControlBytesAreShownEscaped) {
    const std::string name = "e\x1b]0;x\n.pas";
    pb::write_packets((dir() / name).string(), recording());
    const auto r = run({name, "out", "-VN"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find("\n     Input File : e\\x1B]0;x\\n.pas\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n       Log File : out/e\\x1B]0;x\\n.pkl\n"), std::string::npos) << r.out;
    const std::string log = read_file(out() / "e\x1b]0;x\n.pkl");
    EXPECT_NE(log.find("\r\n     Input File : e\\x1B]0;x\\n.pas\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// ------------------------------------------------------------ damaged INI files

TEST_F(OutputSafetyTest, DamagedIniFilesNeverStopTheRunNorMoveAFile) {
    std::mt19937 rng(8);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());
    std::string sections;
    for (int id = 0; id < 20000; ++id) {
        char header[16];
        std::snprintf(header, sizeof header, "[%04X]\n", id & 0xFFFF);
        sections += std::string(header) + "Station=S" + std::to_string(id % 1000) + "\nCh1Azm=7\n";
    }
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string ini;
        std::string station;  // name part of the SAC file
    };
    const Case cases[] = {
        {"one line of 4 MB", std::string(4 << 20, 'x'), "KW1__"},
        {"a 1 MB value", "[1234]\nStation=" + std::string(1 << 20, 'v') + "\n", "KW1__"},
        {"NUL bytes", "[1234]\n\0\0\0\nStation=\0KW\nCh1\0Azm=5\n\0[1234]\0\n"s, "KW1__"},
        {"binary garbage", garbage + "\n[1234]\n" + garbage, "KW1__"},
        {"no =", "[1234]\nStation\nStation KW9\nLatitude 12\nCh1Azm\n", "KW1__"},
        {"20000 sections", sections, "KW1__"},
        {"parent folders", "[1234]\nStation=../..\n", "KW1__"},
        {"absolute path", "[1234]\nStation=/etc/\nChnSeisComp=../x\n", "KW1__"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir() / "pku.ini", std::ios::binary) << c.ini;
        const auto before = tree();
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = pkrun::run(PK_SAC_PATH, {"rec.pas", "out", "-QY", "-P4"}, dir(),
                                  {"PKU=" + (dir() / "pku.ini").string()});
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        const auto sacs = sacread::find_all(out());
        ASSERT_EQ(sacs.size(), 1u) << c.what;
        EXPECT_TRUE(sacread::read(sacs[0]).finished()) << c.what;
        // Only the output folder has new entries.
        for (const auto& p : tree()) {
            if (!before.contains(p)) {
                EXPECT_TRUE(p.starts_with("out/")) << c.what << ": " << p;
            }
        }
        fs::remove_all(out());
        fs::create_directory(out());
    }
}

TEST_F(OutputSafetyTest, StationNamesFromTheIniFileStayInsideTheOutputFolder) {
    // The station name is the only INI value that reaches a file name; the
    // event header here leaves its station blank, so the INI name is used.
    pb::Header h;
    h.unit = 0x1234;
    h.time = {61, 13, 4, 5, 0};
    std::vector<int32_t> s(10, 1);
    pb::write_packets(input().string(),
                      {pb::make_packet("EH", h).text(eh::RATE, "100 "), pb::make_dt_int16(h, s)});
    const struct {
        const char* value;
        const char* name_part;
    } cases[] = {
        {"../..", ".._.."}, {"/etc/", "_etc_"}, {"..", "___.."},
        {"a/b", "__a_b"},   {"\\x", "____x"},   {"..\\..", ".._.."},
    };
    for (const auto& c : cases) {
        std::ofstream(dir() / "pku.ini") << "[1234]\nStation=" << c.value << "\n";
        const auto r =
            pkrun::run(PK_SAC_PATH, {"rec.pas", "out"}, dir(), {"PKU=" + (dir() / "pku.ini").string()});
        EXPECT_EQ(r.status, 0) << c.value;
        const auto sacs = sacread::find_all(dir());
        ASSERT_EQ(sacs.size(), 1u) << c.value;
        EXPECT_EQ(sacs[0], out() / (std::string("2005061130405000_") + c.name_part + "_1_1.sac")) << c.value;
        fs::remove_all(out());
        fs::create_directory(out());
    }
}
