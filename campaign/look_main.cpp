// pk_look: quick-look pictures and an index page of a converter output
// folder.
//
//   pk_look [-o QUICKLOOK_DIR] OUTPUT_FOLDER
//
// Exit status: 0 every SAC file shown; 1 some files could not be used or
// read to their end (they are named on standard error and in the page); 2 bad command line; 3 the
// pictures or the page could not be written.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "quicklook.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: pk_look [-o QUICKLOOK_DIR] OUTPUT_FOLDER\n"
                 "  Draws one picture per event, day plots of long recordings and an index.html\n"
                 "  of every SAC file below OUTPUT_FOLDER into QUICKLOOK_DIR\n"
                 "  (default OUTPUT_FOLDER/quicklook).\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path root, out;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        }
        if (a == "-o" && k + 1 < argc) {
            out = argv[++k];
        } else if (a == "--") {
            if (k + 2 != argc || !root.empty()) {
                usage(stderr);
                return 2;
            }
            root = argv[++k];
        } else if (!a.empty() && a[0] != '-' && root.empty()) {
            root = a;
        } else {
            usage(stderr);
            return 2;
        }
    }
    std::error_code ec;
    if (root.empty() || !std::filesystem::is_directory(root, ec)) {
        if (!root.empty()) std::fprintf(stderr, "pk_look: %s is not a folder\n", root.c_str());
        usage(stderr);
        return 2;
    }
    if (out.empty()) out = root / "quicklook";
    const auto r = look::make_quicklook(root, out, stderr);
    // Hand back the font caches of Cairo and fontconfig, so that a leak
    // checker sees only what the program itself keeps.
    cairo_debug_reset_static_data();
    FcFini();
    std::printf("pk_look: %zu events, %zu channels, %zu day plots, %zu files skipped -> %s\n", r.events,
                r.channels, r.day_plots, r.skipped, (out / "index.html").c_str());
    if (!r.written) return 3;
    return r.skipped || r.unreadable ? 1 : 0;
}
