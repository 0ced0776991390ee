// Process tests of the batch programs: a fresh temporary directory, input
// files written into it, a program from TOOLS_DIR run in it with its standard
// output, standard error and exit status captured, files read back.
//
//     toolrun::TempDir dir;                        // removed at scope end
//     dir.write("elocate.dat", "ABCD ...\n");
//     toolrun::Result r = toolrun::run("pickcards", dir);
//     EXPECT_EQ(r.status, 0);
//     EXPECT_EQ(dir.read("fases.dat"), "...");
//
// Header-only, on the common process runner (tests/support/pk_run.h). The
// program gets no arguments (unless given), standard input from /dev/null,
// the directory as working directory and the parent's environment.
// TOOLS_DIR is defined by tests/CMakeLists.txt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../support/pk_run.h"

namespace toolrun {

// Path of a batch program built into TOOLS_DIR.
inline std::string tool_path(const std::string& tool) {
#ifdef TOOLS_DIR
    return std::string(TOOLS_DIR) + "/" + tool;
#else
    return tool;
#endif
}

// The directory, the result and the file reading are the tests' common ones.
using pkrun::read_file;
using pkrun::Result;
using pkrun::TempDir;

// Runs a program (a path, or a bare name looked up in TOOLS_DIR) with the
// given arguments (none by default) in `workdir`; waits for it. Standard
// output and error are captured. With `stdout_path` (for example
// "/dev/full") standard output goes to that file instead and Result::out
// stays empty.
inline Result run_in(const std::string& program, const std::filesystem::path& workdir,
                     const std::vector<std::string>& args = {}, const std::string& stdout_path = "") {
    const std::string path = program.find('/') == std::string::npos ? tool_path(program) : program;
    pkrun::Options opt;
    opt.workdir = workdir;
    opt.stdout_path = stdout_path;
    opt.capture_err = true;
    return pkrun::run(path, args, opt);
}

inline Result run(const std::string& program, const TempDir& dir, const std::vector<std::string>& args = {},
                  const std::string& stdout_path = "") {
    return run_in(program, dir.path(), args, stdout_path);
}

// The text with every LF shown as "\n" and other control bytes as \xHH:
// makes byte differences visible in assertion messages.
inline std::string visible(std::string_view s) {
    std::string v;
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : s) {
        if (c == '\n') {
            v += "\\n\n";
        } else if (c < 0x20 || c >= 0x7f) {
            v += "\\x";
            v += hex[c >> 4];
            v += hex[c & 15];
        } else {
            v += static_cast<char>(c);
        }
    }
    return v;
}

}  // namespace toolrun
