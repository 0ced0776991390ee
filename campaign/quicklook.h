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

// Day plots are drawn only for UTC days that hold samples, and at most this
// many per channel (the first days in time order) and per run (channels in
// the order of station, unit and component), so that a damaged or strange
// header (one sample a day for years) cannot fill the disk with pictures.
// What is left out is named in a warning.
constexpr size_t MAX_DAYS_PER_CHANNEL = 31;
constexpr size_t MAX_DAY_PLOTS = 200;  // the default; --max-day-plots sets another

struct QuicklookOptions {
    size_t max_day_plots = MAX_DAY_PLOTS;
    bool progress = false;  // a progress line on warn (for a terminal)
    // Threads that read files and draw pictures; every output byte and
    // message is the same whatever their number.
    size_t jobs = 1;
};

// Reads every SAC file below root and writes the pictures and index.html
// into out (created when missing).  Warnings about files that cannot be
// used go to warn.
QuicklookResult make_quicklook(const std::filesystem::path& root, const std::filesystem::path& out,
                               std::FILE* warn, const QuicklookOptions& options = {});

}  // namespace look
