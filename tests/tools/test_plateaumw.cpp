// plateaumw run as a process: "epi.dat" and "t1.promedio" to four console
// records and "mw.dat".
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "golden_case.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Runs plateaumw in a temporary directory and checks both of its outputs: the console records and
// the three-column magnitude in "mw.dat". Tables of plateau levels cover the number formats at
// their limits, and further tests cover input layout and replacement of an old result. The failure
// tests fix the order of work: "mw.dat" is opened first, then "epi.dat" and "t1.promedio" are
// read, and output follows only when all of that succeeded.
const std::string kProgram = "plateaumw";
const std::string kEpicentre = "40.4123 -3.7038 10.0\n";

TEST(PlateauMw, PlateauOfTwoGolden) { toolrun::expect_golden(kProgram, "level2"); }

struct LevelCase {
    const char* title;
    const char* plateau;  // content of "t1.promedio"
    // An empty string means that the console is not compared, for cases that are about "mw.dat"
    // alone.
    std::string console;  // the four console records
    std::string mw_file;  // content of "mw.dat"
};

// Names the case in test listings.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.title; }

// Adds nothing to the base class; it exists to give the parameterised tests a suite name of their
// own.
class PlateauLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PlateauLevels, ConsoleAndMwFile) {
    const LevelCase& c = GetParam();
    toolrun::TempDir dir;
    dir.write("epi.dat", kEpicentre);
    dir.write("t1.promedio", c.plateau);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (!c.console.empty()) {
        EXPECT_EQ(toolrun::visible(r.out), toolrun::visible(c.console));
    }
    EXPECT_EQ(toolrun::visible(dir.read("mw.dat")), toolrun::visible(c.mw_file));
}

// The magnitude is about 1.233 + 2/3 of the level, written with one decimal in three columns.
// Level -3.0 gives -0.767, which fits as "-.8"; -4.0 gives -1.434 and 14.0 gives 10.566, which
// need four columns and become asterisks. "Inf" just fits, whereas minus infinity does not. At
// 30.0 the moment would be about 8.8E+47, beyond single precision. "0.2D+01" is 2.0 with a D
// exponent, so it gives the same 2.6 as a plain 2.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlateauLevels,
    ::testing::Values(LevelCase{"FlatLevelOfOne", "0.0\n",
                                " Nivel plano    0.00000000    \n"
                                " Nivel a la 10    1.00000000    \n"
                                " Mo =    8.78948083E+17\n"
                                " Mw =    1.23264313    \n",
                                "1.2\n"},
                      // No room for the 0 before the point in three columns.
                      LevelCase{"SmallNegativeMagnitude", "-2.0\n", "", "-.1\n"},
                      LevelCase{"NegativeMagnitudeThatFits", "-3.0\n", "", "-.8\n"},
                      LevelCase{"MagnitudeOfTenOrMoreTooWide", "14.0\n", "", "***\n"},
                      LevelCase{"MagnitudeOfMinusOneOrLessTooWide", "-4.0\n", "", "***\n"},
                      LevelCase{"OverflowToInfinity", "30.0\n",
                                " Nivel plano    30.0000000    \n"
                                " Nivel a la 10    1.00000002E+30\n"
                                " Mo =          Infinity\n"
                                " Mw =          Infinity\n",
                                "Inf\n"},
                      LevelCase{"UnderflowToZero", "-50.0\n",
                                " Nivel plano   -50.0000000    \n"
                                " Nivel a la 10    0.00000000    \n"
                                " Mo =    0.00000000    \n"
                                " Mw =         -Infinity\n",
                                "***\n"},
                      // Only the first number of the first record is used.
                      LevelCase{"RestOfFileIgnored", "2.0 7.0 junk\nnot a number\n", "", "2.6\n"},
                      LevelCase{"ExponentForm", "0.2D+01\n", "", "2.6\n"}),
    [](const ::testing::TestParamInfo<LevelCase>& case_info) { return case_info.param.title; });

TEST(PlateauMw, EpicentreReadContinuesOnNextLine) {
    toolrun::TempDir dir;
    // The third number stands on a second line; the read must go on to it and not report a short
    // record.
    dir.write("epi.dat", "40.4123 -3.7038\n10.0\n");
    dir.write("t1.promedio", "2.0\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("mw.dat"), "2.6\n");
}

TEST(PlateauMw, NewResultReplacesPreviousMwFile) {
    toolrun::TempDir dir;
    // The old text is longer than the four bytes of the new result, so a file overwritten without
    // being cut would keep a visible remainder.
    dir.write("mw.dat", "previous result, longer than the new one\n");
    dir.write("epi.dat", kEpicentre);
    dir.write("t1.promedio", "0.0\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("mw.dat"), "1.2\n");
}

TEST(PlateauMw, UncreatableMwFileStopsBeforeAnyOutput) {
    toolrun::TempDir dir;
    // A directory of that name makes the open fail whatever the user's rights are, which a
    // read-only file would not do for a privileged user. Both inputs are valid, so "mw.dat" is the
    // only possible cause of the error.
    fs::create_directory(dir.file("mw.dat"));
    dir.write("epi.dat", kEpicentre);
    dir.write("t1.promedio", "2.0\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("mw.dat"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

struct ErrorCase {
    const char* title;
    const char* epicentre;  // nullptr: no "epi.dat"
    const char* plateau;    // nullptr: no "t1.promedio"
    const char* named;      // the file the message must name
};

// Names the case in test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.title; }

class PlateauMwErrors : public ::testing::TestWithParam<ErrorCase> {};

// Keeps an absent file apart from an empty one: nullptr writes nothing, while "" creates a file
// without content, as the PlateauEmpty case needs.
void write_if(const toolrun::TempDir& dir, const char* name, const char* content) {
    if (content != nullptr) {
        dir.write(name, content);
    }
}

TEST_P(PlateauMwErrors, StopsWithMessageAndLeavesMwFile) {
    const ErrorCase& c = GetParam();
    // Each failure is run without and with an earlier result, since a failed run must neither
    // write a record nor destroy the old one.
    for (const bool existing : {false, true}) {
        toolrun::TempDir dir;
        if (existing) {
            dir.write("mw.dat", "5.5\n");
        }
        write_if(dir, "epi.dat", c.epicentre);
        write_if(dir, "t1.promedio", c.plateau);
        const toolrun::Result r = toolrun::run(kProgram, dir);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // "mw.dat" is opened before the inputs are read: a new one stays
        // empty, an existing one keeps its content.
        EXPECT_EQ(dir.read("mw.dat"), existing ? "5.5\n" : "");
    }
}

// When both inputs are absent "epi.dat" must be the one named, so it is read before "t1.promedio".
// The titles also serve as test names and therefore must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlateauMwErrors,
    ::testing::Values(ErrorCase{"MissingEpicentre", nullptr, "2.0\n", "epi.dat"},
                      ErrorCase{"MissingEpicentreIsReportedFirst", nullptr, nullptr, "epi.dat"},
                      ErrorCase{"MissingPlateau", "1.0 2.0 3.0\n", nullptr, "t1.promedio"},
                      ErrorCase{"EpicentreTooShort", "1.0 2.0\n", "2.0\n", "epi.dat"},
                      ErrorCase{"EpicentreNotANumber", "1.0 north 3.0\n", "2.0\n", "epi.dat"},
                      ErrorCase{"PlateauEmpty", "1.0 2.0 3.0\n", "", "t1.promedio"},
                      ErrorCase{"PlateauNotANumber", "1.0 2.0 3.0\n", "level\n", "t1.promedio"}),
    [](const ::testing::TestParamInfo<ErrorCase>& case_info) { return case_info.param.title; });

}  // namespace
