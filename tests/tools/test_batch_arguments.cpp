// Command line and console checks shared by every batch program: the
// programs take no arguments, so -h/--help shows a usage on standard output,
// --version a line with the version, and anything else is refused with the
// usage on standard error, in every case without touching a file; and a
// console that cannot take the output (standard output on /dev/full) is a
// run-time I/O error, not a success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "golden_case.h"
#include "tool_run.h"
#include "toolchest_version.h"

namespace {

namespace fs = std::filesystem;

// Each program, one golden case of it, the files its usage must name (what
// it reads and writes) and whether it writes on the console.
struct Program {
    std::string name;
    std::string golden;
    std::vector<std::string> files;
    bool console;
};

const std::vector<Program> kPrograms = {
    {"pickcards", "picks", {"elocate.dat", "fases.dat"}, false},
    {"solmean", "three", {"t1", "res.dat"}, true},
    {"stationcards", "network", {"tempo2.dat", "estaciones_2.txt"}, false},
    {"colspacer", "table", {"varios.dat", "salida_varios.dat"}, false},
    {"plateaumw", "level2", {"epi.dat", "t1.promedio", "mw.dat"}, true},
    {"spectrafix", "offset345", {"infile", "t1dhp", "oufile"}, true},
    {"mwprint", "level2", {"epi.dat", "t1.promedio"}, true},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Content and modification time of every file of a folder.
struct Snapshot {
    std::map<std::string, std::string> content;
    std::map<std::string, long long> mtime_ns;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const toolrun::TempDir& dir) {
    Snapshot s;
    for (const std::string& name : dir.entries()) {
        struct stat st {};
        if (::stat(dir.file(name).c_str(), &st) != 0) ADD_FAILURE() << "stat " << name;
        s.content[name] = dir.read(name);
        s.mtime_ns[name] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
}

// A folder holding the program's inputs and a previous result in every file
// it would write, so that a run would be seen.
void fill_folder(const Program& p, const toolrun::TempDir& dir) {
    toolrun::copy_golden_inputs(p.name, p.golden, dir);
    for (const std::string& f : p.files) {
        if (!dir.exists(f)) dir.write(f, "9.9\n");
    }
}

std::string usage_of(const Program& p) {
    toolrun::TempDir dir;
    const toolrun::Result r = toolrun::run(p.name, dir, {"--help"});
    return r.out;
}

class BatchArguments : public testing::TestWithParam<Program> {};

TEST_P(BatchArguments, UsageNamesTheProgramAndEveryFileItReadsOrWrites) {
    const Program& p = GetParam();
    const std::string usage = usage_of(p);
    EXPECT_EQ(usage.rfind("Usage: " + p.name + " [-h | --help]\n", 0), 0u) << usage;
    EXPECT_NE(usage.find("current folder"), std::string::npos) << usage;
    for (const std::string& f : p.files) {
        EXPECT_NE(usage.find(" " + f + " "), std::string::npos) << f << " in\n" << usage;
    }
    if (p.console) {
        EXPECT_NE(usage.find("console"), std::string::npos) << usage;
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST_P(BatchArguments, HelpOrRefusalWithoutTouchingAnyFile) {
    const Program& p = GetParam();
    const std::string usage = usage_of(p);
    ASSERT_FALSE(usage.empty());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string refused;  // the argument named on standard error, if refused
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"-x"}, 2, "-x"},
        {{"mw.dat"}, 2, "mw.dat"},
        {{""}, 2, ""},
        {{"-help"}, 2, "-help"},
        {{"--HELP"}, 2, "--HELP"},
        {{"--help", "extra"}, 2, "extra"},
        {{"-x", "--help"}, 2, "-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(p.name + " " + (c.args.empty() ? "" : c.args.front()) + " (" +
                     std::to_string(c.args.size()) + " arguments)");
        toolrun::TempDir dir;
        fill_folder(p, dir);
        const Snapshot before = snapshot(dir);
        const toolrun::Result r = toolrun::run(p.name, dir, c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(r.out, usage);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, p.name + ": unexpected argument '" + c.refused + "'\n" + usage);
        }
        EXPECT_TRUE(snapshot(dir) == before) << "a file was created or changed";
    }
}

// --version alone: "PROGRAM VERSION" with the project's version, status 0;
// with anything more, or in another spelling, refused like any argument.
TEST_P(BatchArguments, VersionLineOrRefusalWithoutTouchingAnyFile) {
    const Program& p = GetParam();
    const std::string usage = usage_of(p);
    ASSERT_FALSE(usage.empty());
    EXPECT_NE(usage.find("\n       " + p.name + " --version\n"), std::string::npos) << usage;
    struct Case {
        std::vector<std::string> args;
        std::string refused;  // the argument named on standard error; empty: accepted
    };
    const std::vector<Case> cases = {
        {{"--version"}, ""},
        {{"--version", "extra"}, "extra"},
        {{"--version", "--help"}, "--help"},
        {{"--help", "--version"}, "--version"},
        {{"-x", "--version"}, "-x"},
        {{"--VERSION"}, "--VERSION"},
        {{"-version"}, "-version"},
        {{"--version="}, "--version="},
        {{"-V"}, "-V"},
        {{"-v"}, "-v"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(p.name + line);
        toolrun::TempDir dir;
        fill_folder(p, dir);
        const Snapshot before = snapshot(dir);
        const toolrun::Result r = toolrun::run(p.name, dir, c.args);
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, p.name + " " + TOOLCHEST_VERSION + "\n");
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, p.name + ": unexpected argument '" + c.refused + "'\n" + usage);
        }
        EXPECT_TRUE(snapshot(dir) == before) << "a file was created or changed";
    }
    // A version line that cannot be written is an I/O error, as for --help.
    toolrun::TempDir dir;
    const toolrun::Result full = toolrun::run(p.name, dir, {"--version"}, "/dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(
        full.err,
        p.name + ": run-time I/O error on file \"standard output\": write error: No space left on device\n");
}

TEST_P(BatchArguments, ConsoleThatCannotTakeTheOutputIsAnIoError) {
    const Program& p = GetParam();
    toolrun::TempDir dir;
    toolrun::copy_golden_inputs(p.name, p.golden, dir);
    const toolrun::Result r = toolrun::run(p.name, dir, {}, "/dev/full");
    const std::string message =
        p.name + ": run-time I/O error on file \"standard output\": write error: No space left on device\n";
    if (p.console) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, message);
    } else {
        // Nothing goes to the console: the full device is never written.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // The output files are complete either way.
    const fs::path expected = toolrun::golden_case_dir(p.name, p.golden) / "expected";
    for (const auto& e : fs::directory_iterator(expected)) {
        const std::string f = e.path().filename().string();
        if (f == "stdout") continue;
        EXPECT_EQ(dir.read(f), toolrun::read_file(e.path())) << f;
    }

    const toolrun::Result help = toolrun::run(p.name, dir, {"--help"}, "/dev/full");
    EXPECT_EQ(help.status, 2);
    EXPECT_EQ(help.err, message);
}

INSTANTIATE_TEST_SUITE_P(Programs, BatchArguments, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& param) { return param.param.name; });

}  // namespace
