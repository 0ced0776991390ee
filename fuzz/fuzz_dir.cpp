#include "fuzz_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Scratch folders lie in the build folder (FUZZ_SCRATCH_DIR, set by CMake),
// so that what a run leaves behind after a crash is found beside its
// artifacts and never fills the system's temporary folder.
fs::path make_dir() {
    const fs::path base = FUZZ_SCRATCH_DIR;
    std::error_code ec;
    fs::create_directories(base, ec);
    std::string templ = (base / "pkfuzz.XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
}

void remove_dir();

const fs::path& dir() {
    static const fs::path d = [] {
        fs::path p = make_dir();
        std::atexit(remove_dir);
        return p;
    }();
    return d;
}

void remove_dir() {
    std::error_code ec;
    fs::remove_all(dir(), ec);
}

}  // namespace

const fs::path& Fuzz_dir() { return dir(); }

void Fuzz_dir_clear() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir(), ec)) fs::remove_all(e.path(), ec);
}
