// stationcards run as a process: station list "tempo2.dat" to station cards
// "estaciones_2.txt".
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <iterator>
#include <cstdlib>
#include <cstdio>
#include <cstdint>
#include <ostream>
#include <string>

#include "golden_case.h"
#include "printf_edits.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Runs stationcards on small station lists and checks the card file it leaves, together with the
// exit status and, in places, console output and error text. Expected cards mostly come from
// card(), which joins columns already brought to width, so padding and asterisks are spelled out
// at the call. A list gives name, k1, x1, k2, x2, k3, while a card prints the second pair before
// the first. Tests that run the program directly create their own temporary directory, so none
// relies on files left by another.
const std::string kProgram = "stationcards";
// Takes 11 columns with its blanks, which matter because whole lines are compared.
const std::string kComponents = "  IS  VNE  ";
const std::string kTail = "0.0     0.00  0.00  0.00  0.00 0  1.00--SHE";

// Runs the program on the input files of golden/stationcards/NAME and
// compares each file of its expected/ folder whole with the file the run
// left ("stdout" stands for the console).
// A card from its variable columns: name (4), k2 (2), x2 (8), k1 (3),
// x1 (8), k3 (4) as they must appear.
std::string card(const std::string& name, const std::string& k2, const std::string& x2, const std::string& k1,
                 const std::string& x1, const std::string& k3) {
    // Nothing is padded or checked here: a piece of the wrong width shifts all columns after it.
    // Correct pieces give 42 columns up to k3, and kTail adds 43.
    return name + kComponents + k2 + x2 + " " + k1 + x1 + " " + k3 + kTail + "\n";
}

// The text right-justified in w columns.
std::string right(const std::string& s, std::size_t w) { return std::string(w - s.size(), ' ') + s; }

TEST(StationCards, NetworkListGolden) {
    // Plain, quoted, short and long names; a station spread over two lines;
    // comma separators.
    toolrun::expect_golden(kProgram, "network");
}

// The card is written out literally instead of through card(), so a mistake in that helper or its
// constants shows up here. The pair 19 and 25.25 comes second in the list but first on the card.
TEST(StationCards, WorkedExampleCardLayout) {
    toolrun::TempDir dir;
    dir.write("tempo2.dat", "ABCD 99 12.5 19 25.25 2100\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    // A failed run ends the test here with its error text, before a missing or partial card file
    // can confuse the comparison.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected =
        "ABCD  IS  VNE  19 25.2500  99 12.5000 2100"
        "0.0     0.00  0.00  0.00  0.00 0  1.00--SHE\n";
    EXPECT_EQ(expected.size(), 86u);  // 85 columns and the line feed
    EXPECT_EQ(dir.read("estaciones_2.txt"), expected);
    EXPECT_EQ(r.out, "");
}

// The title becomes part of the test name, so it must be unique and made of letters and digits.
// The expected text is a std::string because card() builds it at run time.
struct CardCase {
    const char* title;
    const char* input;
    std::string expected;
};

// Names the case in test listings.
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.title; }

class StationCardFields : public ::testing::TestWithParam<CardCase> {};

TEST_P(StationCardFields, WritesTheCard) {
    const CardCase& c = GetParam();
    toolrun::TempDir dir;
    dir.write("tempo2.dat", c.input);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Both sides pass through visible() so that a stray carriage return appears in a failure
    // message as \x0d.
    EXPECT_EQ(toolrun::visible(dir.read("estaciones_2.txt")), toolrun::visible(c.expected));
}

// A minus sign uses a column: -10 needs three and turns the two-column k2 into asterisks, while
// -99 just fits the three-column k1. For the reals, -99.5000 fills all eight columns, but
// 1000.0000 needs nine. A negative value that rounds to zero keeps its sign, so -0.00004 prints as
// -0.0000. A group needs all five values after the name before it yields a card, and they may
// continue on the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationCardFields,
    ::testing::Values(CardCase{"IntegersTooWideBecomeAsterisks", "WIDE 1000 1.0 100 2.0 10000\n",
                               card("WIDE", "**", "  2.0000", "***", "  1.0000", "****")},
                      CardCase{"NegativeIntegersTooWide", "NEG -100 1.0 -10 2.0 -1000\n",
                               card("NEG ", "**", "  2.0000", "***", "  1.0000", "****")},
                      CardCase{"NegativeIntegersThatFit", "NEG -99 -1.5 -9 -99.5 -999\n",
                               card("NEG ", "-9", "-99.5000", "-99", " -1.5000", "-999")},
                      CardCase{"LargestIntegersThatFit", "MAX 999 999.9999 99 0.0 9999\n",
                               card("MAX ", "99", "  0.0000", "999", "999.9999", "9999")},
                      CardCase{"RealsTooWideBecomeAsterisks", "BIG 1 1000.0 2 -1000.0 3\n",
                               card("BIG ", " 2", "********", "  1", "********", "   3")},
                      CardCase{"RealsRoundToFourDecimals", "RND 1 0.00005 2 -0.00004 3\n",
                               // 0.00005 is stored as 4.99999987E-05, which rounds down.
                               card("RND ", " 2", " -0.0000", "  1", "  0.0000", "   3")},
                      CardCase{"ShortNamePaddedLongNameCut", "X 1 1.0 2 2.0 3\nABCDEFG 4 4.0 5 5.0 6\n",
                               card("X   ", " 2", "  2.0000", "  1", "  1.0000", "   3") +
                                   card("ABCD", " 5", "  5.0000", "  4", "  4.0000", "   6")},
                      CardCase{"GroupSpreadOverLinesAndRestOfLineIgnored",
                               "SPLT 1 1.5\n2 2.5\n3 ignored words\nNEXT 4 4.5 5 5.5 6\n",
                               card("SPLT", " 2", "  2.5000", "  1", "  1.5000", "   3") +
                                   card("NEXT", " 5", "  5.5000", "  4", "  4.5000", "   6")},
                      CardCase{"IncompleteLastGroupWritesNoCard", "FULL 1 1.0 2 2.0 3\nHALF 4 4.0\n",
                               card("FULL", " 2", "  2.0000", "  1", "  1.0000", "   3")},
                      CardCase{"LastLineWithoutLineFeed", "LAST 1 1.0 2 2.0 3",
                               card("LAST", " 2", "  2.0000", "  1", "  1.0000", "   3")},
                      CardCase{"CrLfLines", "CRLF 1 1.0 2 2.0 3\r\nNEXT 4 4.0 5 5.0 6\r\n",
                               card("CRLF", " 2", "  2.0000", "  1", "  1.0000", "   3") +
                                   card("NEXT", " 5", "  5.0000", "  4", "  4.0000", "   6")}),
    [](const ::testing::TestParamInfo<CardCase>& case_info) { return case_info.param.title; });

// The list holds one station more than the limit; the run must still succeed and simply leave the
// last one out.
TEST(StationCards, ReadsAtMostOneHundredStations) {
    std::string input;
    std::string expected;
    for (int i = 1; i <= 101; ++i) {
        // The remainder keeps the number within the two columns of k2: station 100 gets 0 and
        // station 101 gets 1. It also keeps right() from subtracting a longer size from a smaller
        // width.
        const std::string k = std::to_string(i % 100);
        input += "S" + std::to_string(i) + " " + k + " 1.0 " + k + " 2.0 " + k + "\n";
        if (i <= 100) {
            std::string name = "S" + std::to_string(i);
            // Pads S1 to four columns; S100, the longest name that gets a card, already fills
            // them.
            name.resize(4, ' ');
            expected += card(name, right(k, 2), "  2.0000", right(k, 3), "  1.0000", right(k, 4));
        }
    }
    toolrun::TempDir dir;
    dir.write("tempo2.dat", input);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("estaciones_2.txt"), expected);
}

// Both runs share one directory on purpose. The first proves that the old card file is not emptied
// before there is a card to write.
TEST(StationCards, EmptyListKeepsExistingCardsAndNewRunReplacesThem) {
    toolrun::TempDir dir;
    const std::string previous = "previous cards\nline two of them\nline three\n";
    dir.write("estaciones_2.txt", previous);
    dir.write("tempo2.dat", "");
    toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("estaciones_2.txt"), previous);

    // A run that writes a card replaces the old content entirely, even a
    // longer one.
    dir.write("tempo2.dat", "AB 1 1.0 2 2.0 3\n");
    r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("estaciones_2.txt"), card("AB  ", " 2", "  2.0000", "  1", "  1.0000", "   3"));
}

// Unlike an empty list, a missing one must fail, and it must not create a card file.
TEST(StationCards, MissingListIsAnErrorNamingTheFile) {
    toolrun::TempDir dir;
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("tempo2.dat"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("estaciones_2.txt"));
}

// There is no expected text because all bad lines must leave the same result: the card of the good
// line before them.
struct BadCase {
    const char* title;
    const char* input;
};

// Names the case in test listings.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.title; }

class StationCardErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(StationCardErrors, StopsAndKeepsEarlierCards) {
    toolrun::TempDir dir;
    // The good station comes first, so one card is due before the bad value is reached.
    dir.write("tempo2.dat", std::string("GOOD 1 1.0 2 2.0 3\n") + GetParam().input);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("tempo2.dat"), std::string::npos) << r.err;
    // An exact comparison also rules out a partly written card for the bad station.
    EXPECT_EQ(dir.read("estaciones_2.txt"), card("GOOD", " 2", "  2.0000", "  1", "  1.0000", "   3"));
}

// Each line has all five values, so the failure comes from converting one of them and not from an
// incomplete group. Even 3.0 is refused as an integer, and 3000000000 exceeds the largest 32-bit
// value, 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationCardErrors,
    ::testing::Values(BadCase{"DecimalPointInFirstInteger", "BAD 1.5 1.0 2 2.0 3\n"},
                      BadCase{"DecimalPointInSecondInteger", "BAD 1 1.0 2.5 2.0 3\n"},
                      BadCase{"DecimalPointInLastInteger", "BAD 1 1.0 2 2.0 3.0\n"},
                      BadCase{"WordForReal", "BAD 1 abc 2 2.0 3\n"},
                      BadCase{"IntegerBeyondThirtyTwoBits", "BAD 1 1.0 2 2.0 3000000000\n"}),
    [](const ::testing::TestParamInfo<BadCase>& case_info) { return case_info.param.title; });

// Generated station lists: names plain, quoted, short or long; values
// separated by blanks, tabs or commas and groups sometimes split over two
// lines. The expected cards come from printf.
TEST(StationCards, GeneratedListsGiveTheirCards) {
    // The fixed seed makes a failing list come back when the same build runs again.
    std::mt19937 rng(3303u);
    const char* separators[] = {" ", "  ", "\t", ",", " , ", "\n"};
    // Each list has 100 stations, exactly the limit, so each station must get its card.
    for (int run = 0; run < 4; ++run) {
        std::string in, expected;
        for (int i = 0; i < 100; ++i) {
            std::string name;
            // One to seven letters or digits, so names fall on both sides of the four-column width
            // and contain no separator even when unquoted.
            for (unsigned k = 0, n = 1 + rng() % 7; k < n; ++k) name += "ABCXYZ0129"[rng() % 10];
            // The ranges overrun the columns at both ends: k1 runs from -150 to 1100, k2 from -15
            // to 120 and k3 from -1200 to 12000. The casts come before the subtraction because
            // unsigned arithmetic would wrap instead of going negative.
            const std::int32_t k1 = static_cast<std::int32_t>(rng() % 1251) - 150;
            const std::int32_t k2 = static_cast<std::int32_t>(rng() % 136) - 15;
            const std::int32_t k3 = static_cast<std::int32_t>(rng() % 13201) - 1200;
            char x1_text[32], x2_text[32];
            // Zero to six decimals are written, so some reals have no decimal point at all. Values
            // reach from -1200 to just under 1200, beyond what eight columns can show.
            std::snprintf(x1_text, sizeof x1_text, "%.*f", static_cast<int>(rng() % 7),
                          static_cast<double>(rng() % 2400000) / 1000.0 - 1200.0);
            std::snprintf(x2_text, sizeof x2_text, "%.*f", static_cast<int>(rng() % 7),
                          static_cast<double>(rng() % 2400000) / 1000.0 - 1200.0);
            // The expected value is read back from the text the program will see, since the double
            // behind it may have had more decimals than were written.
            const float x1 = std::strtof(x1_text, nullptr);
            const float x2 = std::strtof(x2_text, nullptr);
            const std::string items[] = {rng() % 4 == 0 ? "'" + name + "'" : name,
                                         std::to_string(k1),
                                         x1_text,
                                         std::to_string(k2),
                                         x2_text,
                                         std::to_string(k3)};
            // A line feed is among the separators, which is how a group gets split over two lines.
            for (std::size_t k = 0; k < 6; ++k) {
                if (k > 0) in += separators[rng() % std::size(separators)];
                in += items[k];
            }
            in += rng() % 3 == 0 ? " 99 rest of the line\n" : "\n";
            // Works on the name without its quotes: AB gains two blanks and ABCXYZ0 becomes ABCX.
            const std::string name4 = (name + "    ").substr(0, 4);
            expected += card(name4, printf_edits::integer(k2, 2), printf_edits::fixed(x2, 8, 4),
                             printf_edits::integer(k1, 3), printf_edits::fixed(x1, 8, 4),
                             printf_edits::integer(k3, 4));
        }
        // A new directory for each list keeps the cards of the previous round out of the
        // comparison.
        toolrun::TempDir dir;
        dir.write("tempo2.dat", in);
        const toolrun::Result r = toolrun::run(kProgram, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.read("estaciones_2.txt"), expected) << in;
    }
}

}  // namespace
