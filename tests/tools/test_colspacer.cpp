// colspacer run as a process: the 13-column table "varios.dat" copied to
// "salida_varios.dat" with a blank between neighbouring columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <ostream>
#include <string>

#include "golden_case.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = "colspacer";

TEST(ColSpacer, TableGolden) {
    // Full-width rows, blanks inside fields, tabs, data past column 69,
    // short and empty lines.
    toolrun::expect_golden(kProgram, "table");
}

TEST(ColSpacer, BlankColumnsAtTheStatedPositions) {
    // Every input column a letter: the output has the 12 inserted blanks at
    // columns 9, 15, 22, 26, 33, 38, 45, 53, 61, 65, 70 and 76 and the
    // letters in order everywhere else.
    std::string line;
    // The characters run from '!' (33) to 'e' (101), all different and none a blank, so a blank in
    // the output can only be an inserted one and a lost or swapped column shows.
    for (int i = 0; i < 69; ++i) {
        line += static_cast<char>('!' + i);
    }
    toolrun::TempDir dir;
    dir.write("varios.dat", line + "\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string out = dir.read("salida_varios.dat");
    // 69 input columns and 12 blanks make 81, and the line feed makes 82.
    ASSERT_EQ(out.size(), 82u);
    EXPECT_EQ(out.back(), '\n');
    const int blanks[] = {9, 15, 22, 26, 33, 38, 45, 53, 61, 65, 70, 76};
    std::string letters;
    // Columns count from 1 but the string from 0, hence column - 1. b is the next blank awaited; b
    // < 12 keeps blanks[b] inside the array once column 76 has been passed.
    for (int column = 1, b = 0; column <= 81; ++column) {
        if (b < 12 && column == blanks[b]) {
            EXPECT_EQ(out[column - 1], ' ') << "column " << column;
            ++b;
        } else {
            letters += out[column - 1];
        }
    }
    EXPECT_EQ(letters, line);
}

// One table and the whole output it must give. The title becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct LineCase {
    const char* title;
    std::string input;
    std::string expected;
};

// Names the case in test listings.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.title; }

class ColSpacerLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ColSpacerLines, CopiesColumns) {
    toolrun::TempDir dir;
    dir.write("varios.dat", GetParam().input);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(toolrun::visible(dir.read("salida_varios.dat")), toolrun::visible(GetParam().expected));
}

// Every output row is 81 columns. "ABCDEFGHIJ" is split after column 8 into "ABCDEFGH IJ", 11
// columns, and 70 blanks fill the rest. In the control byte case each tab counts as one column, so
// Z is column 9 and moves to 10, followed by 71 blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColSpacerLines,
    ::testing::Values(
        LineCase{"LastLineWithoutLineFeed", "ABCDEFGHIJ", "ABCDEFGH IJ" + std::string(70, ' ') + "\n"},
        LineCase{"CrLfLineEnd", "ABCDEFGHIJ\r\n", "ABCDEFGH IJ" + std::string(70, ' ') + "\n"},
        LineCase{"ControlAndHighBytesCopied", std::string("\x01\x7f\xe9\xff\t\t  Z\n"),
                 std::string("\x01\x7f\xe9\xff\t\t  ") + " Z" + std::string(71, ' ') + "\n"},
        LineCase{"LineOfBlanksStaysBlank", std::string(69, ' ') + "\n", std::string(81, ' ') + "\n"}),
    [](const ::testing::TestParamInfo<LineCase>& case_info) { return case_info.param.title; });

TEST(ColSpacer, CopiesAtMostTenThousandLines) {
    std::string input;
    std::string expected;
    for (int i = 1; i <= 10001; ++i) {
        const std::string n = std::to_string(i);
        // The number is padded to the 8 columns of the first field, which puts Z in column 9, just
        // past the first inserted blank. Numbers here have at most 5 digits, so the subtraction
        // cannot wrap.
        const std::string row = n + std::string(8 - n.size(), ' ');  // field 1
        input += row + "Z\n";
        // Row 10001 is in the input but not in the expected output: the run drops it and still
        // ends with status 0.
        if (i <= 10000) {
            expected += row + " Z" + std::string(71, ' ') + "\n";
        }
    }
    toolrun::TempDir dir;
    dir.write("varios.dat", input);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("salida_varios.dat"), expected);
}

TEST(ColSpacer, EmptyTableKeepsExistingOutput) {
    toolrun::TempDir dir;
    // The earlier output must be there before the run, to show that a table without lines succeeds
    // and leaves it untouched.
    dir.write("salida_varios.dat", "earlier output\n");
    dir.write("varios.dat", "");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("salida_varios.dat"), "earlier output\n");
}

TEST(ColSpacer, NewRunReplacesLongerOutput) {
    toolrun::TempDir dir;
    // The old file is 1001 bytes and the new row 82, so a tail left over from the old one would
    // fail the whole-file comparison.
    dir.write("salida_varios.dat", std::string(1000, 'x') + "\n");
    dir.write("varios.dat", "ONE\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("salida_varios.dat"), "ONE" + std::string(78, ' ') + "\n");
}

TEST(ColSpacer, MissingTableIsAnErrorAndCreatesNoOutput) {
    toolrun::TempDir dir;
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("varios.dat"), std::string::npos) << r.err;
    // An output file found here would mean it had been created although the table could not be
    // opened.
    EXPECT_FALSE(dir.exists("salida_varios.dat"));
}

// Generated tables: lines of every length around 69 columns, made of
// letters, digits, blanks, tabs and punctuation; each output line is the
// line padded or cut to 69 columns, cut into the 13 fields, joined with
// blanks.
TEST(ColSpacer, GeneratedLinesAreCutAndSpaced) {
    // The widths add up to 69. Running sums of 8, 13, 19 and so on place the inserted blanks at
    // output columns 9, 15 and 22, as in the letters test above.
    const std::size_t widths[] = {8, 5, 6, 3, 6, 4, 6, 7, 7, 3, 4, 5, 5};
    const std::string chars = "AbZ09 .,-+*/'\"\t";
    // The fixed seed gives the same table on every run, so a failure can be repeated.
    std::mt19937 rng(6969u);
    std::string in, expected;
    for (int i = 0; i < 2000; ++i) {
        std::string line;
        // n is drawn once per line, from 0 to 99, so lines fall on both sides of 69 columns and
        // some may be empty.
        for (unsigned k = 0, n = rng() % 100; k < n; ++k) line += chars[rng() % chars.size()];
        in += line + "\n";
        // Adding 69 blanks before cutting serves every length: 10 characters become 79 and then
        // 69, 90 become 159 and then 69.
        std::string padded = (line + std::string(69, ' ')).substr(0, 69);
        std::string row;
        // The order in the step matters: col moves on by the width of the field just copied, and
        // only then does f advance. The other way round would add the next field's width and read
        // past the array after the last one.
        for (std::size_t f = 0, col = 0; f < 13; col += widths[f], ++f) {
            if (f > 0) row += ' ';
            row += padded.substr(col, widths[f]);
        }
        expected += row + "\n";
    }
    toolrun::TempDir dir;
    dir.write("varios.dat", in);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(toolrun::visible(dir.read("salida_varios.dat")), toolrun::visible(expected));
}

}  // namespace
