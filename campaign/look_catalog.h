// The SAC files of a converter output folder (with or without date
// subfolders), gathered into events: the channels of one recording unit that
// share the reference time the converter gives every file of an event.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sac_input.h"
#include "trace_reduce.h"

namespace look {

struct ChannelEntry {
    SacInfo info;
    std::string rel;   // path below the output folder, "/"-separated
    TraceStats stats;  // filled while the event is drawn
    std::vector<std::string> warnings;
    size_t event = 0;                    // index into Catalog::events
    std::vector<std::string> day_plots;  // file names of its day plots

    std::string station_or_unit() const;
    std::string component_text() const;  // "HHZ", or "stream 1 channel 3"
};

struct EventEntry {
    std::string unit, station;
    std::string folder;  // the conversion's folder below the output folder
    double reference = 0.0, start = 0.0, end = 0.0;
    std::vector<size_t> channels;  // indices into Catalog::channels, in drawing order
    std::string picture;           // file name of its PNG in the quick-look folder
    bool no_trailer = false;       // the converter's log shows the recording ended inside the event
};

// One day plot: the channel (as its label reads) and the UTC day it shows.
struct DayPlotEntry {
    std::string station, component, unit;
    double day = 0.0;
    std::string picture;
};

struct SkippedFile {
    std::string rel;
    std::string why;
};

struct Catalog {
    std::vector<ChannelEntry> channels;
    std::vector<EventEntry> events;
    std::vector<SkippedFile> skipped;
    std::vector<DayPlotEntry> day_plots;  // sorted by station, component, unit and day once drawn
};

// Every *.sac file below root, except those under skip (the quick-look
// folder itself), read and grouped into events sorted by time.  Files that
// cannot be used are listed in skipped with the reason.
// step(files done, files in all) is called after each file's header.
Catalog build_catalog(const std::filesystem::path& root, const std::filesystem::path& skip,
                      const std::function<void(size_t, size_t)>& step = {});

// Marks the events that the logs of their conversion's folder show without
// a trailer: an event header of the event's unit at a time within the event
// (or, for files that name no unit, at its first sample).
void mark_events_without_trailer(Catalog& cat, const std::filesystem::path& root);

// Path of file relative to root with "/" separators.
std::string relative_text(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace look
