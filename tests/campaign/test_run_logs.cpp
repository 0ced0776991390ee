// Events without a trailer, found in the converter's log files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pk_run.h"
#include "run_logs.h"
#include "sac_input.h"

namespace {

// Wraps the text in a string stream, so the cases below need no files on disk.
std::vector<look::OpenEvent> open_events(const std::string& text) {
    std::istringstream in(text);
    return look::events_without_trailer_in(in);
}

// EH1 and ET1 agree in U:9F12 and E:0001, so that trailer closes that header. EH7 belongs to unit
// 3A07, event 7, and no trailer here matches it.
const char* EH7 = "EH 26:351:12:00:30.000    X:00 U:3A07 E:0007 D:1            F:00 G:00 L:1024 N:0001\r\n";
const char* EH1 = "EH 26:351:12:00:00.000    X:00 U:9F12 E:0001 D:1            F:00 G:00 L:1024 N:0001\r\n";
const char* ET1 = "ET 26:351:12:00:15.000    X:00 U:9F12 E:0001 D:1            F:00 G:00 L:1024 N:0012\r\n";

}  // namespace

TEST(RunLogs, HeadersWithoutTrailer) {
    const std::string long_line(100000, 'x');
    const struct {
        // In the fifth case no line end separates the long line from the second EH, so that header
        // does not count and just EH1 stays open.
        std::string log;
        size_t open;
    } cases[] = {
        {std::string(EH1) + ET1, 0},
        {std::string(EH1) + EH7 + ET1, 1},
        {std::string(EH7) + EH7 + "DT 26:351:12:00:31.000    X:00 U:3A07\r\n", 1},  // a continued header
        {std::string(EH1) + long_line + "\n" + ET1, 0},                             // long lines are skipped
        {std::string(EH1) + long_line + "EH 26:351:12:00:00.000 U:9F12 E:0002\n", 1},  // not a head line
        {"EH 26:351:12:00:00.000 U:9F12 E:0001", 1},                                   // no line end
        {"EH 26:400:12:00:00.000 U:9F12 E:0001\nEH garbage U:\nET 26:35", 0},          // damaged lines
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(open_events(c.log).size(), c.open) << c.log.substr(0, 200);
    const auto open = open_events(std::string(EH1) + EH7 + ET1);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].unit, "3A07");
    EXPECT_EQ(open[0].number, 7u);
    // The two-digit year 26 in the log is read as 2026, and 351 is the day of the year.
    EXPECT_DOUBLE_EQ(open[0].time, look::utc_seconds(2026, 351, 12, 0, 30, 0));
}

// The run's log and the unit's log name the same event: listed once.
TEST(RunLogs, EveryLogOfAFolderOnce) {
    pkrun::TempDir dir;
    // The temporary streams close at the end of their statements, so the contents are on disk
    // before the folder is scanned.
    std::ofstream(dir.path() / "sample.pkl") << EH1 << EH7 << ET1;
    std::ofstream(dir.path() / "ID3A07.pkl") << EH7;
    std::ofstream(dir.path() / "notes.txt") << EH1;
    const auto open = look::events_without_trailer(dir.path());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].unit, "3A07");
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(look::events_without_trailer(dir.path() / "missing").empty());
}
