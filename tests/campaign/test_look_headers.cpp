// The whole quick look, made in this process, of SAC files whose headers
// hold extreme values that a reader still takes: a trigger (O) far outside
// the calendar, an event that spans ten thousand years, the smallest and a
// huge sample interval, samples at the ends of the float range.  Every
// picture and the page are written; under the sanitizers no conversion of
// such a value is undefined.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "look_fixture.h"
#include "look_plot.h"
#include "quicklook.h"
#include "sac_synth.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<float> ramp(size_t n) {
    std::vector<float> s(n);
    for (size_t k = 0; k < n; ++k) s[k] = float(k % 20);
    return s;
}

using Maker = std::function<void(const fs::path&)>;

// One file of an output folder: its samples and the DELTA and O of its
// header (O undefined unless given).
Maker one_file(float delta, const std::vector<float>& samples, float origin = -12345.0f) {
    return [=](const fs::path& root) {
        sacsynth::Spec s;
        s.delta = delta;
        s.origin = origin;
        sacsynth::write(root / sacsynth::file_name(s, "STA01", 1, 1), s, samples);
    };
}

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

TEST(LookHeaders, ExtremeValuesAreDrawnWithoutFault) {
    const float big = std::numeric_limits<float>::max();
    std::vector<float> extremes = ramp(4 * 3600);
    extremes[10] = big;
    extremes[11] = -big;
    extremes[12] = std::numeric_limits<float>::infinity();
    extremes[13] = std::numeric_limits<float>::quiet_NaN();
    extremes[5000] = -big;
    const struct {
        const char* what;
        Maker make;
        size_t events, day_plots;
        std::string page_holds;  // text the page must hold ("" for none)
    } cases[] = {
        // What fuzz_look found: O of 3.7e22 s, beyond the range of time_t.
        {"trigger 3.7e22 s after the reference", one_file(0.01f, ramp(500), 3.7e22f), 1, 0, ""},
        {"trigger at the most negative float", one_file(0.01f, ramp(500), -big), 1, 0, ""},
        // Two files of one event, their names giving first samples in the
        // years 0 and 9999: a duration of 87,649,440 hours and 10 s.
        {"event from the year 0 to the year 9999",
         [](const fs::path& root) {
             sacsynth::Spec s;
             s.delta = 1.0f;
             sacsynth::write(root / "0000001000000000_STA01_1_1.sac", s, ramp(10));
             sacsynth::write(root / "9999001000000000_STA01_1_2.sac", s, ramp(10));
         },
         1, 0, "87649440h 00m 10.000s"},
        {"smallest sample interval (a denormal float)",
         one_file(std::numeric_limits<float>::denorm_min(), ramp(3000)), 1, 0, ""},
        // One sample that lasts 7,900 years: one day plot, of its day.
        {"sample interval of 7,900 years", one_file(2.5e11f, ramp(1)), 1, 1, ""},
        {"samples at the ends of the float range, infinite and not a number", one_file(1.0f, extremes), 1, 1,
         "2 samples not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pkrun::TempDir dir;
        const fs::path root = dir.path() / "out";
        fs::create_directories(root);
        c.make(root);
        std::unique_ptr<std::FILE, FileClose> warn(std::tmpfile());
        ASSERT_TRUE(warn);
        const auto r = look::make_quicklook(root, root / "quicklook", warn.get());
        EXPECT_TRUE(r.written);
        EXPECT_EQ(r.events, c.events);
        EXPECT_EQ(r.day_plots, c.day_plots);
        EXPECT_EQ(r.skipped, 0u);
        const std::string page = pkrun::read_file(root / "quicklook" / "index.html");
        if (!c.page_holds.empty()) {
            EXPECT_NE(page.find(c.page_holds), std::string::npos);
        }
    }
    // Cairo's and fontconfig's font caches handed back, so that the leak
    // check sees only what the quick look itself keeps.
    cairo_debug_reset_static_data();
    FcFini();
}

// Header text that is not UTF-8 (a damaged station name, a surrogate, a
// character cut short) is drawn with "?" in its place; before, Cairo
// refused the text and left the rest of the picture blank.
TEST(LookHeaders, TextThatIsNotUtf8IsDrawnWithQuestionMarks) {
    for (const std::string station : {"ST\xff"
                                      "A",
                                      "S\xed\xa0\x80", "STA\xc3"}) {
        SCOPED_TRACE(::testing::PrintToString(station));
        pkrun::TempDir dir;
        const fs::path root = dir.path() / "out";
        fs::create_directories(root);
        sacsynth::Spec s;
        s.station = station;
        s.delta = 0.1f;
        sacsynth::write(root / sacsynth::file_name(s, "STA01", 1, 1), s, ramp(1000));
        std::unique_ptr<std::FILE, FileClose> warn(std::tmpfile());
        ASSERT_TRUE(look::make_quicklook(root, root / "quicklook", warn.get()).written);
        lookfix::Picture pic(root / "quicklook" / "event_20261217_120000_9F12.png");
        ASSERT_TRUE(pic.ok());
        using L = look::EventLayout;
        int trace = 0, title = 0;
        for (int x = L::LEFT; x < L::LEFT + L::COLUMNS; ++x)
            trace += pic.count(x, L::band_top(0), L::band_top(1), look::COLOUR_TRACE);
        for (int x = 0; x < L::WIDTH; ++x) title += pic.count(x, 0, 40, 0x000000);
        EXPECT_GT(trace, 1000);
        EXPECT_GT(title, 100);
    }
    cairo_debug_reset_static_data();
    FcFini();
}
