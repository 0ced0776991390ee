// Inputs the batch programs cannot read to an end: a device or folder named
// by an input file is refused naming the file, and an input that never ends
// (a FIFO fed without end) stops the run with bounded memory once the most a
// program reads from one file has come through; a FIFO with a whole file in
// it is read as the file is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "golden_case.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Each program, a golden case of it and the input file the tests replace
// (mwprint's is the second file it reads: the first is read whole before).
struct Program {
    std::string name;
    std::string golden;
    std::string input;
};

const std::vector<Program> kPrograms = {
    {"pickcards", "picks", "elocate.dat"},     {"solmean", "three", "t1"},
    {"stationcards", "network", "tempo2.dat"}, {"colspacer", "table", "varios.dat"},
    {"plateaumw", "level2", "epi.dat"},        {"spectrafix", "offset345", "infile"},
    {"mwprint", "level2", "t1.promedio"},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Address space the programs are run with (256 MiB): a run whose memory
// grew with its input would fail for want of it.  The sanitizers reserve
// far more than that up front, so their builds run without the bound.
constexpr const char* kAddressSpaceKiB = "262144";

toolrun::Result run_bounded(const std::string& program, const toolrun::TempDir& dir) {
    if (kSanitized) return toolrun::run(program, dir);
    return toolrun::run("/bin/sh", dir,
                        {"-c", std::string("ulimit -v ") + kAddressSpaceKiB + " && exec \"$0\"",
                         toolrun::tool_path(program)});
}

std::string io_error(const Program& p, const std::string& detail) {
    return p.name + ": run-time I/O error on file \"" + p.input + "\": " + detail + "\n";
}

// A writer that sends `script`'s output (run in the FIFO's folder) into the
// FIFO at `fifo` until the reader goes away (or the test ends: the writer
// is killed then).
pkrun::Child fifo_writer(const fs::path& fifo, const std::string& script) {
    pkrun::Options opt;
    opt.workdir = fifo.parent_path();
    opt.stdout_path = "/dev/null";
    return pkrun::Child("/bin/sh", {"-c", "exec >\"$0\"; " + script, fifo.string()}, opt);
}

class BatchInputs : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        toolrun::copy_golden_inputs(GetParam().name, GetParam().golden, dir_);
        dir_.remove(GetParam().input);
    }
    fs::path input() const { return dir_.file(GetParam().input); }
    toolrun::TempDir dir_;
};

TEST_P(BatchInputs, DeviceOrFolderIsRefusedNamingTheFile) {
    const Program& p = GetParam();
    struct Case {
        std::string kind;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"a character device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    for (const Case& c : cases) {
        c.make(input());
        const toolrun::Result r = run_bounded(p.name, dir_);
        EXPECT_EQ(r.status, 2) << c.kind;
        EXPECT_EQ(r.err, io_error(p, c.kind + ", not a text file"));
        fs::remove(input());
    }
}

TEST_P(BatchInputs, EndlessFifoEndsTheRunWithBoundedMemory) {
    const Program& p = GetParam();
    ASSERT_EQ(::mkfifo(input().c_str(), 0600), 0);
    // Bytes without a line end: a record that never ends.
    pkrun::Child writer = fifo_writer(input(), "exec cat /dev/zero");
    const toolrun::Result r = run_bounded(p.name, dir_);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, io_error(p, "holds more than 16 MiB, the most a program reads from one input file"));
}

TEST_P(BatchInputs, FifoHoldingTheFileIsReadAsTheFile) {
    const Program& p = GetParam();
    toolrun::TempDir plain;
    toolrun::copy_golden_inputs(p.name, p.golden, plain);
    const toolrun::Result expected = toolrun::run(p.name, plain);
    ASSERT_EQ(expected.status, 0) << expected.err;

    ASSERT_EQ(::mkfifo(input().c_str(), 0600), 0);
    const std::string content = plain.read(p.input);
    dir_.write("content", content);
    pkrun::Child writer = fifo_writer(input(), "exec cat content");
    const toolrun::Result r = run_bounded(p.name, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
    for (const std::string& name : plain.entries()) {
        if (name != p.input) {
            EXPECT_EQ(dir_.read(name), plain.read(name)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, BatchInputs, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& param) { return param.param.name; });

// spectrafix holds the spectrum whole before it writes a line: a count of
// lines without end and lines that never stop end the run at the bound too.
TEST(BatchInputs, EndlessSpectrumEndsWithBoundedMemory) {
    toolrun::TempDir dir;
    toolrun::copy_golden_inputs("spectrafix", "offset345", dir);
    dir.remove("infile");
    ASSERT_EQ(::mkfifo(dir.file("infile").c_str(), 0600), 0);
    pkrun::Child writer =
        fifo_writer(dir.file("infile"), "printf '0 1 2147483647\\nskipped\\n'; exec yes 1.5");
    const toolrun::Result r = run_bounded("spectrafix", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "spectrafix: run-time I/O error on file \"infile\": holds more than 16 MiB, the most a "
              "program reads from one input file\n");
    EXPECT_EQ(dir.read("oufile"), "");
}

}  // namespace
