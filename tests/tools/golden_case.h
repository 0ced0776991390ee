// Golden cases of the batch programs: tests/tools/golden/PROGRAM/CASE holds
// the input files of a run and an expected/ folder with every file the run
// must leave, compared whole ("stdout" stands for the console; without it
// the console must stay silent).  Nothing else may be left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"

namespace toolrun {

inline std::filesystem::path golden_case_dir(const std::string& program, const std::string& name) {
    return std::filesystem::path(TEST_SOURCE_DIR) / "tools" / "golden" / program / name;
}

// Copies the input files of a golden case into `dir`; returns their names.
inline std::vector<std::string> copy_golden_inputs(const std::string& program, const std::string& name,
                                                   const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(golden_case_dir(program, name))) {
        if (!e.is_regular_file()) continue;
        dir.write(e.path().filename().string(), read_file(e.path()));
        names.push_back(e.path().filename().string());
    }
    return names;
}

inline void expect_golden(const std::string& program, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path base = golden_case_dir(program, name);
    TempDir dir;
    std::vector<std::string> left = copy_golden_inputs(program, name, dir);
    const Result r = run(program, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    bool console = false;
    for (const auto& e : fs::directory_iterator(base / "expected")) {
        const std::string file = e.path().filename().string();
        const std::string expected = read_file(e.path());
        if (file == "stdout") {
            console = true;
            EXPECT_EQ(visible(r.out), visible(expected)) << "console";
            continue;
        }
        EXPECT_EQ(visible(dir.read(file)), visible(expected)) << file;
        if (std::find(left.begin(), left.end(), file) == left.end()) left.push_back(file);
    }
    if (!console) {
        EXPECT_EQ(r.out, "") << "console";
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.entries(), left);
}

}  // namespace toolrun
