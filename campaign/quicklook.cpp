#include "quicklook.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "html_index.h"
#include "look_catalog.h"
#include "look_console.h"
#include "look_plot.h"
#include "ordered_jobs.h"
#include "quicklook_folder.h"

namespace look {

namespace fs = std::filesystem;

namespace {

// Letters, digits, "-" and "_" of text; anything else becomes "_".
std::string file_safe(const std::string& text) {
    std::string s;
    for (char c : text) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return s.empty() ? "x" : s;
}

// A picture name not yet used in this quick look.
std::string unique_name(std::set<std::string>& used, const std::string& stem) {
    std::string name = stem + ".png";
    for (int k = 2; !used.insert(name).second; ++k) name = stem + "_" + std::to_string(k) + ".png";
    return name;
}

// "20261217_120030" for a picture's name; event starts and days always lie
// in the calendar shown, a time outside it gives "out_of_range" all the same.
std::string compact_time(double t) {
    const std::string s = utc_text(t);  // 2026-12-17 (351) 12:00:30.000
    if (s == OUT_OF_RANGE) return file_safe(s);
    std::string out;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) out += c;
    return out.substr(0, 8) + "_" + out.substr(11, 6);
}

void add_warning(ChannelEntry& ch, const std::string& w) { ch.warnings.push_back(w); }

// What drawing one picture gives back: whether it was written, and the
// warnings to print, in the order a run on one thread prints them.
struct Drawn {
    bool ok = true;
    std::vector<std::string> said;
};
struct EventDrawn : Drawn {
    size_t unreadable = 0;
};

void say_all(Console& warn, const std::vector<std::string>& said) {
    for (const auto& line : said) warn.say("%s", line.c_str());
}

// A SAC file's name without the 16-digit time in front that every file of
// an event shares: "STA01_1A1.sac".
std::string short_name(const ChannelEntry& ch) {
    const std::string name = ch.info.path.filename().string();
    return time_from_file_name(name) && name.size() > 17 && name[16] == '_' ? name.substr(17) : name;
}

// Two files of one channel of one event: a conversion run twice into one
// folder (the second file's name ends "_1A1.sac" beside "_1_1.sac").
bool same_channel(const ChannelEntry& a, const ChannelEntry& b) {
    return a.info.unit == b.info.unit && a.info.station == b.info.station &&
           a.info.component == b.info.component && a.info.network == b.info.network &&
           a.info.location == b.info.location;
}

// Reads every channel of an event once: statistics, warnings and the
// columns of its trace; then draws the event.
// Safe to run for several events at once: it changes only the event's own
// channels and reads nothing else that changes.
EventDrawn draw_one_event(Catalog& cat, const EventEntry& ev, const QuicklookFolder& out) {
    EventDrawn r;
    using L = EventLayout;
    const double span = std::max(ev.end - ev.start, 1e-3);
    const double spc = span / L::COLUMNS;
    std::vector<std::unique_ptr<ColumnReducer>> reducers;
    std::vector<PlotTrace> traces;
    for (size_t k : ev.channels) {
        ChannelEntry& ch = cat.channels[k];
        auto red = std::make_unique<ColumnReducer>(L::COLUMNS, ev.start, spc);
        std::string why;
        const bool ok = stream_samples(
            ch.info, 0,
            [&](const float* s, size_t n, uint64_t index) {
                ch.stats.add(s, n);
                red->add(ch.info.start, ch.info.delta, index, s, n);
                return true;
            },
            why);
        if (!ok) {
            r.said.push_back("pk_look: " + ch.rel + ": " + why);
            add_warning(ch, "unreadable: " + why);
            ++r.unreadable;
        }
        const TraceStats& st = ch.stats;
        if (ch.info.npts == 0) add_warning(ch, "no samples");
        if (st.flat()) add_warning(ch, "flat (dead channel)");
        if (st.clipped()) add_warning(ch, "clipped");
        if (st.non_finite()) add_warning(ch, std::to_string(st.non_finite()) + " samples not a number");
        // File names give the first sample to the millisecond: a start up to
        // one and a half intervals late is rounding, not missing data.
        const double late = ch.info.start - ev.start, early = ev.end - ch.info.end();
        const double slack = 1.5 * ch.info.delta;
        const bool dates = spans_days(ev.start, ev.end);
        if (late > slack) add_warning(ch, "no data before " + moment_text(ch.info.start, dates));
        if (early > slack) add_warning(ch, "no data after " + moment_text(ch.info.end(), dates));
        for (size_t other : ev.channels)
            if (other != k && same_channel(cat.channels[other], ch))
                add_warning(ch, "converted more than once: also " + short_name(cat.channels[other]));

        PlotTrace tr;
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.6g sps", 1.0 / ch.info.delta);
        const std::string id = ch.info.seed_id();
        tr.label = {id.empty() ? ch.station_or_unit() + "  " + ch.component_text() : id, rate,
                    "peak " + counts_text(st.peak()) + " counts"};
        if (!ch.info.unit.empty()) tr.label.push_back("unit " + ch.info.unit);
        for (const auto& w : ch.warnings) tr.warnings.push_back(w);
        tr.columns = red.get();
        tr.data_start = ch.info.start;
        tr.data_end = ch.info.end();
        tr.lo = st.min();
        tr.hi = st.max();
        tr.flat = st.flat();
        tr.clipped = st.clipped();
        traces.push_back(std::move(tr));
        reducers.push_back(std::move(red));
    }
    const std::string title = (ev.station.empty() ? "" : ev.station + "  ") +
                              (ev.unit.empty() ? "" : "unit " + ev.unit + "  ") + utc_text(ev.start) +
                              "  duration " + duration_text(ev.end - ev.start) +
                              (ev.no_trailer ? "  (no trailer: the recording ends inside this event)" : "");
    std::vector<EventMark> marks;
    for (size_t k : ev.channels) {
        const SacInfo& info = cat.channels[k].info;
        if (!info.origin) continue;
        const double t = info.reference + *info.origin;
        marks.push_back({t, "trigger " + moment_text(t, spans_days(ev.start, ev.end)), COLOUR_TRIGGER});
        break;
    }
    marks.push_back({ev.end, "end " + moment_text(ev.end, spans_days(ev.start, ev.end)), COLOUR_END});
    std::string why;
    r.ok = out.write(
        ev.picture, [&](const ByteSink& png) { return draw_event(png, title, ev.start, spc, traces, marks); },
        why);
    if (!r.ok) r.said.push_back("pk_look: " + why);
    return r;
}

// The channels that day plots are drawn for: station, unit and component.
using DayKey = std::tuple<std::string, std::string, std::string>;

// One day plot: the files of one channel that reach into the UTC day
// starting at day, each read from the day's first sample only.
// Reads the catalogue only: safe to run for several days at once.
Drawn draw_one_day(const Catalog& cat, const std::vector<size_t>& files, double day, const std::string& name,
                   const QuicklookFolder& out) {
    Drawn r;
    using L = DayLayout;
    ColumnReducer red(size_t(L::LINES) * L::COLUMNS, day, L::LINE_SECONDS / L::COLUMNS);
    TraceStats st;
    const double day_end = day + 86400.0;
    for (size_t k : files) {
        const SacInfo& info = cat.channels[k].info;
        if (info.end() <= day || info.start >= day_end) continue;
        const double first = std::max(0.0, std::ceil((day - info.start) / info.delta));
        red.break_run();
        std::string why;
        const bool ok = stream_samples(
            info, uint64_t(first),
            [&](const float* s, size_t n, uint64_t index) {
                red.add(info.start, info.delta, index, s, n);
                st.add(s, n);
                return info.start + double(index + n) * info.delta < day_end;
            },
            why);
        if (!ok) r.said.push_back("pk_look: " + cat.channels[k].rel + ": " + why);
    }
    // Scale: a typical column's half range fills a tenth of the line spacing,
    // so that background noise stays within its line and events stand out.
    std::vector<float> halves;
    for (const auto& c : red.columns())
        if (c.count) halves.push_back((c.hi - c.lo) / 2);
    double typical = 1.0;
    if (!halves.empty()) {
        std::nth_element(halves.begin(), halves.begin() + long(halves.size() / 2), halves.end());
        typical = std::max(1.0, double(halves[halves.size() / 2]));
    }
    const ChannelEntry& first = cat.channels[files.front()];
    const std::string id = first.info.seed_id();
    const std::string title = "Day plot  " +
                              (id.empty() ? first.station_or_unit() + "  " + first.component_text() : id) +
                              (first.info.unit.empty() ? "" : "  unit " + first.info.unit) + "  " +
                              utc_text(day).substr(0, 16) + " UTC";
    std::string why;
    r.ok = out.write(
        name,
        [&](const ByteSink& png) {
            return draw_day(png, title, red, st.mean(), nice_counts(typical * 10.0));
        },
        why);
    if (!r.ok) r.said.push_back("pk_look: " + why);
    return r;
}

// The UTC days (as seconds since 1970 of their midnight) that hold at least
// one sample of info, in time order, at most limit + 1 of them: one day per
// step, so a file of one sample a day for years costs no more than the bound.
std::vector<double> days_with_samples(const SacInfo& info, size_t limit) {
    std::vector<double> days;
    uint64_t k = 0;
    while (k < uint64_t(info.npts) && days.size() <= limit) {
        const double day = std::floor((info.start + double(k) * info.delta) / 86400.0) * 86400.0;
        days.push_back(day);
        // The first sample at or after the next midnight.
        const double next = std::ceil((day + 86400.0 - info.start) / info.delta);
        if (!(next > double(k))) break;
        if (next >= double(info.npts)) break;
        k = uint64_t(next);
    }
    return days;
}

std::string channel_text(const ChannelEntry& ch) {
    return ch.station_or_unit() + " " + ch.component_text() +
           (ch.info.unit.empty() ? "" : " unit " + ch.info.unit);
}

// One day plot to draw, and the warning printed just before it.
struct DayJob {
    const std::vector<size_t>* files;
    double day;
    std::string name;
    std::string before;  // empty, or the warning that its channel's days were cut short
};

bool draw_day_plots(Catalog& cat, const QuicklookFolder& out, std::set<std::string>& used, Console& warn,
                    size_t max_day_plots, size_t threads, size_t& count) {
    std::map<DayKey, std::vector<size_t>> groups;
    for (size_t k = 0; k < cat.channels.size(); ++k) {
        const auto& ch = cat.channels[k];
        groups[{ch.info.station, ch.info.unit, ch.info.component}].push_back(k);
    }
    // First every day plot is planned (names, page entries, warnings) in
    // the order of one thread; then the pictures are drawn.
    std::vector<DayJob> jobs;
    std::vector<std::string> left_out;  // channels without day plots: the run's bound was reached
    for (auto& [key, files] : groups) {
        const bool long_enough = std::any_of(files.begin(), files.end(), [&](size_t k) {
            return cat.channels[k].info.duration() >= DAY_PLOT_MIN_SECONDS;
        });
        if (!long_enough) continue;
        std::sort(files.begin(), files.end(), [&](size_t a, size_t b) {
            return cat.channels[a].info.start < cat.channels[b].info.start;
        });
        const ChannelEntry& first = cat.channels[files.front()];
        if (jobs.size() >= max_day_plots) {
            left_out.push_back(channel_text(first));
            continue;
        }
        const size_t limit = std::min(MAX_DAYS_PER_CHANNEL, max_day_plots - jobs.size());
        std::set<double> days;
        double last_day = 0.0;
        for (size_t k : files) {
            const auto& info = cat.channels[k].info;
            for (double d : days_with_samples(info, limit)) days.insert(d);
            if (info.npts > 0)
                last_day = std::max(
                    last_day,
                    std::floor((info.start + double(info.npts - 1) * info.delta) / 86400.0) * 86400.0);
        }
        std::string cut;
        if (days.size() > limit) {
            days.erase(std::next(days.begin(), long(limit)), days.end());
            cut = "pk_look: " + channel_text(first) + ": day plots only for its first " +
                  std::to_string(limit) + " days that hold samples (to " + date_text(*days.rbegin()) +
                  "); days from " + date_text(*days.rbegin() + 86400.0) + " to " + date_text(last_day) +
                  " left out";
        }
        for (double day : days) {
            const std::string name =
                unique_name(used, "day_" + file_safe(first.station_or_unit()) + "_" +
                                      file_safe(first.info.component) + "_" + compact_time(day).substr(0, 8));
            jobs.push_back({&files, day, name, std::move(cut)});
            cut.clear();
            cat.day_plots.push_back(
                {first.station_or_unit(), first.component_text(), first.info.unit, day, name});
            for (size_t k : files) {
                auto& c = cat.channels[k];
                if (c.info.end() > day && c.info.start < day + 86400.0) c.day_plots.push_back(name);
            }
        }
    }
    bool ok = true;
    run_in_order<Drawn>(
        jobs.size(), threads,
        [&](size_t i) { return draw_one_day(cat, *jobs[i].files, jobs[i].day, jobs[i].name, out); },
        [&](size_t i, Drawn& d) {
            if (!jobs[i].before.empty()) warn.say("%s", jobs[i].before.c_str());
            say_all(warn, d.said);
            ok = d.ok && ok;
            ++count;
            warn.progress(false, "pk_look: %zu day plots drawn", count);
        });
    if (count > 0) warn.progress(true, "pk_look: %zu day plots drawn", count);
    if (!left_out.empty()) {
        std::string names;
        for (const auto& n : left_out) names += (names.empty() ? "" : ", ") + n;
        warn.say("pk_look: %zu day plots drawn, the most for one run: no day plots for %s", max_day_plots,
                 names.c_str());
    }
    return ok;
}

}  // namespace

QuicklookResult make_quicklook(const fs::path& root, const fs::path& out, std::FILE* warn_to,
                               const QuicklookOptions& options) {
    Console warn(warn_to, options.progress);
    QuicklookResult r;
    std::string why;
    const auto folder = QuicklookFolder::open(out, why);
    if (!folder) {
        warn.say("pk_look: %s", why.c_str());
        return r;
    }
    Catalog cat = build_catalog(root, out, [&](size_t done, size_t all) {
        warn.progress(done + 1 == all, "pk_look: %zu of %zu SAC headers read", done + 1, all);
    });
    mark_events_without_trailer(cat, root);
    for (const auto& s : cat.skipped) warn.say("pk_look: skipped %s: %s", s.rel.c_str(), s.why.c_str());
    std::set<std::string> used{"index.html"};
    bool ok = true;
    size_t files_read = 0;
    for (auto& ev : cat.events)
        ev.picture = unique_name(used, "event_" + compact_time(ev.start) + "_" +
                                           file_safe(ev.unit.empty() ? ev.station : ev.unit));
    const size_t threads = std::max<size_t>(1, options.jobs);
    if (threads > 1) warm_up_fonts();
    run_in_order<EventDrawn>(
        cat.events.size(), threads, [&](size_t i) { return draw_one_event(cat, cat.events[i], *folder); },
        [&](size_t i, EventDrawn& d) {
            say_all(warn, d.said);
            r.unreadable += d.unreadable;
            ok = d.ok && ok;
            files_read += cat.events[i].channels.size();
            warn.progress(i + 1 == cat.events.size(),
                          "pk_look: %zu of %zu files read, %zu of %zu event pictures drawn", files_read,
                          cat.channels.size(), i + 1, cat.events.size());
        });
    ok = draw_day_plots(cat, *folder, used, warn, options.max_day_plots, threads, r.day_plots) && ok;
    std::sort(cat.day_plots.begin(), cat.day_plots.end(), [](const DayPlotEntry& a, const DayPlotEntry& b) {
        return std::tie(a.station, a.component, a.unit, a.day) <
               std::tie(b.station, b.component, b.unit, b.day);
    });
    // Links from the quick-look folder back to the SAC files.
    std::error_code ec;
    const fs::path full_root = fs::weakly_canonical(root, ec);
    std::string prefix = full_root.lexically_relative(fs::weakly_canonical(out, ec)).generic_string();
    if (prefix.empty() || prefix == ".")
        prefix.clear();
    else
        prefix += "/";
    const std::string title =
        full_root.filename().empty() ? full_root.string() : full_root.filename().string();
    const std::string page = index_page(cat, title, prefix);
    const auto text = reinterpret_cast<const unsigned char*>(page.data());
    if (!folder->write(
            "index.html", [&](const ByteSink& html) { return html(text, page.size()); }, why)) {
        warn.say("pk_look: %s", why.c_str());
        ok = false;
    }
    r.events = cat.events.size();
    r.channels = cat.channels.size();
    r.skipped = cat.skipped.size();
    r.written = ok;
    return r;
}

}  // namespace look
