/*
 * Turns a folder tree of .sac files into channels grouped into events. build_catalog collects the
 * paths, reads each header into a ChannelEntry, groups the entries under a shared key, then sorts
 * the events and the channels within them. Channels and events refer to each other by index, so
 * the order of these steps matters. mark_events_without_trailer works on the finished catalog and
 * relies on the folder and time span that grouping stored in each event.
 */
#include "look_catalog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "run_logs.h"

namespace look {

namespace fs = std::filesystem;

std::string ChannelEntry::station_or_unit() const {
    if (!info.station.empty()) return info.station;
    return info.unit.empty() ? "?" : info.unit;
}

std::string ChannelEntry::component_text() const {
    const std::string& c = info.component;
    // Stream and channel as the converter writes them without a channel
    // code: "1-3" (characters from "1" on, so ":" stands for 10).
    if (c.size() == 3 && c[1] == '-' && c[0] >= '1' && c[2] >= '1')
        return "stream " + std::to_string(c[0] - '0') + " channel " + std::to_string(c[2] - '0');
    return c.empty() ? "?" : c;
}

std::string relative_text(const fs::path& file, const fs::path& root) {
    return file.lexically_relative(root).generic_string();
}

namespace {

bool digits(const std::string& s, size_t at, size_t n) {
    for (size_t k = at; k < at + n; ++k)
        if (k >= s.size() || s[k] < '0' || s[k] > '9') return false;
    return true;
}

// A date or time folder level of the converter: YYYY_DDD, HH, HH_MM or HH_MM_SS.
bool date_level(const std::string& s) {
    // The length is tested first, which keeps the fixed positions read below inside the string.
    // Eight characters fit two shapes, such as 2024_123 and 12_30_45.
    if (s.size() == 8)
        return (digits(s, 0, 4) && s[4] == '_' && digits(s, 5, 3)) ||
               (digits(s, 0, 2) && s[2] == '_' && digits(s, 3, 2) && s[5] == '_' && digits(s, 6, 2));
    if (s.size() == 5) return digits(s, 0, 2) && s[2] == '_' && digits(s, 3, 2);
    return s.size() == 2 && digits(s, 0, 2);
}

// The folder a conversion wrote into: the file's folder without the date
// and time levels below it.
std::string run_folder(const std::string& rel) {
    // For a/2024_123/10_30/x.sac this gives a; for a file with only date levels above it, the
    // empty string.
    fs::path dir = fs::path(rel).parent_path();
    while (!dir.empty() && date_level(dir.filename().string())) dir = dir.parent_path();
    return dir.generic_string();
}

std::vector<fs::path> sac_files(const fs::path& root, const fs::path& skip,
                                std::vector<SkippedFile>& skipped) {
    std::vector<fs::path> files;
    std::error_code ec;
    auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        skipped.push_back({root.string(), "cannot be listed: " + ec.message()});
        return files;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            skipped.push_back({relative_text(it->path(), root), "cannot be listed: " + ec.message()});
            break;
        }
        std::error_code e2;
        // Compares the folders themselves, not their spelling, so a relative or linked path to
        // skip matches too. While skip does not exist the result is false and nothing is left out.
        if (it->is_directory(e2) && fs::equivalent(it->path(), skip, e2)) {
            // Without this call the next increment would still descend into the folder.
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() == ".sac" && it->is_regular_file(e2)) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the channels the same indices on every run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

Catalog build_catalog(const fs::path& root, const fs::path& skip,
                      const std::function<void(size_t, size_t)>& step) {
    Catalog cat;
    const auto files = sac_files(root, skip, cat.skipped);
    for (const auto& file : files) {
        // The address of file gives its index, so the loop variable must stay a reference into
        // files. The first call passes 0.
        if (step) step(size_t(&file - files.data()), files.size());
        std::string why;
        auto info = read_sac_info(file, why);
        if (!info) {
            cat.skipped.push_back({relative_text(file, root), why});
            continue;
        }
        ChannelEntry ch;
        ch.info = std::move(*info);
        ch.rel = relative_text(file, root);
        cat.channels.push_back(std::move(ch));
    }
    // Channels of one event carry the same reference time and unit, and lie
    // in the folder of one conversion.
    std::map<std::tuple<std::string, double, std::string, std::string>, size_t> by_key;
    for (size_t k = 0; k < cat.channels.size(); ++k) {
        const ChannelEntry& ch = cat.channels[k];
        // The station splits events only where no unit is named: two such files from stations A
        // and B with one reference time become two events.
        const auto key = std::make_tuple(run_folder(ch.rel), ch.info.reference, ch.info.unit,
                                         ch.info.unit.empty() ? ch.info.station : "");
        // The value offered is the index a new event will get; for a known key emplace changes
        // nothing and pos leads to the existing event.
        auto [pos, fresh] = by_key.emplace(key, cat.events.size());
        if (fresh) {
            EventEntry ev;
            ev.unit = ch.info.unit;
            ev.folder = std::get<0>(key).empty() ? "." : std::get<0>(key);
            ev.reference = ch.info.reference;
            ev.start = ch.info.start;
            ev.end = ch.info.end();
            cat.events.push_back(ev);
        }
        // Looked up after the push_back above, which may move the events in memory.
        EventEntry& ev = cat.events[pos->second];
        ev.channels.push_back(k);
        // Channels covering 10.0 to 20.0 and 9.5 to 19.0 give an event from 9.5 to 20.0.
        ev.start = std::min(ev.start, ch.info.start);
        ev.end = std::max(ev.end, ch.info.end());
        if (ev.station.empty()) ev.station = ch.info.station;
    }
    // Events in time order; channels by file name (stream and channel number).
    std::vector<size_t> order(cat.events.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(cat.events[a].start, cat.events[a].unit) <
               std::tie(cat.events[b].start, cat.events[b].unit);
    });
    std::vector<EventEntry> sorted;
    for (size_t k : order) sorted.push_back(std::move(cat.events[k]));
    cat.events = std::move(sorted);
    for (size_t e = 0; e < cat.events.size(); ++e) {
        auto& list = cat.events[e].channels;
        std::sort(list.begin(), list.end(), [&](size_t a, size_t b) {
            const auto fa = cat.channels[a].info.path.filename(), fb = cat.channels[b].info.path.filename();
            return std::tie(fa, cat.channels[a].rel) < std::tie(fb, cat.channels[b].rel);
        });
        // Set only now, because the sort above changed the event indices.
        for (size_t k : list) cat.channels[k].event = e;
    }
    return cat;
}

void mark_events_without_trailer(Catalog& cat, const fs::path& root) {
    std::map<std::string, std::vector<OpenEvent>> by_folder;
    for (auto& ev : cat.events) {
        // The logs of a folder are read once and shared by its events, even when they yield
        // nothing.
        auto it = by_folder.find(ev.folder);
        if (it == by_folder.end())
            it = by_folder.emplace(ev.folder, events_without_trailer(root / ev.folder)).first;
        for (const auto& open : it->second) {
            // Header times are given to the millisecond; the first sample may
            // come a little before the header's time.
            const bool within = open.time >= ev.start - 1.0 && open.time <= ev.end;
            // An event from 100.0 to 160.0 without a unit matches times from 99.0 to 101.0; with a
            // unit, 99.0 to 160.0 if the units agree.
            const bool match =
                ev.unit.empty() ? std::abs(open.time - ev.start) <= 1.0 : within && open.unit == ev.unit;
            if (match) ev.no_trailer = true;
        }
    }
}

}  // namespace look
