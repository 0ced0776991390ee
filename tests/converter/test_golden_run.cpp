// Whole runs of pk_sac on the demo recording, compared with expected files
// kept under golden/run_<name>/: the console text, every log and QC file and
// a readable dump of every SAC file (header fields by name, then samples).
//
// What varies from run to run is replaced before the comparison:
//   @CWD@      the working directory of the run (a fresh temporary folder)
//   @PK_SAC@   the path of the program under test
//   @SYSTIME@  the 24 characters of the run's time stamp after "System time: "
//   @KDATRD@   the SAC header's KDATRD text (year and day of the run)
//
// After an intended change of the output, refresh the expected files with
//   GOLDEN_UPDATE=1 ctest --test-dir build -R GoldenRun
// and review the difference with git diff before committing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "golden_text.h"
#include "pk_run.h"
#include "sac_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path Demo_dir = fs::path(TEST_SOURCE_DIR) / ".." / "demo";
const fs::path Golden_dir = fs::path(TEST_SOURCE_DIR) / "converter" / "golden";

// Names of the SAC header words, in header order.
const char* const Float_names[70] = {
    "DELTA", "DEPMIN",   "DEPMAX",   "SCALE",    "ODELTA",   "B",        "E",        "O",        "A",
    "FMT",   "T0",       "T1",       "T2",       "T3",       "T4",       "T5",       "T6",       "T7",
    "T8",    "T9",       "F",        "RESP0",    "RESP1",    "RESP2",    "RESP3",    "RESP4",    "RESP5",
    "RESP6", "RESP7",    "RESP8",    "RESP9",    "STLA",     "STLO",     "STEL",     "STDP",     "EVLA",
    "EVLO",  "EVEL",     "EVDP",     "MAG",      "USER0",    "USER1",    "USER2",    "USER3",    "USER4",
    "USER5", "USER6",    "USER7",    "USER8",    "USER9",    "DIST",     "AZ",       "BAZ",      "GCARC",
    "SB",    "SDELTA",   "DEPMEN",   "CMPAZ",    "CMPINC",   "XMINIMUM", "XMAXIMUM", "YMINIMUM", "YMAXIMUM",
    "ADJTM", "UNUSED64", "UNUSED65", "UNUSED66", "UNUSED67", "UNUSED68", "UNUSED69"};
const char* const Int_names[40] = {
    "NZYEAR",    "NZJDAY",    "NZHOUR",    "NZMIN", "NZSEC",    "NZMSEC",   "NVHDR",     "NORID",
    "NEVID",     "NPTS",      "NSNPTS",    "NWFID", "NXSIZE",   "NYSIZE",   "UNUSED84",  "IFTYPE",
    "IDEP",      "IZTYPE",    "UNUSED88",  "IINST", "ISTREG",   "IEVREG",   "IEVTYP",    "IQUAL",
    "ISYNTH",    "IMAGTYP",   "IMAGSRC",   "IBODY", "UNUSED98", "UNUSED99", "UNUSED100", "UNUSED101",
    "UNUSED102", "UNUSED103", "UNUSED104", "LEVEN", "LPSPOL",   "LOVROK",   "LCALDA",    "UNUSED109"};
struct CharField {
    const char* name;
    size_t off;
    size_t width;
};
const CharField Char_fields[] = {
    {"KSTNM", 0, 8},    {"KEVNM", 8, 16},   {"KHOLE", 24, 8},   {"KO", 32, 8},      {"KA", 40, 8},
    {"KT0", 48, 8},     {"KT1", 56, 8},     {"KT2", 64, 8},     {"KT3", 72, 8},     {"KT4", 80, 8},
    {"KT5", 88, 8},     {"KT6", 96, 8},     {"KT7", 104, 8},    {"KT8", 112, 8},    {"KT9", 120, 8},
    {"KF", 128, 8},     {"KUSER0", 136, 8}, {"KUSER1", 144, 8}, {"KUSER2", 152, 8}, {"KCMPNM", 160, 8},
    {"KNETWK", 168, 8}, {"KDATRD", 176, 8}, {"KINST", 184, 8}};

std::string format(const char* fmt, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Every header field that is not SAC's "undefined", one per line, then the
// samples ten to a line; floats with nine significant digits, which name
// every single-precision value exactly.
std::string sac_dump(const fs::path& path) {
    const sacread::SacFile sac = sacread::read(path);
    if (!sac.ok) return "unreadable SAC file, " + std::to_string(sac.size) + " bytes\n";
    std::string out;
    for (int k = 0; k < 70; ++k)
        if (sac.f[k] != -12345.0f) out += format("%-8s = %.9g\n", Float_names[k], sac.f[k]);
    for (int k = 0; k < 40; ++k)
        if (sac.i[k] != -12345) out += format("%-8s = %d\n", Int_names[k], sac.i[k]);
    for (const CharField& c : Char_fields) {
        std::string text = sac.text(c.off, c.width);
        if (text.rfind("-12345", 0) == 0) continue;
        if (std::strcmp(c.name, "KDATRD") == 0) text = "@KDATRD@";
        out += format("%-8s = '%s'\n", c.name, text.c_str());
    }
    out += format("samples  = %zu\n", sac.samples.size());
    for (size_t k = 0; k < sac.samples.size(); ++k)
        out += format(k % 10 == 9 || k + 1 == sac.samples.size() ? "%.9g\n" : "%.9g ", sac.samples[k]);
    return out;
}

// The run's varying texts replaced by their placeholders.
std::string normalised(std::string text, const fs::path& cwd) {
    const std::string stamp = "System time: ";
    for (size_t pos = text.find(stamp); pos != std::string::npos; pos = text.find(stamp, pos + 1))
        if (pos + stamp.size() + 24 <= text.size()) text.replace(pos + stamp.size(), 24, "@SYSTIME@");
    golden::replace_all(text, PK_SAC_PATH, "@PK_SAC@");
    golden::replace_all(text, cwd.string(), "@CWD@");
    return text;
}

// Expected name of each output: the console, then every file below the
// output folder by its relative path (SAC files by their dump).
std::map<std::string, std::string> run_outputs(const std::vector<std::string>& switches) {
    pkrun::TempDir tmp;
    const fs::path cwd = tmp.path();
    fs::copy_file(Demo_dir / "sample.pas", cwd / "sample.pas");
    fs::copy_file(Demo_dir / "pku.ini", cwd / "pku.ini");
    fs::create_directory(cwd / "out");
    std::vector<std::string> args{"sample.pas", "out"};
    args.insert(args.end(), switches.begin(), switches.end());
    const pkrun::Result r = pkrun::run(PK_SAC_PATH, args, cwd, {"PKU=pku.ini"});

    std::map<std::string, std::string> outputs;
    outputs["console.txt"] = "exit status " + std::to_string(r.status) + "\n" + normalised(r.out, cwd);
    for (const auto& e : fs::recursive_directory_iterator(cwd / "out")) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), cwd / "out").string();
        if (e.path().extension() == ".sac")
            outputs[rel + ".txt"] = sac_dump(e.path());
        else
            outputs[rel] = normalised(golden::read_file(e.path()), cwd);
    }
    return outputs;
}

// Names of every expected file below dir, relative to it.
std::map<std::string, std::string> expected_outputs(const fs::path& dir) {
    std::map<std::string, std::string> expected;
    if (!fs::is_directory(dir)) return expected;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) expected[fs::relative(e.path(), dir).string()] = golden::read_file(e.path());
    return expected;
}

void write_expected(const fs::path& dir, const std::map<std::string, std::string>& outputs) {
    fs::remove_all(dir);
    for (const auto& [name, text] : outputs) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
}

struct RunCase {
    const char* name;
    std::vector<std::string> switches;
};

class GoldenRun : public testing::TestWithParam<RunCase> {};

TEST_P(GoldenRun, EveryOutputMatchesTheExpectedFiles) {
    const RunCase& c = GetParam();
    const fs::path dir = Golden_dir / (std::string("run_") + c.name);
    const auto outputs = run_outputs(c.switches);
    if (std::getenv("GOLDEN_UPDATE") != nullptr) {
        write_expected(dir, outputs);
        GTEST_SKIP() << "expected files rewritten in " << dir;
    }
    const auto expected = expected_outputs(dir);
    ASSERT_FALSE(expected.empty()) << "no expected files in " << dir;
    for (const auto& [name, text] : expected) {
        const auto it = outputs.find(name);
        ASSERT_NE(it, outputs.end()) << name << " was not written";
        EXPECT_EQ(it->second, text) << "in " << name;
    }
    for (const auto& [name, text] : outputs)
        EXPECT_TRUE(expected.count(name)) << name << " was written but is not expected";
}

// The defaults with QC files; every switch that shapes output names, paths,
// logs and sample counts; a quiet run without logs.
INSTANTIATE_TEST_SUITE_P(
    DemoRecording, GoldenRun,
    testing::Values(RunCase{"qc", {"-Q+"}}, RunCase{"paths_names", {"-P2", "-NI", "-D+", "-Q+", "-VN"}},
                    RunCase{"skip_limit", {"-T25", "-S700", "-LN", "-Q+", "-VN", "-P1"}}),
    [](const testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

}  // namespace
