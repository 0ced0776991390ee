// The input of a run cannot be made again, so no output may ever land on it:
// `pk_sac rec.pkl` would otherwise empty the recording when the main log is
// created, and an input named like a unit file would have log text appended
// to it.  Files are compared by identity (device and inode, links followed),
// and by resolved path when one of them does not exist yet.
#include "output_clash.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "console_text.h"
#include "fatal.h"
#include "run_settings.h"

namespace pk {

namespace {

struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string resolved;
};

// realpath() of what exists; for a name not there yet, the resolved folder
// and the last component; lexically when the folder is missing too.
std::string resolved_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) p = fs::absolute(path, ec).lexically_normal();
    return p.string();
}

Identity identity_of(const std::string& path) {
    Identity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    id.resolved = resolved_path(path);
    return id;
}

Identity input_identity() {
    Identity id = identity_of(FileIn);
    struct stat st {};
    if (FdIn != nullptr && ::fstat(fileno(FdIn), &st) == 0) {
        id.exists = true;  // the file being read, whatever its name says now
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

}  // namespace

bool Is_input_file(const std::string& out) {
    if (FileIn.empty() && FdIn == nullptr) return false;
    const Identity in = input_identity();
    const Identity o = identity_of(out);
    if (in.exists && o.exists) return in.dev == o.dev && in.ino == o.ino;
    return in.resolved == o.resolved;
}

void Input_clash_check(const std::string& out) {
    if (!Is_input_file(out)) return;
    std::printf("\nThe output file '%s' is the input file '%s'; the input is never written.",
                Shown_name(out).c_str(), Shown_name(FileIn).c_str());
    shut_down(Exit_open_error, out);
}

}  // namespace pk
