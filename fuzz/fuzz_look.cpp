// Fuzz target: pk_look's reading and drawing of SAC files.  Each input is
// cut at every "\n@SAC\n" into at most four pieces; each piece becomes one
// SAC file of a converter output folder (the last one in a date subfolder,
// file k named as starting 3k s after 12:00:00 on 17 December 2026),
// and the whole quick look (event pictures, day plots, index page) is made
// of that folder in a scratch folder.  Day plots are bounded low, so that an
// input costs a fraction of a second.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_dir.h"
#include "quicklook.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SEPARATOR = "\n@SAC\n";
constexpr size_t MAX_FILES = 4;

std::FILE* null_out() {
    static std::FILE* f = std::fopen("/dev/null", "w");
    return f;
}

// Cairo's and fontconfig's caches, handed back at exit so that the leak
// check at the end of a run sees only what the code under test keeps.
void release_caches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path root = Fuzz_dir() / "out";
    const fs::path days = root / "2026_351";
    fs::create_directories(days);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (size_t k = 0; k < MAX_FILES && at <= input.size(); ++k) {
        size_t end = input.find(SEPARATOR, at);
        if (end == std::string_view::npos || k + 1 == MAX_FILES) end = input.size();
        const std::string_view piece = input.substr(at, end - at);
        // Named as the converter names its files; a later file starts 3 s
        // later, so that gaps are drawn too.
        const std::string name =
            "202635112000" + std::to_string(k * 3) + "000_STA01_1_" + std::to_string(k + 1) + ".sac";
        const bool last = end == input.size();
        std::ofstream((last ? days : root) / name, std::ios::binary)
            .write(piece.data(), static_cast<std::streamsize>(piece.size()));
        at = end + SEPARATOR.size();
    }
    look::QuicklookOptions options;
    options.max_day_plots = 3;
    look::make_quicklook(root, root / "quicklook", null_out(), options);
    Fuzz_dir_clear();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(release_caches);
    return 0;
}
