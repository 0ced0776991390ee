#include "look_plot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "sac_input.h"

namespace look {

namespace {

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

constexpr const char* FONT = "DejaVu Sans";

void colour(cairo_t* cr, unsigned rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// Text as Cairo takes it: UTF-8 of code points Unicode allows (Cairo
// refuses anything else, and its context then draws nothing more).  Header
// text (station names) may hold any bytes: each byte that does not start
// such a character is shown as "?".
std::string drawable(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const auto* bytes = reinterpret_cast<const FcChar8*>(s.data());
    for (size_t at = 0; at < s.size();) {
        FcChar32 c = 0;
        const int n = FcUtf8ToUcs4(bytes + at, &c, int(std::min<size_t>(s.size() - at, 8)));
        const bool allowed = n > 0 && c < 0x110000 && (c & 0xfffff800u) != 0xd800;  // no surrogates
        out.append(allowed ? s.substr(at, size_t(n)) : "?");
        at += allowed ? size_t(n) : 1;
    }
    return out;
}

void text(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold = false,
          unsigned rgb = 0x000000) {
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    colour(cr, rgb);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, drawable(s).c_str());
}

void centred_text(cairo_t* cr, double x, double y, const std::string& s, double size) {
    const std::string shown = drawable(s);
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, shown.c_str(), &e);
    colour(cr, 0x000000);
    cairo_move_to(cr, x - e.x_advance / 2, y);
    cairo_show_text(cr, shown.c_str());
}

double text_width(cairo_t* cr, const std::string& s, double size, bool bold = false) {
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, drawable(s).c_str(), &e);
    return e.x_advance;
}

void right_text(cairo_t* cr, double x, double y, const std::string& s, double size, unsigned rgb = 0x000000) {
    text(cr, x - text_width(cr, s, size), y, s, size, false, rgb);
}

// Grey box, hatched unless plain: no data here.  (Day plots use plain
// boxes: 48 lines of hatching would make each picture slow to compress.)
void gap_box(cairo_t* cr, double x, double y, double w, double h, bool plain = false) {
    colour(cr, COLOUR_GAP);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    if (plain) return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1.0);
    for (double k = x - h; k < x + w; k += 8) {
        cairo_move_to(cr, k, y + h);
        cairo_line_to(cr, k + h, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Runs of uncovered columns [first, last) of a reducer.
template <class F>
void for_gaps(const std::vector<bool>& covered, size_t from, size_t to, F&& f) {
    size_t c = from;
    while (c < to) {
        if (covered[c]) {
            ++c;
            continue;
        }
        const size_t start = c;
        while (c < to && !covered[c]) ++c;
        f(start, c);
    }
}

// Draws columns [from, to) of a reducer at x0: y(v) maps a value to a pixel
// row.  Each column is a vertical stroke from its minimum to its maximum;
// consecutive samples in different columns are joined by a line.
template <class Y>
void draw_columns(cairo_t* cr, const ColumnReducer& red, size_t from, size_t to, double x0, Y&& y,
                  unsigned rgb, double clip_lo, double clip_hi, bool mark_clips) {
    const auto& cols = red.columns();
    colour(cr, rgb);
    cairo_set_line_width(cr, 1.0);
    long prev = -1;
    for (size_t c = from; c < to; ++c) {
        const ColumnRange& col = cols[c];
        if (col.count == 0) continue;
        const double x = x0 + double(c - from) + 0.5;
        if (col.joined && prev >= 0) {
            cairo_move_to(cr, x0 + double(size_t(prev) - from) + 0.5, y(cols[size_t(prev)].last));
            cairo_line_to(cr, x, y(col.first));
        }
        // Pixel rows from y(hi) to y(lo), both included.
        cairo_move_to(cr, x, y(col.hi));
        cairo_line_to(cr, x, y(col.lo) + 1.0);
        prev = long(c);
    }
    cairo_stroke(cr);
    if (!mark_clips) return;
    colour(cr, COLOUR_CLIP);
    for (size_t c = from; c < to; ++c) {
        const ColumnRange& col = cols[c];
        if (col.count == 0 || (col.hi < clip_hi && col.lo > clip_lo)) continue;
        const double x = x0 + double(c - from) + 0.5;
        const double v = col.hi >= clip_hi ? clip_hi : clip_lo;
        cairo_move_to(cr, x, y(v) - 2.5);
        cairo_line_to(cr, x, y(v) + 2.5);
    }
    cairo_stroke(cr);
}

// A tick step of 1-2-5 style in seconds giving at most about ten ticks.
double tick_step(double span) {
    static const double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05,  0.1,   0.2,   0.5,
                                   1,     2,     5,     10,   15,   30,    60,    120,   300,
                                   600,   900,   1800,  3600, 7200, 10800, 21600, 43200, 86400};
    for (double s : steps)
        if (span / s <= 10) return s;
    return std::ceil(span / 10 / 86400) * 86400;
}

// The calendar fields of the whole second `whole` (seconds since 1970);
// false for a time outside the calendar shown (beyond the range of time_t
// too, or not a number).
bool calendar(double whole, std::tm& tm) {
    if (!in_calendar(whole)) return false;
    const auto secs = static_cast<std::time_t>(whole);
    return gmtime_r(&secs, &tm) != nullptr;
}

std::string clock_text(double t, double step) {
    const double whole = std::floor(t);
    std::tm tm{};
    if (!calendar(whole, tm)) return OUT_OF_RANGE;
    char buf[32];
    if (step < 1.0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%06.3f", tm.tm_hour, tm.tm_min, tm.tm_sec + (t - whole));
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

void time_axis(cairo_t* cr, double x0, double y, double t0, double seconds_per_pixel, int columns) {
    const double span = seconds_per_pixel * columns;
    const double step = tick_step(span);
    const bool dates = spans_days(t0, t0 + span);
    colour(cr, 0x000000);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, x0, y + 0.5);
    cairo_line_to(cr, x0 + columns, y + 0.5);
    cairo_stroke(cr);
    for (double t = std::ceil(t0 / step) * step; t <= t0 + span; t += step) {
        const double x = std::floor(x0 + (t - t0) / seconds_per_pixel) + 0.5;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y + 6);
        cairo_stroke(cr);
        // Labels near an end of the axis are moved in to stay whole.
        const double w = text_width(cr, "00:00:00.000", 11) / 2 + 2;
        const double lx = std::clamp(x, w, EventLayout::WIDTH - w);
        centred_text(cr, lx, y + 20, clock_text(t, step), 11);
        // The date under every tick where the picture reaches into more than
        // one day, so that 03:00 of two days cannot be taken for each other.
        if (dates) centred_text(cr, lx, y + 34, date_text(t), 11);
    }
    centred_text(cr, x0 + columns / 2.0, y + (dates ? 54 : 40), "time (UTC)", 12);
}

cairo_status_t to_sink(void* closure, const unsigned char* data, unsigned int length) {
    const auto& sink = *static_cast<const ByteSink*>(closure);
    return sink(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The PNG encoding of the surface, the same bytes Cairo writes to a file.
bool write_png(cairo_surface_t* surface, const ByteSink& png) {
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png_stream(surface, to_sink, const_cast<ByteSink*>(&png)) ==
           CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool in_calendar(double t) {
    static const double first = utc_seconds(0, 1, 0, 0, 0, 0), end = utc_seconds(10000, 1, 0, 0, 0, 0);
    return t >= first && t < end;
}

std::string utc_text(double t, bool with_date) {
    // To the millisecond first, so that 43.9999996 s reads 44.000, not 43.999.
    if (std::fabs(t) < 1e15) t = std::round(t * 1000.0) / 1000.0;
    const double whole = std::floor(t);
    std::tm tm{};
    if (!calendar(whole, tm)) return OUT_OF_RANGE;
    char buf[64];
    const int ms = std::min(999, int(std::lround((t - whole) * 1000.0)));
    if (with_date)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d (%03d) %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_yday + 1, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

std::string date_text(double t) {
    const std::string s = utc_text(t);
    return s == OUT_OF_RANGE ? s : s.substr(0, 10);
}

std::string duration_text(double seconds) {
    // Whole hours and minutes as doubles: ten thousand years hold more
    // minutes than an int.
    char buf[64];
    const double minutes = std::floor(seconds / 60);
    if (seconds >= 3600)
        std::snprintf(buf, sizeof buf, "%.0fh %02.0fm %06.3fs", std::floor(seconds / 3600),
                      std::fmod(minutes, 60.0), seconds - 60.0 * minutes);
    else if (seconds >= 60)
        std::snprintf(buf, sizeof buf, "%.0fm %06.3fs", minutes, seconds - 60.0 * minutes);
    else
        std::snprintf(buf, sizeof buf, "%.3fs", seconds);
    return buf;
}

bool spans_days(double t0, double t1) {
    if (!(t1 > t0)) return false;
    return std::floor(t0 / 86400.0) != std::floor(std::nextafter(t1, t0) / 86400.0);
}

std::string moment_text(double t, bool with_date) {
    std::string s = utc_text(t);  // 2026-12-17 (351) 12:00:30.000
    if (s == OUT_OF_RANGE) return s;
    std::string clock = s.substr(17);
    if (clock.size() == 12 && clock.substr(8) == ".000") clock.resize(8);
    return with_date ? s.substr(0, 10) + " " + clock : clock;
}

std::string counts_text(double v) {
    char buf[64];
    if (std::fabs(v) < 1e15 && v == std::floor(v))
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

double nice_counts(double wanted) {
    if (!(wanted > 1.0)) return 1.0;
    if (!std::isfinite(wanted)) return 1e30;
    double p = std::pow(10.0, std::floor(std::log10(wanted)));
    for (;;) {
        for (double m : {1.0, 2.0, 5.0})
            if (m * p >= wanted * (1 - 1e-12)) return m * p;
        p *= 10.0;
    }
}

namespace {

// The amplitude scale of one trace: a line along its left side with the
// largest and smallest value (and 0 between them) marked in counts.
template <class Y>
void amplitude_scale(cairo_t* c, double lo, double hi, bool flat, Y&& y) {
    using L = EventLayout;
    colour(c, 0x000000);
    cairo_set_line_width(c, 1.0);
    const double x = L::LEFT - 0.5;
    cairo_move_to(c, x, y(hi));
    cairo_line_to(c, x, y(lo) + 1.0);
    cairo_stroke(c);
    std::vector<double> ticks{hi};
    if (!flat) {
        ticks.push_back(lo);
        if (lo < 0.0 && hi > 0.0 && y(0.0) - y(hi) >= 14 && y(lo) - y(0.0) >= 14) ticks.push_back(0.0);
    }
    for (double v : ticks) {
        const double ty = y(v) + 0.5;
        cairo_move_to(c, x - 5, ty);
        cairo_line_to(c, x, ty);
        cairo_stroke(c);
        right_text(c, x - 7, ty + 4, counts_text(v), 10);
    }
}

// text cut at blanks into lines no wider than width (a word wider than
// that stands alone and is clipped).
std::vector<std::string> wrapped(cairo_t* c, const std::string& s, double size, double width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find(' ', at);
        if (end == std::string::npos) end = s.size();
        const std::string word = s.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && text_width(c, longer, size, true) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The label of a gap of the columns [a, b) of an event picture, inside the
// gap on a white ground; shortened, or left out, where the gap is narrow.
void gap_label(cairo_t* c, const PlotTrace& tr, size_t a, size_t b, size_t columns, double t0, double spc,
               double top, bool dates) {
    using L = EventLayout;
    std::string label;
    if (a == 0 && b == columns)
        label = "no data";
    else if (a == 0)
        label = "no data before " + moment_text(tr.data_start, dates);
    else if (b == columns)
        label = "no data after " + moment_text(tr.data_end, dates);
    else
        label = "no data " + moment_text(t0 + double(a) * spc, dates) + " to " +
                moment_text(t0 + double(b) * spc, dates);
    const double room = double(b - a) - 8;
    double w = text_width(c, label, 11);
    if (w > room) {
        label = "no data";
        w = text_width(c, label, 11);
        if (w > room) return;
    }
    const double cx = L::column_x(a) + double(b - a) / 2.0, cy = top + L::BAND / 2.0;
    colour(c, 0xffffff);
    cairo_rectangle(c, std::floor(cx - w / 2 - 3), cy - 10, std::ceil(w + 6), 16);
    cairo_fill(c);
    text(c, cx - w / 2, cy + 2, label, 11);
}

// A dashed line at a marked time across the traces, its label above them.
void event_mark(cairo_t* c, const EventMark& m, double t0, double spc, size_t traces) {
    using L = EventLayout;
    const double col = (m.t - t0) / spc;
    if (!(col >= 0.0) || col > double(L::COLUMNS)) return;
    const double x = std::floor(L::LEFT + col) + 0.5;
    colour(c, m.rgb);
    cairo_set_line_width(c, 1.0);
    const double dash[] = {4.0, 3.0};
    cairo_set_dash(c, dash, 2, 0.0);
    cairo_move_to(c, x, L::TOP - 4);
    cairo_line_to(c, x, L::band_top(traces));
    cairo_stroke(c);
    cairo_set_dash(c, nullptr, 0, 0.0);
    const double w = text_width(c, m.label, 11, true);
    const double tx = x + 3 + w <= L::WIDTH - 2 ? x + 3 : x - 3 - w;
    text(c, tx, L::TOP - 8, m.label, 11, true, m.rgb);
}

}  // namespace

// Threads: every picture has its own surface and context.  What they share
// is Cairo's font machinery behind the toy text API: the toy font faces,
// the scaled fonts and their glyph caches, fontconfig's configuration and
// the FreeType faces.  Cairo guards each of these with its own mutexes and
// locks a FreeType face around every use, and fontconfig is thread-safe
// since 2.10; what FreeType itself asks to be serialised, the opening of a
// face in a shared library, happens here once on the calling thread, so
// that the workers only ever find the faces made.  Glyphs are rendered the
// same whichever thread renders them first, so the pictures do not change.
void warm_up_fonts() {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    Context cr(cairo_create(surface.get()));
    for (bool bold : {false, true}) text_width(cr.get(), "0", 12.0, bold);
}

bool draw_event(const ByteSink& png, const std::string& title, double t0, double seconds_per_column,
                const std::vector<PlotTrace>& traces, const std::vector<EventMark>& marks) {
    using L = EventLayout;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, L::WIDTH, L::height(traces.size())));
    Context cr(cairo_create(surface.get()));
    cairo_t* c = cr.get();
    colour(c, 0xffffff);
    cairo_paint(c);
    text(c, 12, 28, title, 16, true);
    const bool dates = spans_days(t0, t0 + seconds_per_column * L::COLUMNS);
    for (size_t i = 0; i < traces.size(); ++i) {
        const PlotTrace& tr = traces[i];
        const double top = L::band_top(i);
        colour(c, tr.flat ? COLOUR_FLAT_BAND : tr.clipped ? COLOUR_CLIP_BAND : COLOUR_BAND);
        cairo_rectangle(c, L::LEFT, top + 1, L::COLUMNS, L::BAND - 2);
        cairo_fill(c);
        const auto& covered = tr.columns->covered();
        for_gaps(covered, 0, covered.size(), [&](size_t a, size_t b) {
            cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
            gap_box(c, L::column_x(a), top + 1, double(b - a), L::BAND - 2);
            cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
            gap_label(c, tr, a, b, covered.size(), t0, seconds_per_column, top, dates);
        });
    }
    cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
    for (const auto& m : marks) event_mark(c, m, t0, seconds_per_column, traces.size());
    for (size_t i = 0; i < traces.size(); ++i) {
        const PlotTrace& tr = traces[i];
        const double top = L::band_top(i);
        const double lo = tr.lo, hi = tr.hi > tr.lo ? tr.hi : tr.lo + 1.0;
        const double mid = tr.hi > tr.lo ? 0.0 : 0.5;  // a flat trace sits in the middle
        const double span = L::BAND - 2.0 * L::PAD;
        auto y = [&](double v) {
            return std::floor(top + L::PAD + (1.0 - ((v - lo) / (hi - lo) + mid)) * span);
        };
        cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
        draw_columns(c, *tr.columns, 0, tr.columns->columns().size(), L::LEFT, y, COLOUR_TRACE, tr.lo, tr.hi,
                     tr.clipped);
        if (tr.columns->covered().end() !=
            std::find(tr.columns->covered().begin(), tr.columns->covered().end(), true))
            amplitude_scale(c, tr.lo, tr.hi, !(tr.hi > tr.lo), y);
        cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
        // Labels stay left of the amplitude scale's numbers.
        cairo_save(c);
        cairo_rectangle(c, 0, top, L::LEFT - L::SCALE_TEXT, L::BAND);
        cairo_clip(c);
        const double room = L::LEFT - L::SCALE_TEXT - 16;
        double ty = top + 20;
        for (size_t k = 0; k < tr.label.size(); ++k, ty += 16) text(c, 12, ty, tr.label[k], 12, k == 0);
        for (const auto& w : tr.warnings)
            for (const auto& line : wrapped(c, w, 11, room)) {
                text(c, 12, ty, line, 11, true, COLOUR_CLIP);
                ty += 14;
            }
        cairo_restore(c);
        colour(c, 0x909090);
        cairo_set_line_width(c, 1.0);
        cairo_move_to(c, 0, top + L::BAND - 0.5);
        cairo_line_to(c, L::WIDTH, top + L::BAND - 0.5);
        cairo_stroke(c);
    }
    time_axis(c, L::LEFT, L::band_top(traces.size()) + 4, t0, seconds_per_column, L::COLUMNS);
    return write_png(surface.get(), png);
}

bool draw_day(const ByteSink& png, const std::string& title, const ColumnReducer& columns, double centre,
              double counts_per_line) {
    using L = DayLayout;
    static const unsigned line_colours[] = {0x000000, 0xc00000, 0x0000c0, 0x007000};
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, L::WIDTH, L::HEIGHT));
    Context cr(cairo_create(surface.get()));
    cairo_t* c = cr.get();
    colour(c, 0xffffff);
    cairo_paint(c);
    text(c, 12, 28, title, 16, true);
    const double cpl = counts_per_line > 0.0 ? counts_per_line : 1.0;
    const double cpp = cpl / L::LINE;
    text(c, 12, 50, "30 minutes per line, times in UTC; " + counts_text(cpl) + " counts between two lines",
         12);
    // Scale bar: the height of one line spacing.
    const double bar_x = L::LEFT + L::COLUMNS - 0.5, bar_top = L::TOP - 8 - L::LINE;
    colour(c, 0x000000);
    cairo_set_line_width(c, 1.0);
    cairo_move_to(c, bar_x - 4, bar_top + 0.5);
    cairo_line_to(c, bar_x + 4, bar_top + 0.5);
    cairo_move_to(c, bar_x, bar_top);
    cairo_line_to(c, bar_x, bar_top + L::LINE);
    cairo_move_to(c, bar_x - 4, bar_top + L::LINE - 0.5);
    cairo_line_to(c, bar_x + 4, bar_top + L::LINE - 0.5);
    cairo_stroke(c);
    right_text(c, bar_x - 8, bar_top + L::LINE / 2.0 + 4, counts_text(cpl) + " counts", 11);
    text(c, 40, L::TOP - 6, "UTC", 11, true);
    const auto& covered = columns.covered();
    for (int line = 0; line < L::LINES; ++line) {
        const double mid = L::TOP + line * L::LINE + L::LINE / 2.0;
        const size_t from = size_t(line) * L::COLUMNS, to = from + L::COLUMNS;
        for_gaps(covered, from, to, [&](size_t a, size_t b) {
            gap_box(c, L::LEFT + double(a - from), mid - L::LINE * 0.3, double(b - a), L::LINE * 0.6, true);
        });
        char hhmm[16];
        std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", line / 2, (line % 2) * 30);
        text(c, 40, mid + 4, hhmm, 11);
        auto y = [&](double v) {
            const double off = std::clamp((v - centre) / cpp, -1.0 * L::LINE, 1.0 * L::LINE);
            return std::floor(mid - off);
        };
        // Each line stays in its own band.
        cairo_save(c);
        cairo_rectangle(c, L::LEFT, mid - L::LINE / 2.0, L::COLUMNS, L::LINE);
        cairo_clip(c);
        cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
        draw_columns(c, columns, from, to, L::LEFT, y, line_colours[line % 4], 0, 0, false);
        cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
        cairo_restore(c);
    }
    const double axis = L::TOP + L::LINES * L::LINE + 4;
    colour(c, 0x000000);
    for (int m = 0; m <= 30; m += 5) {
        const double x = L::LEFT + m * (L::COLUMNS / 30.0);
        cairo_move_to(c, x + 0.5, axis);
        cairo_line_to(c, x + 0.5, axis + 6);
        cairo_stroke(c);
        char label[16];
        std::snprintf(label, sizeof label, "+%d min", m);
        centred_text(c, x, axis + 20, label, 11);
    }
    centred_text(c, L::LEFT + L::COLUMNS / 2.0, axis + 38,
                 "minutes after the time at the left of the line (UTC)", 11);
    return write_png(surface.get(), png);
}

}  // namespace look
