// pk_look: quick-look pictures and an index page of a converter output
// folder.
//
//   pk_look [-o QUICKLOOK_DIR] [-j N] [--max-day-plots N] OUTPUT_FOLDER
//   pk_look --help | --version
//
// Exit status: 0 every SAC file shown; 1 some files could not be used or
// read to their end (they are named on standard error and in the page); 2 bad command line; 3 the
// pictures or the page could not be written, or a symbolic link stands in place of the quick-look
// folder or one of its files (see quicklook_folder.h).
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ordered_jobs.h"
#include "quicklook.h"
#include "toolchest_version.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: pk_look [-o QUICKLOOK_DIR] [-j N] [--max-day-plots N] OUTPUT_FOLDER\n"
                 "  Draws one picture per event, day plots of long recordings and an index.html\n"
                 "  of every SAC file below OUTPUT_FOLDER into QUICKLOOK_DIR\n"
                 "  (default OUTPUT_FOLDER/quicklook).\n"
                 "  -j N               read files and draw pictures on N threads (default: all %zu cores)\n"
                 "  --max-day-plots N  at most N day plots in all (default %zu; at most %zu per channel)\n"
                 "  --help             this text;  --version  the version\n",
                 look::all_cores(), look::MAX_DAY_PLOTS, look::MAX_DAYS_PER_CHANNEL);
}

// A count given on the command line: digits only, no overflow.
bool parse_count(const std::string& text, size_t& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoul(text);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path root, out;
    look::QuicklookOptions options;
    options.jobs = look::all_cores();
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("pk_look %s\n", TOOLCHEST_VERSION);
            return 0;
        }
        if (a == "-o" && k + 1 < argc) {
            out = argv[++k];
        } else if (a == "-j" && k + 1 < argc) {
            if (!parse_count(argv[++k], options.jobs) || options.jobs == 0) {
                std::fprintf(stderr, "pk_look: -j takes a number of threads from 1 on, not '%s'\n", argv[k]);
                usage(stderr);
                return 2;
            }
        } else if (a == "--max-day-plots" && k + 1 < argc) {
            if (!parse_count(argv[++k], options.max_day_plots)) {
                std::fprintf(stderr, "pk_look: --max-day-plots takes a count, not '%s'\n", argv[k]);
                usage(stderr);
                return 2;
            }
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
    // Progress only for a person watching: off a terminal (a log file, a
    // script) only the warnings and the summary are written.
    options.progress = ::isatty(STDERR_FILENO) == 1;
    const auto r = look::make_quicklook(root, out, stderr, options);
    // Hand back the font caches of Cairo and fontconfig, so that a leak
    // checker sees only what the program itself keeps.
    cairo_debug_reset_static_data();
    FcFini();
    std::printf("pk_look: %zu events, %zu channels, %zu day plots, %zu files skipped -> %s\n", r.events,
                r.channels, r.day_plots, r.skipped, (out / "index.html").c_str());
    if (!r.written) return 3;
    return r.skipped || r.unreadable ? 1 : 0;
}
