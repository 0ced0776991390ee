// One process, many conversions: a fatal ending can be caught instead of
// ending the process, and the reset of the run state lets the next
// conversion behave as in a fresh process.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "fatal.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "pk_run.h"
#include "run_state.h"
#include "sac_reader.h"
#include "unit_registry.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

int convert(std::vector<std::string> args) {
    args.insert(args.begin(), "pk_sac");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        status = pk_main(static_cast<int>(args.size()), argv.data());
    } catch (const FatalEnd& end) {
        status = 1000 + end.status;
    }
    testing::internal::GetCapturedStdout();
    return status;
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(dir)) all.insert(e.path().filename().string());
    return all;
}

}  // namespace

TEST(RunState, FatalEndingIsCaughtAndTheNextConversionStartsAfresh) {
    pkrun::TempDir tmp;
    const fs::path in = tmp.path() / "rec.pas";
    pb::Header h;
    h.time = {61, 13, 4, 5, 0};
    std::vector<int32_t> s(100, 5);
    pb::write_packets(in.string(),
                      {pb::make_packet("EH", h).text(eh::RATE, "100 "), pb::make_dt_int16(h, s)});
    ::setenv("PKU", (tmp.path() / "none.ini").c_str(), 1);
    Fatal_set_throw(true);

    EXPECT_EQ(convert({in.string(), (tmp.path() / "missing").string()}), 1010);
    Run_state_reset();

    // The same conversion twice, into two folders, with an event left open
    // at the end of the input: each folder gets every file, each SAC file
    // is finished.
    for (const char* out : {"a", "b"}) {
        fs::create_directory(tmp.path() / out);
        EXPECT_EQ(convert({in.string(), (tmp.path() / out).string(), "-QY"}), 0) << out;
        Run_state_reset();
        EXPECT_EQ(Unit_current(), nullptr);
        const auto sacs = sacread::find_all(tmp.path() / out);
        ASSERT_EQ(sacs.size(), 1u) << out;
        EXPECT_TRUE(sacread::read(sacs[0]).finished());
        EXPECT_EQ(sacread::read(sacs[0]).npts(), 100);
    }
    EXPECT_EQ(names(tmp.path() / "a"), names(tmp.path() / "b"));
    EXPECT_EQ(names(tmp.path() / "a").size(), 5u);  // SAC, main and unit log and QC files
    Fatal_set_throw(false);
    ::unsetenv("PKU");
}
