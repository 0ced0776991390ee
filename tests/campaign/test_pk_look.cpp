// pk_look on folders of synthetic SAC files with known content: where a
// spike is drawn, how flat, clipped and gapped channels are marked, what the
// index page holds (checked with an HTML parser), damaged files, and the
// converter's own output of the demo recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "look_fixture.h"
#include "look_plot.h"
#include "pk_run.h"
#include "sac_synth.h"
#include "temp_dir.h"
#include "toolchest_version.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_EQ(find_cell(channels, "K<#&?_1_1", 11), "event 2026-12-17");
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

// The files of a folder read and drawn on several threads give every
// picture, the page and every message byte for byte as on one: several
// events, day plots with a channel cut short by the per-channel bound
// (a warning printed between pictures), and damaged files named once.
TEST(PkLookThreads, SameBytesAsOneThread) {
    Campaign c;
    const fs::path more = c.root() / "run3";
    fs::create_directories(more);
    for (int hour = 1; hour <= 6; ++hour) {
        auto s = spec("STA0" + std::to_string(hour % 3), "9F1" + std::to_string(hour) + "-HHZ", 0.01f, hour);
        sacsynth::write(more / sacsynth::file_name(s, s.station, 1, 1), s,
                        wiggle(3000 + size_t(hour) * 100, 50.0f * float(hour), unsigned(hour)));
    }
    auto daily = spec("DAILY", "9F12-HHZ", 86400.0f);
    sacsynth::write(more / sacsynth::file_name(daily, "DAILY", 1, 1), daily, wiggle(40, 10.0f, 9));

    std::map<std::string, pkrun::Result> runs;
    for (const char* jobs : {"1", "4"}) {
        const fs::path ql = c.dir.path() / ("q" + std::string(jobs));
        runs[jobs] = look_run({"-j", jobs, "-o", ql.string(), c.root().string()}, c.dir.path());
        EXPECT_EQ(runs[jobs].status, 1) << runs[jobs].out << runs[jobs].err;
    }
    const auto& one = runs["1"];
    EXPECT_EQ(one.err, runs["4"].err);
    for (const char* damaged : {"truncated.sac", "garbage.sac", "DAILY HHZ unit 9F12: day plots only"}) {
        const size_t at = one.err.find(damaged);
        EXPECT_NE(at, std::string::npos) << damaged << "\n" << one.err;
        EXPECT_EQ(one.err.find(damaged, at + 1), std::string::npos) << damaged << " named twice\n" << one.err;
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(c.dir.path() / "q1")) {
        const fs::path other = c.dir.path() / "q4" / e.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        EXPECT_EQ(pkrun::read_file(e.path()), pkrun::read_file(other)) << e.path().filename();
        ++files;
    }
    EXPECT_EQ(files, size_t(std::distance(fs::directory_iterator(c.dir.path() / "q4"), {})));
    EXPECT_GT(files, 40u);  // 8 event pictures, 2 + 31 day plots and the page at least
    for (const char* bad : {"0", "x", ""})
        EXPECT_EQ(pkrun::run(PK_LOOK_PATH, {"-j", bad, c.root().string()}, c.dir.path()).status, 2) << bad;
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

// A campaign that shows what a seismologist reads in the pictures and on
// the page: an event over midnight with its trigger, SEED identifiers, a
// late channel, a channel converted twice and no trailer in the log; and a
// day plot with a spike far larger than the noise.
struct ReadingCampaign {
    pkrun::TempDir dir;
    fs::path root() const { return dir.path() / "out"; }
    fs::path ql() const { return root() / "quicklook"; }
    pkrun::Result run;

    ReadingCampaign() {
        const fs::path ev = root() / "campaign_2026_station_01_with_a_rather_long_folder_name" / "2026_351";
        const fs::path day = root() / "day" / "2026_351";
        fs::create_directories(ev);
        fs::create_directories(day);
        auto z = spec("STA01", "HHZ", 0.1f, 23);
        z.minute = 59;
        z.network = "XX";
        z.location = "00";
        z.origin = 5.0f;  // trigger at 23:59:05
        const std::string zname = sacsynth::file_name(z, "STA01", 1, 1);
        sacsynth::write(ev / zname, z, wiggle(1200, 300.0f, 11));  // 23:59:00 to 00:01:00
        std::string again = zname;
        again.replace(again.find("_1_1.sac"), 8, "_1A1.sac");  // a rerun's name for the same channel
        sacsynth::write(ev / again, z, wiggle(1200, 300.0f, 12));
        auto n = z;
        n.component = "HHN";
        sacsynth::write(ev / sacsynth::file_name(n, "STA01", 1, 2, 30000), n, wiggle(900, 300.0f, 13));
        std::ofstream(ev.parent_path() / "ID9F12.pkl")
            << "EH 26:351:23:59:00.000    X:00 U:9F12 E:0003 D:1            F:00 G:00 L:1024 N:0001\r\n";

        auto s = spec("SPIKE", "9F12-HHZ", 1.0f, 13);
        auto samples = wiggle(4 * 3600, 50.0f, 14);
        samples[6000] = 100000.0f;  // 14:40:00
        sacsynth::write(day / sacsynth::file_name(s, "SPIKE", 1, 1), s, samples);
        run = pkrun::run(PK_LOOK_PATH, {root().string()}, dir.path());
    }
};

class PkLookReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { c_ = new ReadingCampaign; }
    static void TearDownTestSuite() { delete c_; }
    static ReadingCampaign* c_;
};
ReadingCampaign* PkLookReading::c_ = nullptr;

TEST_F(PkLookReading, EventPictureMarksScalesAndDates) {
    ASSERT_EQ(c_->run.status, 0) << c_->run.out;
    lookfix::Picture pic(c_->ql() / "event_20261217_235900_STA01.png");
    ASSERT_TRUE(pic.ok());
    ASSERT_EQ(pic.height(), EventLayout::height(3));
    const int y0 = EventLayout::band_top(0), y3 = EventLayout::band_top(3);
    // The trigger 5 s into 120 s, across every trace; the end at the right
    // edge of the traces.
    const int trigger_x = EventLayout::column_x(41);
    EXPECT_GT(pic.count(trigger_x, y0, y3, look::COLOUR_TRIGGER), 3 * EventLayout::BAND / 3);
    EXPECT_GT(pic.count(EventLayout::column_x(1000), y0, y3, look::COLOUR_END), 3 * EventLayout::BAND / 3);
    EXPECT_EQ(pic.count(EventLayout::column_x(500), y0, y3, look::COLOUR_TRIGGER), 0);
    // Amplitude scale: a tick left of each trace at its largest value.
    for (size_t t = 0; t < 3; ++t)
        EXPECT_EQ(pic.rgb(EventLayout::LEFT - 3, EventLayout::band_top(t) + EventLayout::PAD), 0u)
            << "trace " << t;
    // The late channel's gap holds its label on a white ground.
    int white = 0;
    for (size_t c = 0; c < 250; ++c)
        white +=
            pic.count(EventLayout::column_x(c), EventLayout::band_top(2), EventLayout::band_top(3), 0xffffff);
    EXPECT_GT(white, 500);
    // Over midnight, a second row of tick labels (the dates) under the axis.
    // Dark pixels in the rows of the dates, left and right of the axis
    // caption in the middle.
    auto ink_below_axis = [](const lookfix::Picture& p, size_t traces, int from, int to) {
        int n = 0;
        for (int x = EventLayout::LEFT; x < EventLayout::LEFT + EventLayout::COLUMNS; ++x) {
            if (std::abs(x - (EventLayout::LEFT + EventLayout::COLUMNS / 2)) < 60) continue;
            for (int y = EventLayout::band_top(traces) + from; y < EventLayout::band_top(traces) + to; ++y) {
                const unsigned v = p.rgb(x, y);
                n += ((v >> 16) & 0xff) < 0x80 && ((v >> 8) & 0xff) < 0x80 && (v & 0xff) < 0x80;
            }
        }
        return n;
    };
    EXPECT_GT(ink_below_axis(pic, 3, 28, 40), 50);
    lookfix::Picture same_day(c_->ql() / "event_20261217_130000_9F12.png");
    ASSERT_TRUE(same_day.ok());
    EXPECT_EQ(ink_below_axis(same_day, 1, 28, 40), 0);
}

TEST_F(PkLookReading, DayPlotLinesStayInTheirBands) {
    using D = look::DayLayout;
    lookfix::Picture pic(c_->ql() / "day_SPIKE_HHZ_20261217.png");
    ASSERT_TRUE(pic.ok());
    const unsigned red = 0xc00000;  // the colour of line 29 (14:30 to 15:00)
    auto red_in_line = [&](int line) {
        int n = 0;
        for (int x = D::LEFT; x < D::LEFT + D::COLUMNS; ++x)
            n += pic.count(x, D::TOP + line * D::LINE, D::TOP + (line + 1) * D::LINE, red);
        return n;
    };
    EXPECT_GT(red_in_line(29), 0);
    EXPECT_GT(pic.count(D::LEFT + 333, D::TOP + 29 * D::LINE, D::TOP + 30 * D::LINE, red),
              D::LINE / 2);  // the spike
    EXPECT_EQ(red_in_line(28), 0);
    EXPECT_EQ(red_in_line(30), 0);
}

TEST_F(PkLookReading, PageFlagsAndLabels) {
    const std::string python = lookfix::on_path("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed: the index page is not parsed";
    const auto idx = lookfix::check_index(python, c_->ql() / "index.html");
    EXPECT_TRUE(idx.faults.empty()) << ::testing::PrintToString(idx.faults);
    const auto flags = idx.table("flags"), events = idx.table("events"), channels = idx.table("channels");
    ASSERT_EQ(flags.size(), 3u) << ::testing::PrintToString(flags);
    EXPECT_EQ(flags[1],
              (std::vector<std::string>{"event without trailer", "2026-12-17 (351) 23:59:00.000 STA01"}));
    EXPECT_EQ(flags[2], (std::vector<std::string>{"channel converted more than once",
                                                  "2026-12-17 (351) 23:59:00.000 STA01: HHZ"}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2][6], "no trailer; converted more than once: HHZ");
    EXPECT_EQ(find_cell(channels, "STA01_1_2", 10), "no data before 2026-12-17 23:59:30");
    EXPECT_EQ(find_cell(channels, "STA01_1A1", 10).rfind("converted more than once: also ", 0), 0u);
}

// The page in a real browser at two window widths: nothing wider than the
// window, every table within its box, event pictures as wide as their
// table (up to their own width) and at least 900 pixels wide.
TEST_F(PkLookReading, PageFitsTheWindowInChromium) {
    const std::string chromium = lookfix::on_path("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the page's layout is not checked";
    // A copy of the page with a script that measures the layout and writes
    // what it found into the page, which --dump-dom prints.
    std::string page = pkrun::read_file(c_->ql() / "index.html");
    const auto body = page.rfind("</body>");
    ASSERT_NE(body, std::string::npos);
    page.insert(body, R"(<script>
const de = document.documentElement, out = [];
out.push('page ' + de.scrollWidth + ' ' + de.clientWidth);
document.querySelectorAll('.box').forEach(b => out.push('box ' + b.scrollWidth + ' ' + b.clientWidth));
document.querySelectorAll('img.full').forEach(i => {
  const r = i.getBoundingClientRect(), t = i.closest('table').getBoundingClientRect();
  out.push('picture ' + Math.round(r.width) + ' ' + Math.round(t.width) + ' ' + Math.round(de.clientWidth - r.right));
});
const p = document.createElement('pre'); p.id = 'layout'; p.textContent = out.join('\n'); document.body.appendChild(p);
</script>
)");
    const fs::path probe = c_->ql() / "layout_probe.html";
    std::ofstream(probe, std::ios::binary) << page;
    for (int width : {1280, 1920}) {
        pkrun::TempDir profile;
        const auto r = pkrun::run(
            chromium,
            {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile.path().string(), "--window-size=" + std::to_string(width) + ",900",
             "--dump-dom", "file://" + probe.string()},
            profile.path());
        const auto a = r.out.find("<pre id=\"layout\">"), b = r.out.find("</pre>", a);
        ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << "status " << r.status << "\n"
                                                                      << r.out;
        std::stringstream lines(r.out.substr(a + 17, b - a - 17));
        std::string kind;
        int pictures = 0, boxes = 0;
        while (lines >> kind) {
            long x = 0, y = 0, z = 0;
            if (kind == "picture") {
                lines >> x >> y >> z;
                ++pictures;
                // As wide as its table, up to the picture's own width.
                EXPECT_GE(x, 900) << width << " px: picture " << x << " px wide";
                EXPECT_GE(x, std::min<long>(y, EventLayout::WIDTH) - 4)
                    << width << " px: picture " << x << " px wide in a table of " << y;
                EXPECT_GE(z, 0) << width << " px: picture reaches past the window";
            } else {
                lines >> x >> y;
                boxes += kind == "box";
                // scrollWidth beyond clientWidth: something cut off or scrolled.
                if (kind == "page") {
                    EXPECT_LE(x, y) << width << " px: the page is wider than the window";
                } else if (kind == "box") {
                    EXPECT_LE(x, y) << width << " px: a table does not fit its box";
                }
            }
        }
        EXPECT_EQ(pictures, 2) << width;
        EXPECT_GE(boxes, 4) << width;
    }
    fs::remove(probe);
}

namespace {

// Standard output and error of pk_look run on a pseudo-terminal, as a user
// sees them.
std::string run_on_terminal(const std::vector<std::string>& args) {
    std::vector<std::string> all{PK_LOOK_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return "<forkpty failed>";
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the program has ended
        out.append(buf, size_t(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    return out;
}

}  // namespace

// A progress line on a terminal, cleared before each warning and before
// the summary; off a terminal only the warnings and the summary.
TEST(PkLookProgress, OnATerminalOnly) {
    pkrun::TempDir dir;
    auto s = spec("STA01", "9F12-HHZ", 1.0f);
    sacsynth::write(dir.path() / sacsynth::file_name(s, "STA01", 1, 1), s, wiggle(4 * 3600, 50.0f, 1));
    auto cut = s;
    cut.npts = 100;
    sacsynth::write(dir.path() / "truncated.sac", cut, wiggle(50, 10.0f, 2));

    const std::string tty = run_on_terminal({dir.path().string()});
    for (const char* shown :
         {"2 of 2 SAC headers read", "1 of 1 files read, 1 of 1 event pictures drawn", "1 day plots drawn"})
        EXPECT_NE(tty.find(shown), std::string::npos) << shown << "\n" << tty;
    // Each warning and the summary start a clean line.
    for (const char* line : {"pk_look: skipped truncated.sac", "pk_look: 1 events, 1 channels"}) {
        const auto at = tty.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << tty;
        EXPECT_TRUE(at == 0 || tty.compare(at - 4, 4, "\r\033[K") == 0 || tty[at - 1] == '\n') << line << "\n"
                                                                                               << tty;
    }

    const auto quiet = look_run({"-o", (dir.path() / "q2").string(), dir.path().string()}, dir.path());
    EXPECT_EQ(quiet.err.find('\r'), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find("drawn"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("pk_look: skipped truncated.sac"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.out.find("pk_look: 1 events, 1 channels"), std::string::npos) << quiet.out;
}

TEST(PkLookCommandLine, HelpAndVersion) {
    pkrun::TempDir dir;
    const auto help = look_run({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: pk_look", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--max-day-plots"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const auto version = look_run({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("pk_look ") + TOOLCHEST_VERSION + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "quicklook"));
}
