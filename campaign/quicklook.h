// The quick look of one converter output folder: event pictures, day plots
// and the index page, written into a folder of their own.
#pragma once

#include <cstdio>
#include <filesystem>

namespace look {

struct QuicklookResult {
    size_t events = 0, channels = 0, day_plots = 0, skipped = 0;
    size_t unreadable = 0;  // files shown only up to a read error
    bool written = false;   // every picture and the index could be written
};

// Channels at least this long get day plots.
constexpr double DAY_PLOT_MIN_SECONDS = 3 * 3600.0;

// Reads every SAC file below root and writes the pictures and index.html
// into out (created when missing).  Warnings about files that cannot be
// used go to warn.
QuicklookResult make_quicklook(const std::filesystem::path& root, const std::filesystem::path& out,
                               std::FILE* warn);

}  // namespace look
