#include "fuzz_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path make_dir() {
    std::string templ = (fs::temp_directory_path() / "pkfuzz.XXXXXX").string();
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
