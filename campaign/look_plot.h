// Pictures of the quick look, drawn with Cairo into PNG files: the channels
// of one event stacked on one UTC time axis, and the day plot (helicorder)
// of one channel.  Geometry is fixed and public, so that the pixel column of
// a time can be found again in the picture.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quicklook_folder.h"
#include "trace_reduce.h"

namespace look {

// One trace of an event picture: its columns over the event's time span and
// what its label says.
struct PlotTrace {
    std::vector<std::string>
        label;  // lines beside the trace (NET.STA.LOC.CHA, or station and component, first)
    std::vector<std::string> warnings;  // drawn in red below the label
    const ColumnReducer* columns = nullptr;
    double lo = 0.0, hi = 0.0;  // value range of the trace
    // The trace's first sample and the end of its last one (seconds since
    // 1970): a gap at either end of the picture is labelled with these.
    double data_start = 0.0, data_end = 0.0;
    bool flat = false, clipped = false;
};

// A time marked across every trace of an event picture (the trigger, the
// event's end), with its label above the traces.
struct EventMark {
    double t = 0.0;
    std::string label;
    unsigned rgb = 0;
};

struct EventLayout {
    static constexpr int LEFT = 310;        // label area and amplitude scale
    static constexpr int SCALE_TEXT = 100;  // right part of the label area: the amplitude scale's numbers
    static constexpr int COLUMNS = 1000;    // one reduced column per pixel
    static constexpr int RIGHT = 20;
    static constexpr int TOP = 64;     // title, then the labels of the marks
    static constexpr int BAND = 110;   // height of one trace
    static constexpr int PAD = 8;      // free pixels above and below a trace
    static constexpr int BOTTOM = 70;  // time axis, dates, "UTC"
    static constexpr int WIDTH = LEFT + COLUMNS + RIGHT;
    static int height(size_t traces) { return TOP + int(traces) * BAND + BOTTOM; }
    static int column_x(size_t column) { return LEFT + int(column); }
    static int band_top(size_t trace) { return TOP + int(trace) * BAND; }
};

// Colours shared with the tests that read the pictures back (0xRRGGBB).
constexpr unsigned COLOUR_TRACE = 0x1f3a93;
constexpr unsigned COLOUR_CLIP = 0xd00000;
constexpr unsigned COLOUR_GAP = 0xc8c8c8;
constexpr unsigned COLOUR_FLAT_BAND = 0xfff0b0;
constexpr unsigned COLOUR_CLIP_BAND = 0xffd8d8;
constexpr unsigned COLOUR_BAND = 0xf7f7f7;
constexpr unsigned COLOUR_TRIGGER = 0xe07000;
constexpr unsigned COLOUR_END = 0x008000;

// Loads the fonts of the pictures once, before pictures are drawn on
// several threads at once (see look_plot.cpp).
void warm_up_fonts();

// Draws the traces of one event over [t0, t0 + COLUMNS * seconds per
// column) as a PNG into png, with a dashed line at each mark; false when
// the picture cannot be made or written.
bool draw_event(const ByteSink& png, const std::string& title, double t0, double seconds_per_column,
                const std::vector<PlotTrace>& traces, const std::vector<EventMark>& marks = {});

struct DayLayout {
    static constexpr int LEFT = 110;
    static constexpr int COLUMNS = 1000;
    static constexpr int RIGHT = 30;
    static constexpr int TOP = 80;
    static constexpr int LINE = 20;  // pixels between two lines
    static constexpr int BOTTOM = 50;
    static constexpr int LINES = 48;  // one line per 30 minutes
    static constexpr double LINE_SECONDS = 1800.0;
    static constexpr int WIDTH = LEFT + COLUMNS + RIGHT;
    static constexpr int HEIGHT = TOP + LINES * LINE + BOTTOM;
};

// Draws a day plot as a PNG into png: columns holds LINES * COLUMNS columns from the start of
// the UTC day on; centre is the value drawn on a line's middle and
// counts_per_line the vertical scale (the counts between two lines, the same
// on every line).  Each line is clipped to its own band.
bool draw_day(const ByteSink& png, const std::string& title, const ColumnReducer& columns, double centre,
              double counts_per_line);

// The counts between two lines of a day plot: the smallest 1, 2 or 5 times
// a power of ten that is at least wanted (1 for anything not above 1).
double nice_counts(double wanted);

// True when [t0, t1) reaches into more than one UTC day: times are then
// shown with their date.
bool spans_days(double t0, double t1);

// Times are shown as calendar dates from 0000-01-01 to 9999-12-31; any
// other time (or not a number) reads OUT_OF_RANGE wherever it is shown.
constexpr const char* OUT_OF_RANGE = "out of range";
bool in_calendar(double t);

// A moment for labels: "17:44:23", with ".250" when not a whole second, and
// the date in front ("2026-12-18 17:44:23") when with_date.
std::string moment_text(double t, bool with_date);

// The text of an amplitude in counts: whole numbers as they are, others with
// four significant digits.
std::string counts_text(double v);

// "2026-12-17 (351) 12:00:30.000" for seconds since 1970 (to the
// millisecond).
std::string utc_text(double t, bool with_date = true);
// Its date alone: "2026-12-17".
std::string date_text(double t);

// "1h 02m 03.500s", "2m 03.500s" or "3.500s".
std::string duration_text(double seconds);

}  // namespace look
