// pk_look on folders of synthetic SAC files with known content: where a
// spike is drawn, how flat, clipped and gapped channels are marked, what the
// index page holds (checked with an HTML parser), damaged files, and the
// converter's own output of the demo recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "look_fixture.h"
#include "look_plot.h"
#include "pk_run.h"
#include "sac_synth.h"

namespace fs = std::filesystem;
using look::EventLayout;

namespace {

std::vector<float> wiggle(size_t n, float amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> s(n);
    for (auto& v : s) v = std::round(d(rng));
    return s;
}

sacsynth::Spec spec(const std::string& station, const std::string& component, float delta, int hour = 12) {
    sacsynth::Spec s;
    s.station = station;
    s.component = component;
    s.delta = delta;
    s.hour = hour;
    return s;
}

// run1/: one event of unit 9F12, 100 s at 10 sps:
//   HHZ noise of +-100 counts with a spike of 5000 at second 37,
//   HHN flat, HHE a sine clipped at +-2000, stream 1 channel 4 starting 20 s late;
//   and two damaged files.
// run 2/2026_351/: an event of a station with odd characters in its name,
//   two channels of four hours at 1 sps (day plots).
struct Campaign {
    pkrun::TempDir dir;
    fs::path root() const { return dir.path() / "out"; }

    Campaign() {
        const fs::path run1 = root() / "run1", run2 = root() / "run 2" / "2026_351";
        fs::create_directories(run1);
        fs::create_directories(run2);
        auto z = wiggle(1000, 100.0f, 1);
        z[370] = 5000.0f;
        auto s = spec("STA01", "9F12-HHZ", 0.1f);
        sacsynth::write(run1 / sacsynth::file_name(s, "STA01", 1, 1), s, z);
        s.component = "9F12-HHN";
        sacsynth::write(run1 / sacsynth::file_name(s, "STA01", 1, 2), s, std::vector<float>(1000, 17.0f));
        std::vector<float> e(1000);
        for (size_t k = 0; k < e.size(); ++k)
            e[k] = std::clamp(std::round(3000.0f * float(std::sin(double(k) * 0.05))), -2000.0f, 2000.0f);
        s.component = "9F12-HHE";
        sacsynth::write(run1 / sacsynth::file_name(s, "STA01", 1, 3), s, e);
        s.component = "9F12-1-4";
        sacsynth::write(run1 / sacsynth::file_name(s, "STA01", 1, 4, 20000), s, wiggle(800, 100.0f, 4));
        auto cut = s;
        cut.npts = 1000;
        sacsynth::write(run1 / "truncated.sac", cut, wiggle(500, 10.0f, 5));
        std::ofstream(run1 / "garbage.sac", std::ios::binary) << std::string(5000, '\x7f');

        auto b = spec("K<#&?", "3A07-HHZ", 1.0f, 13);
        sacsynth::write(run2 / sacsynth::file_name(b, "K<#&?", 1, 1), b, wiggle(4 * 3600, 50.0f, 6));
        b.component = "3A07-HHN";
        sacsynth::write(run2 / sacsynth::file_name(b, "K<#&?", 1, 2), b, wiggle(4 * 3600, 50.0f, 7));
    }
};

std::string find_cell(const std::vector<std::vector<std::string>>& rows, const std::string& file_part,
                      size_t cell) {
    for (const auto& r : rows)
        if (r.size() > cell && r[0].find(file_part) != std::string::npos) return r[cell];
    return "<no row for " + file_part + ">";
}

// pk_look run with standard error captured apart from standard output.
pkrun::Result look_run(const std::vector<std::string>& args, const fs::path& workdir) {
    pkrun::Options opt;
    opt.workdir = workdir;
    opt.capture_err = true;
    return pkrun::run(PK_LOOK_PATH, args, opt);
}

}  // namespace

class PkLook : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        c_ = new Campaign;
        run_ = pkrun::run(PK_LOOK_PATH, {c_->root().string()}, c_->dir.path());
    }
    static void TearDownTestSuite() { delete c_; }
    fs::path ql() const { return c_->root() / "quicklook"; }
    static Campaign* c_;
    static pkrun::Result run_;
};
Campaign* PkLook::c_ = nullptr;
pkrun::Result PkLook::run_;

TEST_F(PkLook, DamagedFilesAreSkippedAndTheRestDrawn) {
    EXPECT_EQ(run_.status, 1) << run_.out;  // some files left out
    EXPECT_NE(run_.out.find("2 events, 6 channels, 2 day plots, 2 files skipped"), std::string::npos)
        << run_.out;
    EXPECT_TRUE(fs::is_regular_file(ql() / "index.html"));
}

TEST_F(PkLook, SpikeIsDrawnInItsColumn) {
    lookfix::Picture pic(ql() / "event_20261217_120000_9F12.png");
    ASSERT_TRUE(pic.ok());
    ASSERT_EQ(pic.width(), EventLayout::WIDTH);
    ASSERT_EQ(pic.height(), EventLayout::height(4));
    const int y0 = EventLayout::band_top(0), y1 = y0 + EventLayout::BAND;
    int best = y1, best_x = -1;
    for (size_t c = 0; c < EventLayout::COLUMNS; ++c) {
        const int t = pic.top(EventLayout::column_x(c), y0, y1, look::COLOUR_TRACE);
        if (t < best) best = t, best_x = int(c);
    }
    EXPECT_EQ(best_x, 370);  // second 37 of 100 over 1000 columns
    EXPECT_EQ(best, y0 + EventLayout::PAD);
}

TEST_F(PkLook, FlatClippedAndGapChannelsAreMarked) {
    lookfix::Picture pic(ql() / "event_20261217_120000_9F12.png");
    ASSERT_TRUE(pic.ok());
    auto background = [&](size_t trace) {
        // A spot high in the band, left of the gap and above every trace.
        return pic.rgb(EventLayout::column_x(600), EventLayout::band_top(trace) + 2);
    };
    EXPECT_EQ(background(0), look::COLOUR_BAND);
    EXPECT_EQ(background(1), look::COLOUR_FLAT_BAND);
    EXPECT_EQ(background(2), look::COLOUR_CLIP_BAND);
    EXPECT_EQ(background(3), look::COLOUR_BAND);
    auto coloured_columns = [&](size_t trace, size_t from, size_t to, unsigned colour) {
        int n = 0;
        const int y0 = EventLayout::band_top(trace), y1 = y0 + EventLayout::BAND;
        for (size_t c = from; c < to; ++c) n += pic.count(EventLayout::column_x(c), y0, y1, colour) > 0;
        return n;
    };
    // Red ticks where the clipped trace sits on its extremes, none elsewhere.
    EXPECT_GT(coloured_columns(2, 0, 1000, look::COLOUR_CLIP), 100);
    EXPECT_EQ(coloured_columns(0, 0, 1000, look::COLOUR_CLIP), 0);
    // The late channel: no trace in its first 20 s (200 columns), a gap box there.
    EXPECT_EQ(coloured_columns(3, 0, 200, look::COLOUR_TRACE), 0);
    EXPECT_EQ(coloured_columns(3, 0, 200, look::COLOUR_GAP), 200);
    EXPECT_EQ(coloured_columns(3, 200, 1000, look::COLOUR_TRACE), 800);
    EXPECT_EQ(coloured_columns(3, 200, 1000, look::COLOUR_GAP), 0);
    // The other channels have no gap.
    for (size_t t = 0; t < 3; ++t)
        EXPECT_EQ(coloured_columns(t, 0, 1000, look::COLOUR_GAP), 0) << "trace " << t;
}

TEST_F(PkLook, IndexRowsPicturesAndLinks) {
    const std::string python = lookfix::on_path("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed: the index page is not parsed";
    const auto idx = lookfix::check_index(python, ql() / "index.html");
    EXPECT_TRUE(idx.faults.empty()) << ::testing::PrintToString(idx.faults);
    const auto events = idx.table("events"), channels = idx.table("channels"), skipped = idx.table("skipped");
    ASSERT_EQ(events.size(), 3u);    // header and two events
    ASSERT_EQ(channels.size(), 7u);  // header and six channels
    ASSERT_EQ(skipped.size(), 3u);   // header and two files
    EXPECT_EQ(events[1][1], "STA01");
    EXPECT_EQ(events[1][2], "9F12");
    EXPECT_EQ(events[1][3], "4: HHZ, HHN, HHE, stream 1 channel 4");
    EXPECT_EQ(events[1][4], "1m 40.000s");
    EXPECT_EQ(events[2][1], "K<#&?");  // unescaped again by the parser
    EXPECT_EQ(events[2][5], "run 2");
    EXPECT_EQ(find_cell(channels, "STA01_1_1.sac", 4), "1000");    // NPTS
    EXPECT_EQ(find_cell(channels, "STA01_1_1.sac", 7), "5000.0");  // max
    EXPECT_EQ(find_cell(channels, "STA01_1_1", 10), "");           // no warning
    EXPECT_EQ(find_cell(channels, "STA01_1_2", 10), "flat (dead channel)");
    EXPECT_EQ(find_cell(channels, "STA01_1_2", 8), "17.0000");  // mean
    EXPECT_EQ(find_cell(channels, "STA01_1_3", 10), "clipped");
    EXPECT_EQ(find_cell(channels, "STA01_1_4", 10), "no data before 12:00:20");
    EXPECT_EQ(find_cell(channels, "K<#&?_1_1", 11), "event day 2026-12-17");
    EXPECT_NE(find_cell(skipped, "truncated.sac", 1).find("does not match the file size"), std::string::npos);
    // Links: six SAC files, six event links, two event pictures (link and
    // picture), two day plots in the channel rows and two in their table
    // (link and small picture).
    EXPECT_EQ(idx.refs, 6 + 6 + 4 + 2 + 4);
    const auto days = idx.table("days");
    ASSERT_EQ(days.size(), 3u);
    // Sorted by station and channel (the picture cell holds no text).
    EXPECT_EQ(days[1], (std::vector<std::string>{"K<#&?", "HHN", "3A07", "2026-12-17"}));
    EXPECT_EQ(days[2], (std::vector<std::string>{"K<#&?", "HHZ", "3A07", "2026-12-17"}));
    // The damaged files head the page.
    const auto flags = idx.table("flags");
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_EQ(flags[1][0], "file not read");
    EXPECT_EQ(flags[1][1].rfind("run1/garbage.sac: ", 0), 0u) << flags[1][1];
}

TEST_F(PkLook, DayPlotOfALongRecording) {
    lookfix::Picture pic(ql() / "day_K_____HHZ_20261217.png");
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic.height(), look::DayLayout::HEIGHT);
    using D = look::DayLayout;
    // Data from 13:00 to 17:00: lines 26 to 33 hold the trace, the others are gaps.
    auto line_has = [&](int line, unsigned colour) {
        int n = 0;
        const int y0 = D::TOP + line * D::LINE, y1 = y0 + D::LINE;
        for (int x = D::LEFT; x < D::LEFT + D::COLUMNS; x += 10) n += pic.count(x, y0, y1, colour) > 0;
        return n;
    };
    for (int line = 0; line < D::LINES; ++line) {
        const bool data = line >= 26 && line < 34;
        EXPECT_EQ(line_has(line, look::COLOUR_GAP) == 0, data) << "line " << line;
    }
}

// Damaged variants of a good file (header bytes overwritten, cut anywhere,
// samples that are not numbers) never crash pk_look.
TEST(PkLookDamage, RandomDamageNeverCrashes) {
    pkrun::TempDir dir;
    const auto s = spec("STA01", "9F12-HHZ", 0.01f);
    const fs::path good = dir.path() / "good.sac";
    sacsynth::write(good, s, wiggle(3000, 500.0f, 9));
    const std::string bytes = pkrun::read_file(good);
    std::mt19937 rng(1234);
    for (int k = 0; k < 80; ++k) {
        std::string b = bytes;
        const int kind = k % 4;
        if (kind == 0) {
            for (int j = 0; j < 6; ++j) b[rng() % 632] = char(rng());
        } else if (kind == 1) {
            b.resize(rng() % b.size());
        } else if (kind == 2) {
            for (int j = 0; j < 20; ++j) {
                const size_t at = 632 + 4 * (rng() % 3000);
                const char* nan = (j % 2) ? "\x7f\xc0\x00\x00" : "\xff\x80\x00\x00";
                b.replace(at, 4, nan, 4);
            }
        } else {
            for (int j = 0; j < 4; ++j) b[280 + rng() % 40] = char(rng());  // the time and NPTS words
        }
        const fs::path f = dir.path() / (std::to_string(k) + "d.sac");
        std::ofstream(f, std::ios::binary) << b;
    }
    const auto r = pkrun::run(PK_LOOK_PATH, {dir.path().string()}, dir.path());
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out;
    EXPECT_NE(r.out.find("pk_look:"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "quicklook" / "index.html"));
}

TEST(PkLookCommandLine, Errors) {
    pkrun::TempDir dir;
    EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {}, dir.path()).status, 2);
    EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {(dir.path() / "none").string()}, dir.path()).status, 2);
    EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {"-x", dir.path().string()}, dir.path()).status, 2);
    EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {dir.path().string(), dir.path().string()}, dir.path()).status, 2);
    // An empty folder is fine: an empty page.
    EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {"-o", (dir.path() / "q l").string(), dir.path().string()}, dir.path())
                  .status,
              0);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "q l" / "index.html"));
    // A quick-look folder that cannot be made.
    std::ofstream(dir.path() / "file");
    EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {"-o", (dir.path() / "file" / "q").string(), dir.path().string()},
                         dir.path())
                  .status,
              3);
}

// The converter's own output of the demo recording, with date subfolders.
TEST(PkLookDemo, ConverterOutputOfTheDemoRecording) {
    pkrun::TempDir dir;
    const fs::path demo = fs::path(TEST_SOURCE_DIR) / ".." / "demo";
    const auto conv = pkrun::run(PK_SAC_PATH, {"-VN", "-P1", (demo / "sample.pas").string(), "."}, dir.path(),
                                 {"PKU=" + (demo / "pku.ini").string()});
    ASSERT_EQ(conv.status, 0);
    const auto r = pkrun::run(PK_LOOK_PATH, {dir.path().string()}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("3 events, 8 channels, 0 day plots, 0 files skipped"), std::string::npos) << r.out;
    const std::string python = lookfix::on_path("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed: the index page is not parsed";
    const auto idx = lookfix::check_index(python, dir.path() / "quicklook" / "index.html");
    EXPECT_TRUE(idx.faults.empty()) << ::testing::PrintToString(idx.faults);
    const auto events = idx.table("events");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1][0], "2026-12-17 (351) 12:00:00.000");
    EXPECT_EQ(events[1][1], "STA01");
    EXPECT_EQ(events[1][3], "3: HHZ, HHN, HHE");
    EXPECT_EQ(events[2][1], "KW2");
    EXPECT_EQ(events[2][2], "3A07");
    for (const auto& row : idx.table("channels")) EXPECT_NE(row.at(10), "flat (dead channel)");
}

// Day plots only for the UTC days that hold samples, at most 31 per channel
// and a bounded number per run; a warning names what was left out.
TEST(PkLookDayPlots, OnlyDaysWithSamplesAndBounded) {
    pkrun::TempDir dir;
    const fs::path root = dir.path() / "out";
    fs::create_directories(root);
    // One sample every third day: 5 samples reach into 5 days of 13.
    auto sparse = spec("SPARS", "9F12-HHZ", 3 * 86400.0f);
    sacsynth::write(root / sacsynth::file_name(sparse, "SPARS", 1, 1), sparse, wiggle(5, 10.0f, 1));
    // One sample a day for 100 days: only the first 31 days are drawn.
    auto daily = spec("DAILY", "9F12-HHZ", 86400.0f);
    sacsynth::write(root / sacsynth::file_name(daily, "DAILY", 1, 1), daily, wiggle(100, 10.0f, 2));

    auto day_plots = [](const fs::path& ql) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(ql))
            if (e.path().filename().string().rfind("day_", 0) == 0)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto r = look_run({root.string()}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const auto names = day_plots(root / "quicklook");
    std::vector<std::string> sparse_days;
    for (const auto& n : names)
        if (n.rfind("day_SPARS_", 0) == 0) sparse_days.push_back(n);
    EXPECT_EQ(sparse_days,
              (std::vector<std::string>{"day_SPARS_HHZ_20261217.png", "day_SPARS_HHZ_20261220.png",
                                        "day_SPARS_HHZ_20261223.png", "day_SPARS_HHZ_20261226.png",
                                        "day_SPARS_HHZ_20261229.png"}));
    EXPECT_EQ(names.size(), 5u + 31u);
    EXPECT_NE(r.err.find("DAILY HHZ unit 9F12: day plots only for its first 31 days that hold samples "
                         "(to 2027-01-16); days from 2027-01-17 to 2027-03-26 left out"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("36 day plots"), std::string::npos) << r.out;

    // A bound for the run: the first channel (by station) takes it all, the
    // other is named as left out.
    const auto b =
        look_run({"--max-day-plots", "10", "-o", (dir.path() / "q2").string(), root.string()}, dir.path());
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(day_plots(dir.path() / "q2").size(), 10u);
    EXPECT_NE(b.err.find("10 day plots drawn, the most for one run: no day plots for SPARS HHZ unit 9F12"),
              std::string::npos)
        << b.err;
    for (const char* bad : {"-1", "x", "", "99999999999"})
        EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {"--max-day-plots", bad, root.string()}, dir.path()).status, 2)
            << bad;
}
