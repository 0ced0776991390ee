// Fixture of the unit, event, channel and conversion-loop tests: the run
// state reset before and after each test, a fresh output directory, the run
// settings at their defaults (no INI file, quiet console), and an allocator
// that can be told to fail.
//
// Include it from one source file per test program only: it replaces the
// non-throwing operator new of that program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "conversion_loop.h"
#include "file_budget.h"
#include "packet_builder.h"
#include "pk_run.h"
#include "run_counters.h"
#include "run_state_fixture.h"
#include "run_settings.h"
#include "unit_registry.h"

using namespace pk;

namespace trk {

namespace fs = std::filesystem;

// While true, every new (std::nothrow) of the program returns null.
inline bool Fail_nothrow_new = false;

using pkrun::read_file;

inline size_t count_of(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
    return n;
}

// Names of the entries of a directory, sorted.
inline std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TrackingTest : public pkrun::RunStateTest {
protected:
    void SetUp() override {
        Fail_nothrow_new = false;
        RunStateTest::SetUp();
        Verbose = 0;
        Sys_time = std::time(nullptr);
        ASSERT_FALSE(dir_.path().empty());
        out_ = dir_.path() / "out";
        fs::create_directory(out_);
        DirOut = out_.string() + "/";
        FileIni = (dir_.path() / "none.ini").string();
    }

    std::string out_text(const std::string& name) const { return read_file(out_ / name); }

    // Writes the packets as the input, runs the conversion loop with the
    // main files open as the settings ask, closes them, keeps the loop's
    // result in result_ and returns the console output.
    std::string convert(const std::vector<pb::Packet>& pkts) {
        const fs::path in = dir_.path() / "input.pas";
        pb::write_packets(in.string(), pkts);
        FdIn = std::fopen(in.c_str(), "rb");
        if (Log_on) FdLog = std::fopen((DirOut + "input.pkl").c_str(), "wb");
        if (Qcc_on) FdQcc = std::fopen((DirOut + "input.qcc").c_str(), "wb");
        testing::internal::CaptureStdout();
        result_ = pk_cvt();
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        for (FILE** fd : {&FdIn, &FdLog, &FdQcc}) {
            if (*fd != nullptr) std::fclose(*fd);
            *fd = nullptr;
        }
        return out;
    }

    pkrun::TempDir dir_;
    fs::path out_;
    int result_ = -1;
};

}  // namespace trk

// The program's non-throwing allocation, which the records of units, events
// and channels use, fails on request.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (trk::Fail_nothrow_new) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
