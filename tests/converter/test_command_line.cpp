// pk_sac's start-up as a process: banner, switches, help screen, derived
// paths, settings echo, main log and QC file headers and exit statuses.
// Console output and file headers are compared byte for byte with the
// golden texts under golden/command_line; only paths and the time stamp
// are filled in at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "golden_text.h"
#include "pk_run.h"
#include "toolchest_version.h"

namespace fs = std::filesystem;
using Replacements = std::vector<std::pair<std::string, std::string>>;

namespace {

// Besides starting each run, this path gives ini_beside_program its folder and opens the command
// line that cmd_of rebuilds, so all three must use the same spelling.
const std::string Pk_sac = PK_SAC_PATH;

// Creates the file, or empties one that exists, and fills it with the given number of 'Z' bytes.
// The parent folder must exist already, because an ofstream creates none. With the default of 0
// bytes the file is an empty input, which makes a run end with status 1.
void touch(const fs::path& path, size_t bytes = 0) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'Z');
}

// Lists the names directly inside the folder, subfolders included but not entered. The sort is
// needed because directory_iterator promises no order, and callers compare the whole list with a
// fixed one.
std::vector<std::string> dir_entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// INI path when neither PKU nor a pku.ini in the working directory is there:
// beside the program.
std::string ini_beside_program() {
    // Looks at the disk at test time, so the expected text is right whether or not a pku.ini lies
    // beside the program. The "not found" suffix is part of the echoed line.
    const std::string ini = fs::path(Pk_sac).parent_path().string() + "/pku.ini";
    return fs::exists(ini) ? ini : ini + " - not found; using defaults";
}

// The help screen shows the current skip count, so the text is not constant. The default "0" suits
// command lines in which no -T was read before the refusal.
std::string help_text(const std::string& skip = "0") {
    return golden::text("command_line/banner_help.txt", {{"@SKIP@", skip}});
}

// One pk_sac run in a fresh directory; PKU is unset unless the test sets it.
struct PkRun {
    // Must be declared before cwd, since members are initialised in order of declaration and cwd
    // is computed from this folder.
    pkrun::TempDir tmp;
    // Resolved through symbolic links, because the expected texts hold the working directory in
    // that form; a temporary folder reached through a link would otherwise not match.
    std::string cwd = fs::canonical(tmp.path()).string();
    pkrun::Result result;
    // Clock readings just before and just after the process, in whole seconds. They bound the time
    // stamps that expect_stamp_of_run accepts.
    std::time_t started = 0, ended = 0;

    // Runs the program and keeps the result both as the return value and in the member. In env a
    // bare name unsets the variable and NAME=value sets it. A second call reuses the same folder,
    // so files of the first run are still there, and it overwrites result, started and ended.
    pkrun::Result go(const std::vector<std::string>& args, std::vector<std::string> env = {"PKU"}) {
        started = std::time(nullptr);
        result = pkrun::run(Pk_sac, args, tmp.path(), env);
        ended = std::time(nullptr);
        return result;
    }
    // The name must be relative: with an absolute one, operator/ would drop the temporary folder
    // altogether.
    fs::path at(const std::string& name) const { return tmp.path() / name; }
};

// The echo for input `input`, output directory `out` (as shown) and base
// name `base`, every setting at its default unless a line is replaced:
// each replacement names a whole echo line ("\n    Path Option : 0").
std::string echo_text(const PkRun& r, const std::string& input, const std::string& out,
                      const std::string& base, const std::string& ini, const Replacements& lines = {}) {
    // The log and QC paths are formed by plain joining, so out must end with its slash: "out/" and
    // "run" give "out/run.pkl". Both paths are filled in even for runs that write neither file,
    // because the echo shows them all the same.
    std::string t = golden::text("command_line/banner_echo.txt", {{"@INPUT@", input},
                                                                  {"@INI@", ini},
                                                                  {"@CWD@", r.cwd},
                                                                  {"@OUT@", out},
                                                                  {"@LOG@", out + base + ".pkl"},
                                                                  {"@QCC@", out + base + ".qcc"}});
    for (const auto& [from, to] : lines) {
        // A pattern that is not in the text would leave it unchanged, and the later comparison
        // would fail without saying why. EXPECT is used because the ASSERT macros need a function
        // returning void.
        EXPECT_NE(t.find(from), std::string::npos) << "no echo line " << from;
        // Each occurrence is replaced, which is why the patterns carry the line break, the
        // indentation and the label: a bare "0" would change other lines too.
        golden::replace_all(t, from, to);
    }
    return t;
}

// Time stamp line of a file header: one of the ctime texts of the seconds
// during which the run went on.
void expect_stamp_of_run(const std::string& stamp, const PkRun& r) {
    // A run may cross a second boundary, so one fixed time would fail now and then. With started
    // 100 and ended 102, the texts of 100, 101 and 102 are tried, both ends included.
    bool found = false;
    for (std::time_t t = r.started; t <= r.ended && !found; ++t) {
        char buf[64];
        ctime_r(&t, buf);
        // ctime_r writes 24 characters of date and time, then a newline and a terminating zero;
        // the first 24 are the part that the header shows.
        found = stamp == std::string(buf, 24);
    }
    EXPECT_TRUE(found) << "time stamp '" << stamp << "' is not the time of the run";
}

// Main log header with the settings of a default run, lines replaced as in
// echo_text (the log lines begin "\r\n").
std::string log_header_text(const PkRun& r, const std::string& file, const std::string& input,
                            const std::string& out, const std::string& base, const std::string& ini,
                            const std::string& cmd, const Replacements& lines = {}) {
    // The stamp cannot be known beforehand, so it is taken from the file itself and put into the
    // expected text. The byte comparison by the caller therefore proves nothing about the time;
    // expect_stamp_of_run checks it separately.
    const std::string actual = golden::read_file(file);
    const std::string label = "System time: ";
    std::string stamp;
    // If the label is missing, stamp stays empty and the check below reports a failure, instead of
    // substr being called with a bad position.
    if (const size_t at = actual.find(label); at != std::string::npos) {
        const size_t from = at + label.size();
        // The log ends its lines with "\r\n", so the stamp runs up to the next '\r'.
        stamp = actual.substr(from, actual.find('\r', from) - from);
    }
    expect_stamp_of_run(stamp, r);
    std::string t = golden::text("command_line/log_header.txt", {{"@TIME@", stamp},
                                                                 {"@INPUT@", input},
                                                                 {"@INI@", ini},
                                                                 {"@CWD@", r.cwd},
                                                                 {"@OUT@", out},
                                                                 {"@LOG@", out + base + ".pkl"},
                                                                 {"@QCC@", out + base + ".qcc"},
                                                                 {"@CMD@", cmd}});
    // The replacements work on the finished template, after the paths are filled in, so they can
    // name any line as it appears in the log.
    for (const auto& [from, to] : lines) {
        EXPECT_NE(t.find(from), std::string::npos) << "no header line " << from;
        golden::replace_all(t, from, to);
    }
    return t;
}

// Joins the program and its arguments with single spaces and adds no quotes, which is the form
// expected in the header's command line.
std::string cmd_of(const std::vector<std::string>& args) {
    std::string cmd = Pk_sac;
    for (const auto& a : args) cmd += " " + a;
    return cmd;
}

}  // namespace

// ---- Help screen and status 2 ------------------------------------------

TEST(CommandLine, NoArgumentsShowsBannerThenHelp) {
    PkRun r;
    const auto res = r.go({});
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.out, help_text());
    // The refusal must come before any output is made, so the folder stays empty.
    EXPECT_TRUE(dir_entries(r.tmp.path()).empty());
}

// All rows share one contract: status 2, the plain help screen and no new file. Each row gets a
// folder of its own, so nothing left by one row can hide or cause a failure in the next.
TEST(CommandLine, EveryBadCommandLineShowsHelpWithStatus2) {
    const std::vector<std::vector<std::string>> bad = {
        {"e.dat", "out", "extra"},  // a third positional argument
        {"?"},                      // an argument beginning with "?"
        {"e.dat", "?x"},
        {"-?"},  // "?" as a switch letter
        {"e.dat", "-?"},
        {"-"},  // "-" alone
        {"e.dat", "-"},
        {"-X1", "e.dat"},  // letters not in the table
        {"e.dat", "-X1"},
        {"e.dat", "-x"},
        {"e.dat", "-A"},
        {"e.dat", "-L"},  // flag switches without or with a bad value
        {"e.dat", "-l"},
        {"e.dat", "-LX"},
        {"e.dat", "-D"},
        {"e.dat", "-d1"},
        {"e.dat", "-Q"},
        {"e.dat", "-qa"},
        {"e.dat", "-V"},
        {"e.dat", "-v0"},
        {"e.dat", "-N"},  // -N values
        {"e.dat", "-N2"},
        {"e.dat", "-Nx"},
        {"e.dat", "-P5"},  // -P above 4, negatives wrap and are above 4
        {"e.dat", "-P-1"},
        {"e.dat", "-P65535"},
        {"e.dat", "-p99999999999999999999"},
        {"-LY"},  // switches but no input file
        {""},     // an empty argument names no input
    };
    for (const auto& args : bad) {
        PkRun r;
        // The input exists, so a refusal can only come from the arguments and not from a missing
        // file.
        touch(r.at("e.dat"));
        const auto res = r.go(args);
        std::string shown;
        // The brackets make empty arguments and blanks visible in a failure message: the empty
        // argument shows as [].
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(res.status, 2) << shown;
        EXPECT_EQ(res.out, help_text()) << shown;
        // Finding only the input shows that the arguments are judged before a main log is created.
        EXPECT_EQ(dir_entries(r.tmp.path()), std::vector<std::string>{"e.dat"}) << shown;
    }
}

TEST(CommandLine, HelpShowsSkipCountOfAnEarlierT) {
    PkRun r;
    // Arguments are read from left to right and reading stops at the first bad one. -T25 has been
    // stored when -X is refused, so the screen shows 25; in the opposite order it still shows 0.
    auto res = r.go({"-T25", "-X"});
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.out, help_text("25"));
    res = r.go({"-X", "-T25"});
    EXPECT_EQ(res.out, help_text("0"));
    // Two positional arguments are allowed, so "c" is the one refused. By then the hexadecimal
    // count 0x10 has been read as 16.
    res = r.go({"-t0x10", "a", "b", "c"});
    EXPECT_EQ(res.out, help_text("16"));
}

// ---- Settings echo, switch by switch -------------------------------------

struct SwitchCase {
    // Passed in this order, which matters where a later switch overrides an earlier one.
    std::vector<std::string> switches;
    Replacements lines;  // echo lines that differ from the defaults
};

TEST(CommandLine, SwitchesAnywhereAndInAnyCaseReachTheEcho) {
    // Counts for -S and -T follow the prefix: 0x10 is 16, 010 is 8 and 017 is 1*8+7 = 15. Negative
    // counts wrap in 32 bits, so -2 becomes 4294967296-2 = 4294967294, while too large a count
    // stops at 4294967295, which is also the default. Path values keep 16 bits, so 65536 becomes
    // 0. Rates may be fractions: 1/8 gives 0.1250, and a zero divisor leaves the upper number,
    // 12.0000.
    const std::vector<SwitchCase> cases = {
        {{}, {}},
        {{"-f", "-G12", "-h", "-Fanything", "-g"}, {}},  // accepted and ignored
        {{"-P4"}, {{"\n    Path Option : 0", "\n    Path Option : 4"}}},
        {{"-p3"}, {{"\n    Path Option : 0", "\n    Path Option : 3"}}},
        {{"-P2", "-P"}, {}},  // no digits give 0
        {{"-Pxyz"}, {}},
        {{"-P+1"}, {{"\n    Path Option : 0", "\n    Path Option : 1"}}},
        {{"-P65536"}, {}},  // 16 bits: wraps to 0
        {{"-P 2"}, {{"\n    Path Option : 0", "\n    Path Option : 2"}}},
        {{"-S0x10"}, {{"\n    Max Samples : 4294967295", "\n    Max Samples : 16"}}},
        {{"-s0X1f"}, {{"\n    Max Samples : 4294967295", "\n    Max Samples : 31"}}},
        {{"-S010"}, {{"\n    Max Samples : 4294967295", "\n    Max Samples : 8"}}},
        {{"-S5000"}, {{"\n    Max Samples : 4294967295", "\n    Max Samples : 5000"}}},
        {{"-S"}, {{"\n    Max Samples : 4294967295", "\n    Max Samples : 0"}}},
        {{"-Sabc"}, {{"\n    Max Samples : 4294967295", "\n    Max Samples : 0"}}},
        {{"-S99999999999"}, {}},  // beyond 32 bits: the largest
        {{"-S-1"}, {}},
        {{"-S-2"}, {{"\n    Max Samples : 4294967295", "\n    Max Samples : 4294967294"}}},
        {{"-T0x10"}, {{"\n   Skip Samples : 0", "\n   Skip Samples : 16"}}},
        {{"-t017"}, {{"\n   Skip Samples : 0", "\n   Skip Samples : 15"}}},
        {{"-T12abc"}, {{"\n   Skip Samples : 0", "\n   Skip Samples : 12"}}},
        {{"-Na"}, {}},
        {{"-Nn"}, {}},
        {{"-N0"}, {}},
        {{"-N-"}, {}},
        {{"-NA"}, {}},
        {{"-Ni"}, {{"\n    Name Option : Auto", "\n    Name Option : Unit ID"}}},
        {{"-nI"}, {{"\n    Name Option : Auto", "\n    Name Option : Unit ID"}}},
        {{"-N1"}, {{"\n    Name Option : Auto", "\n    Name Option : Unit ID"}}},
        {{"-N1", "-N0"}, {}},  // the last one counts
        {{"-ly"}, {}},
        {{"-L+"}, {}},
        {{"-LNO"}, {{"\n     Log enable : YES", "\n     Log enable : NO"}}},
        {{"-l-"}, {{"\n     Log enable : YES", "\n     Log enable : NO"}}},
        {{"-dy"}, {{"\n    Log DT Blks : NO", "\n    Log DT Blks : YES"}}},
        {{"-D+"}, {{"\n    Log DT Blks : NO", "\n    Log DT Blks : YES"}}},
        {{"-D-"}, {}},
        {{"-qY", "-l-"},
         {{"\n     QCC enable : NO", "\n     QCC enable : YES"},
          {"\n     Log enable : YES", "\n     Log enable : NO"}}},
        {{"-vn"}, {}},  // verbose is not echoed
        {{"-V+"}, {}},
        {{"-R1/8"}, {{"\n    Sample Rate : 100.0000", "\n    Sample Rate : 0.1250"}}},
        {{"-r250"}, {{"\n    Sample Rate : 100.0000", "\n    Sample Rate : 250.0000"}}},
        {{"-R"}, {{"\n    Sample Rate : 100.0000", "\n    Sample Rate : 0.0000"}}},
        {{"-R12/0"}, {{"\n    Sample Rate : 100.0000", "\n    Sample Rate : 12.0000"}}},
    };
    // Raised before use, so the first case runs with 1 (switches after the input), the second with
    // 2 (both sides) and the third with 0 (before it). On both sides means that the switches are
    // given twice, so a case must have the same effect when repeated: -N1 -N0 -N1 -N0 still ends
    // on -N0. Inserting a row shifts the placement of the rows after it.
    int where = 0;
    for (const auto& c : cases) {
        // Switches before the input, after it, or on both sides, in turn.
        where = (where + 1) % 3;
        PkRun r;
        touch(r.at("e.dat"));
        std::vector<std::string> args;
        if (where != 1) args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.push_back("e.dat");
        if (where != 0) args.insert(args.end(), c.switches.begin(), c.switches.end());
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        const auto res = r.go(args);
        // The input is empty, so a well-formed command line ends with status 1 after the echo, and
        // no conversion output gets into the compared text.
        EXPECT_EQ(res.status, 1) << shown;
        EXPECT_EQ(res.out, echo_text(r, "e.dat", r.cwd + "/", "e", ini_beside_program(), c.lines)) << shown;
    }
}

// ---- Paths ----------------------------------------------------------------

TEST(CommandLine, DefaultOutputIsTheWorkingDirectory) {
    PkRun r;
    touch(r.at("run.dat"));
    const auto res = r.go({"run.dat"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, echo_text(r, "run.dat", r.cwd + "/", "run", ini_beside_program()));
    EXPECT_TRUE(fs::exists(r.at("run.pkl")));
    // The echo names a QC path although QC is off by default; the file itself must not appear.
    EXPECT_FALSE(fs::exists(r.at("run.qcc")));
}

TEST(CommandLine, OutputPathKeepsOrGetsOneSlash) {
    // Both spellings must echo as "out/". The folder is shown as it was typed, relative, and is
    // not turned into a full path.
    for (const std::string out : {"out/", "out"}) {
        PkRun r;
        fs::create_directory(r.at("out"));
        touch(r.at("run"));
        const auto res = r.go({"./run", out});
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.out, echo_text(r, "./run", "out/", "run", ini_beside_program()));
        EXPECT_TRUE(fs::exists(r.at("out/run.pkl")));
    }
}

TEST(CommandLine, BaseNameDropsDirectoryAndLastExtension) {
    // Only the last extension goes, and only dots after the last slash count: "data.d/run" keeps
    // "run". In ".hidden" the last dot is the first character, so the base name is empty and the
    // main log is called just ".pkl".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"data/run.2012.001.dat", "run.2012.001"},
        {"data/run", "run"},
        {"data.d/run", "run"},
        {"run.", "run"},
        {"data/.hidden", ""},
    };
    for (const auto& [input, base] : cases) {
        PkRun r;
        // Both folders are made for every row, so that whichever input the row names can be
        // created.
        fs::create_directory(r.at("data"));
        fs::create_directory(r.at("data.d"));
        touch(r.at(input));
        const auto res = r.go({input});
        EXPECT_EQ(res.status, 1) << input;
        EXPECT_EQ(res.out, echo_text(r, input, r.cwd + "/", base, ini_beside_program())) << input;
        EXPECT_TRUE(fs::exists(r.at(base + ".pkl"))) << input;
    }
}

TEST(CommandLine, EmptyOutputArgumentMeansTheWorkingDirectory) {
    PkRun r;
    touch(r.at("e.dat"));
    // The empty argument still takes the place of the output directory, but the result is the same
    // as leaving it out.
    const auto res = r.go({"e.dat", ""});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, echo_text(r, "e.dat", r.cwd + "/", "e", ini_beside_program()));
}

TEST(CommandLine, LongPathsAreNeverCut) {
    PkRun r;
    std::string out = "out";
    // Adds six parts of 61 characters to "out", which gives 3 + 6*61 = 369 characters; the slash,
    // the 150 letters and ".dat" bring the input path to 524. Each single name stays below the 255
    // bytes that common file systems allow, so only the length of the whole path is put to the
    // test.
    for (int i = 0; i < 6; ++i) out += "/" + std::string(60, char('a' + i));
    fs::create_directories(r.at(out));
    const std::string input = out + "/" + std::string(150, 'r') + ".dat";
    touch(r.at(input));
    const std::string base = std::string(150, 'r');
    const auto res = r.go({input, out});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, echo_text(r, input, out + "/", base, ini_beside_program()));
    const std::string log = r.at(out + "/" + base + ".pkl").string();
    // Stops the test here if the log is missing, since the comparison below would have nothing to
    // read.
    ASSERT_TRUE(fs::exists(log));
    // The header repeats the input, log and QC paths and the whole command line, so a cut in any
    // of them shows up here.
    EXPECT_EQ(golden::read_file(log),
              log_header_text(r, log, input, out + "/", base, ini_beside_program(), cmd_of({input, out})));
}

TEST(CommandLine, MissingOutputDirectoryEndsWithStatus10AndNoFiles) {
    PkRun r;
    // The input has content and can be opened, so the failure can only come from the output
    // folder.
    touch(r.at("in.dat"), 1024);
    // QC is switched on as well, so the listing below covers both main files.
    const auto res = r.go({"in.dat", "nosuchdir", "-Q+"});
    EXPECT_EQ(res.status, 10);
    // The message shows the folder as it was typed, without a slash added.
    EXPECT_EQ(res.out, golden::text("command_line/fatal_code10.txt", {{"@OUT@", "nosuchdir"}}));
    EXPECT_EQ(dir_entries(r.tmp.path()), std::vector<std::string>{"in.dat"});
}

// ---- INI file path ---------------------------------------------------------

TEST(CommandLine, PkuNamingAMissingFileIsShownAsNotFound) {
    PkRun r;
    touch(r.at("e.dat"));
    touch(r.at("pku.ini"));  // not consulted while PKU is set
    const auto res = r.go({"e.dat"}, {"PKU=/nonexistent/station.ini"});
    EXPECT_EQ(res.status, 1);
    // A PKU that names a missing file does not fall back to the pku.ini in the working directory:
    // the echo keeps the given name and reports it as not found.
    EXPECT_EQ(res.out, echo_text(r, "e.dat", r.cwd + "/", "e",
                                 "/nonexistent/station.ini - not found; using defaults"));
}

TEST(CommandLine, PkuNamingAFileIsUsedUnchanged) {
    PkRun r;
    touch(r.at("e.dat"));
    fs::create_directory(r.at("cfg"));
    touch(r.at("cfg/st.ini"));
    // The double slash is deliberate: the echo must show the value exactly as given, neither
    // tidied nor made absolute. The relative path is looked up from the folder in which the run
    // starts.
    const auto res = r.go({"e.dat"}, {"PKU=cfg//st.ini"});
    EXPECT_EQ(res.out, echo_text(r, "e.dat", r.cwd + "/", "e", "cfg//st.ini"));
}

TEST(CommandLine, PkuSetButEmptyIsStillUsed) {
    PkRun r;
    touch(r.at("e.dat"));
    // This file would be chosen if PKU were unset, as PkuIniInTheWorkingDirectoryComesSecond
    // shows, so the expected text proves that it is passed over.
    touch(r.at("pku.ini"));
    const auto res = r.go({"e.dat"}, {"PKU="});
    EXPECT_EQ(res.out, echo_text(r, "e.dat", r.cwd + "/", "e", " - not found; using defaults"));
}

TEST(CommandLine, PkuIniInTheWorkingDirectoryComesSecond) {
    PkRun r;
    touch(r.at("e.dat"));
    touch(r.at("pku.ini"));
    const auto res = r.go({"e.dat"});
    // Unlike a value from PKU, the file found in the working directory is shown with its full
    // path.
    EXPECT_EQ(res.out, echo_text(r, "e.dat", r.cwd + "/", "e", r.cwd + "/pku.ini"));
}

// ---- Main files, statuses 1, 20 and 0 ----------------------------------------

TEST(CommandLine, EmptyInputEndsWithStatus1AndHeaderOnlyLog) {
    PkRun r;
    touch(r.at("e.dat"));
    // One switch stands before the input and one after it, so the command line in the log must
    // keep the order given and not a sorted one.
    const std::vector<std::string> args = {"-S0x10", "e.dat", "-t5"};
    const auto res = r.go(args);
    EXPECT_EQ(res.status, 1);
    const Replacements lines = {{"\n    Max Samples : 4294967295", "\n    Max Samples : 16"},
                                {"\n   Skip Samples : 0", "\n   Skip Samples : 5"}};
    EXPECT_EQ(res.out, echo_text(r, "e.dat", r.cwd + "/", "e", ini_beside_program(), lines));
    const std::string log = r.at("e.pkl").string();
    // The same changes as for the console, written again with "\r\n" because the log ends its
    // lines that way and the console echo uses "\n" alone.
    const Replacements log_lines = {{"\r\n    Max Samples : 4294967295", "\r\n    Max Samples : 16"},
                                    {"\r\n   Skip Samples : 0", "\r\n   Skip Samples : 5"}};
    EXPECT_EQ(golden::read_file(log), log_header_text(r, log, "e.dat", r.cwd + "/", "e", ini_beside_program(),
                                                      cmd_of(args), log_lines));
    // Confirms that the log is the only file added, with no QC file while QC is off.
    EXPECT_EQ(dir_entries(r.tmp.path()), (std::vector<std::string>{"e.dat", "e.pkl"}));
}

TEST(CommandLine, QcFileGetsTheLogHeaderAndAnEmptyLine) {
    PkRun r;
    touch(r.at("e.dat"));
    // Changes five settings away from their defaults, so that a header written before the switches
    // were read would not match. -R1/4 must appear as 0.2500.
    const std::vector<std::string> args = {"e.dat", "-Q+", "-N1", "-P1", "-D+", "-R1/4"};
    const auto res = r.go(args);
    EXPECT_EQ(res.status, 1);
    const Replacements lines = {{"\r\n    Path Option : 0", "\r\n    Path Option : 1"},
                                {"\r\n    Name Option : Auto", "\r\n    Name Option : Unit ID"},
                                {"\r\n    Log DT Blks : NO", "\r\n    Log DT Blks : YES"},
                                {"\r\n     QCC enable : NO", "\r\n     QCC enable : YES"},
                                {"\r\n    Sample Rate : 100.0000", "\r\n    Sample Rate : 0.2500"}};
    const std::string log = r.at("e.pkl").string();
    const std::string qcc = r.at("e.qcc").string();
    // Built once, with the stamp taken from the log, and then used for both files; the QC file
    // must therefore carry the very same stamp as the log.
    const std::string header =
        log_header_text(r, log, "e.dat", r.cwd + "/", "e", ini_beside_program(), cmd_of(args), lines);
    EXPECT_EQ(golden::read_file(log), header);
    EXPECT_EQ(golden::read_file(qcc), header + "\r\n\r\n");
}

TEST(CommandLine, LoggingOffCreatesNoMainLog) {
    PkRun r;
    touch(r.at("e.dat"));
    const auto res = r.go({"e.dat", "-LN"});
    EXPECT_EQ(res.status, 1);
    // Status 1 still comes from the empty input; only the log is left out.
    EXPECT_EQ(dir_entries(r.tmp.path()), std::vector<std::string>{"e.dat"});
}

// A main log or QC file name that something holds (an earlier run's file, a
// folder, a link) is never emptied nor written through: the run takes the
// next free pair of names, with "_" and a letter, and the echo shows them.
TEST(CommandLine, EarlierMainFilesAreNeverEmptied) {
    struct Case {
        const char* what;
        // The last character tells what to create: "/" makes a folder and "@" a symbolic link to
        // the file "target". Any other name becomes a plain file of 5000 bytes.
        std::vector<std::string> held;  // names that exist before the run
        std::vector<std::string> args;
        std::string log, qcc;  // names the run writes ("" none)
    };
    // Log and QC file share one letter. With e.pkl, e.qcc and e_A.pkl held, the pair moves to B
    // although e_A.qcc is free. Only names that the run will write count: a held e.qcc moves
    // nothing while QC is off, and a held e.pkl does not matter while the log is off.
    const Case cases[] = {
        {"earlier log", {"e.pkl"}, {"e.dat"}, "e_A.pkl", ""},
        {"earlier log and QC", {"e.pkl", "e.qcc", "e_A.pkl"}, {"e.dat", "-Q+"}, "e_B.pkl", "e_B.qcc"},
        {"QC name taken: the pair moves", {"e.qcc"}, {"e.dat", "-Q+"}, "e_A.pkl", "e_A.qcc"},
        {"QC name taken, QC off", {"e.qcc"}, {"e.dat"}, "e.pkl", ""},
        {"log off", {"e.pkl", "e.qcc"}, {"e.dat", "-LN", "-Q+"}, "", "e_A.qcc"},
        {"a folder", {"e.pkl/"}, {"e.dat"}, "e_A.pkl", ""},
        {"a link", {"e.pkl@"}, {"e.dat"}, "e_A.pkl", ""},
    };
    for (const Case& c : cases) {
        PkRun r;
        touch(r.at("e.dat"));
        // Its 7 bytes are checked after the run; a log opened through the link would change that
        // size.
        touch(r.at("target"), 7);
        for (std::string name : c.held) {
            if (name.ends_with("/"))
                fs::create_directory(r.at(name));
            else if (name.ends_with("@"))
                fs::create_symlink(r.at("target"), r.at(name.substr(0, name.size() - 1)));
            else
                touch(r.at(name), 5000);
        }
        r.go(c.args);
        EXPECT_EQ(r.result.status, 1) << c.what << r.result.out;  // the input is empty
        for (std::string name : c.held) {
            // A folder has no size to compare, and file_size would follow the link; the check of
            // "target" below covers the link.
            if (name.ends_with("/") || name.ends_with("@")) continue;
            EXPECT_EQ(fs::file_size(r.at(name)), 5000u) << c.what << " " << name;
        }
        EXPECT_EQ(fs::file_size(r.at("target")), 7u) << c.what;
        // A file that is not written is echoed under its first name. In the "log off" row the echo
        // shows e.pkl for the log, although that name is held, and e_A.qcc for the QC file.
        const std::string log = r.cwd + "/" + (c.log.empty() ? "e.pkl" : c.log);
        const std::string qcc = r.cwd + "/" + (c.qcc.empty() ? "e.qcc" : c.qcc);
        // The line breaks on both sides make the match cover the whole line, so a longer path that
        // merely begins with the expected one does not pass.
        EXPECT_NE(r.result.out.find("\n       Log File : " + log + "\n"), std::string::npos)
            << c.what << r.result.out;
        EXPECT_NE(r.result.out.find("\n       QCC File : " + qcc + "\n"), std::string::npos)
            << c.what << r.result.out;
        // The main log names the QC file the run writes, not the name it
        // was first given.
        const std::string log_with_qcc = c.qcc.empty() ? "" : c.log;
        // Each pair holds a file name and the line expected inside that file. The std::pair is
        // spelled out so that the braced list has one element type.
        for (const auto& [name, text] : {std::pair{c.log, "\r\n       Log File : " + log},
                                         std::pair{c.qcc, "\r\n       QCC File : " + qcc},
                                         std::pair{log_with_qcc, "\r\n       QCC File : " + qcc}}) {
            if (name.empty()) continue;
            EXPECT_NE(golden::read_file(r.at(name)).find(text), std::string::npos) << c.what << " " << name;
        }
    }
}

// Every one of the 25 names taken: status 23 naming the first; nothing is
// emptied.
TEST(CommandLine, NoFreeMainLogNameEndsWithStatus23) {
    PkRun r;
    touch(r.at("e.dat"));
    touch(r.at("e.pkl"), 5000);
    // The letters A to X give 24 names, which with e.pkl make the 25 that are tried. They need
    // only exist, since no name is looked into.
    for (char c = 'A'; c <= 'X'; ++c) touch(r.at(std::string("e_") + c + ".pkl"), 5000);
    r.go({"e.dat"});
    EXPECT_EQ(r.result.status, 23);
    // The message gives the first name wanted, not the last one tried, and ends without a line
    // break.
    EXPECT_TRUE(r.result.out.ends_with("\nERROR: unable to generate a unique filename '" + r.cwd + "/e.pkl'"))
        << r.result.out;
    EXPECT_EQ(fs::file_size(r.at("e.pkl")), 5000u);
    // Y is free, so its absence shows that the search stops after X.
    EXPECT_FALSE(fs::exists(r.at("e_Y.pkl")));
}

TEST(CommandLine, UnopenableInputEndsWithStatus20AfterTheRetryWindow) {
    PkRun r;
    // A steady clock is used because setting the system time during the wait would upset the
    // measurement.
    const auto t0 = std::chrono::steady_clock::now();
    const auto res = r.go({"missing.dat"});
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(res.status, 20);
    // The echo comes before the error message, so this golden text needs the path markers of the
    // settings as well as the input name.
    EXPECT_EQ(res.out, golden::text("command_line/fatal_code20.txt", {{"@INPUT@", "missing.dat"},
                                                                      {"@INI@", ini_beside_program()},
                                                                      {"@CWD@", r.cwd},
                                                                      {"@OUT@", r.cwd + "/"},
                                                                      {"@LOG@", r.cwd + "/missing.pkl"},
                                                                      {"@QCC@", r.cwd + "/missing.qcc"}}));
    // The lower bound shows that the program kept trying to open the input and did not give up at
    // once; the upper one leaves room for a slow machine while still proving that the wait ends.
    EXPECT_GE(secs, 4.9);
    EXPECT_LT(secs, 8.0);
    // The main log was made before the input was opened, and keeps its header.
    const std::string log = r.at("missing.pkl").string();
    ASSERT_TRUE(fs::exists(log));
    EXPECT_EQ(golden::read_file(log), log_header_text(r, log, "missing.dat", r.cwd + "/", "missing",
                                                      ini_beside_program(), cmd_of({"missing.dat"})));
}

TEST(CommandLine, InputOfPacketsRunsTheConversionAndEndsTheLine) {
    PkRun r;
    touch(r.at("in.dat"), 1024);  // one packet of no known type
    const auto res = r.go({"in.dat", "-vn"});
    EXPECT_EQ(res.status, 0);
    const std::string echo = echo_text(r, "in.dat", r.cwd + "/", "in", ini_beside_program());
    // Guards the substr calls below: with a shorter output, size() - 2 could wrap round to a huge
    // position.
    ASSERT_GE(res.out.size(), echo.size() + 2);
    // Only the beginning and the end are compared. What the conversion prints between them is the
    // subject of the conversion loop tests.
    EXPECT_EQ(res.out.substr(0, echo.size()), echo);
    EXPECT_EQ(res.out.substr(res.out.size() - 2), "\r\n");
}

// ---- Long options ------------------------------------------------------------

TEST(CommandLine, HelpOptionShowsTheHelpScreenAndTheLongOptionsWithStatus0) {
    const std::string screen = help_text() + golden::text("command_line/long_options.txt");
    // Anywhere on the command line; what comes after it is not read.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"e.dat", "out", "--help"}, {"-T25", "--help", "-X", "a", "b", "c"}}) {
        PkRun r;
        touch(r.at("e.dat"));
        const auto res = r.go(args);
        EXPECT_EQ(res.status, 0) << args.size();
        // -T25 is read before --help, so the screen shows 25. The -X and the surplus names after
        // it would give status 2 if they were read.
        EXPECT_EQ(res.out, args[0] == "-T25" ? help_text("25") + golden::text("command_line/long_options.txt")
                                             : screen)
            << args.size();
        EXPECT_EQ(dir_entries(r.tmp.path()), std::vector<std::string>{"e.dat"});
    }
    // A refused argument before it is refused as ever.
    PkRun r;
    // Here the refusal comes first, so the plain help screen appears, without the long options and
    // with status 2.
    const auto res = r.go({"-X", "--help"});
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.out, help_text());
}

TEST(CommandLine, VersionOptionPrintsOneLineWithStatus0) {
    // The second row shows that the first of two such options decides: --help after --version
    // changes nothing.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"}, {"e.dat", "--version", "--help"}}) {
        PkRun r;
        touch(r.at("e.dat"));
        const auto res = r.go(args);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, std::string("pk_sac ") + TOOLCHEST_VERSION + "\n");
        EXPECT_EQ(dir_entries(r.tmp.path()), std::vector<std::string>{"e.dat"});
    }
}

TEST(CommandLine, EveryOtherDoubleDashArgumentIsRefused) {
    // Long options must match in full and in case. Shortened or lengthened names, a third dash and
    // an added "=" are all refused, even for options that exist.
    for (const std::string arg : {"--", "---", "--HELP", "--Version", "--sac", "--sac-metadatas",
                                  "--sac-metadata=1", "--help=", "---help", "--mseed", "--x=y"}) {
        PkRun r;
        touch(r.at("e.dat"));
        // The input before it is valid, so the double-dash argument alone causes the refusal.
        const auto res = r.go({"e.dat", arg});
        EXPECT_EQ(res.status, 2) << arg;
        EXPECT_EQ(res.out, help_text()) << arg;
        EXPECT_EQ(dir_entries(r.tmp.path()), std::vector<std::string>{"e.dat"}) << arg;
    }
}

TEST(CommandLine, SacMetadataOptionAnywhereShowsOneEchoLine) {
    // Adds a line by replacing the Skip Samples line with itself and the new line after it. A run
    // without the option has no SAC Metadata line at all, not one saying NO.
    const Replacements console = {{"\n   Skip Samples : 0", "\n   Skip Samples : 0\n   SAC Metadata : YES"}};
    const Replacements log = {
        {"\r\n   Skip Samples : 0", "\r\n   Skip Samples : 0\r\n   SAC Metadata : YES"}};
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--sac-metadata", "e.dat"},
                                               {"e.dat", "--sac-metadata", "."},
                                               {"e.dat", ".", "--sac-metadata"}}) {
        PkRun r;
        touch(r.at("e.dat"));
        const auto res = r.go(args);
        EXPECT_EQ(res.status, 1);
        // Three arguments mean that "." was given, which gets its slash and shows as "./"; with
        // two, the full working directory is shown. Both are the same folder, so e.pkl is found in
        // one place below.
        const std::string out = args.size() == 3 ? "./" : r.cwd + "/";
        EXPECT_EQ(res.out, echo_text(r, "e.dat", out, "e", ini_beside_program(), console));
        const std::string file = r.at("e.pkl").string();
        EXPECT_EQ(golden::read_file(file),
                  log_header_text(r, file, "e.dat", out, "e", ini_beside_program(), cmd_of(args), log));
    }
}
