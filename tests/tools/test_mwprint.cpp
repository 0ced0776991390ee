// mwprint run as a process: the moment magnitude of "epi.dat" and
// "t1.promedio" as one console record.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "golden_case.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Starts mwprint in a temporary directory holding the two input files and judges it by exit
// status, standard output and standard error. Good input must give status 0 and a single 17-column
// record, checked against literal text and against the tail of plateaumw's console. Bad or absent
// input must give a nonzero status, a message naming the file at fault and an empty standard
// output, so input has to be fully read before anything is printed.
const std::string kProgram = "mwprint";
const std::string kEpicentre = "40.4123 -3.7038 10.0\n";

toolrun::Result run_with(const toolrun::TempDir& dir, const std::string& program,
                         const std::string& plateau) {
    dir.write("epi.dat", kEpicentre);
    dir.write("t1.promedio", plateau);
    return toolrun::run(program, dir);
}

TEST(MwPrint, PlateauOfTwoGolden) { toolrun::expect_golden(kProgram, "level2"); }

struct PrintCase {
    const char* plateau;
    const char* console;
};

// Names the case in test listings.
void PrintTo(const PrintCase& c, std::ostream* os) {
    // Cuts at the line feed so that a listing entry stays on one line: "0.0\n" is shown as "P =
    // 0.0".
    const std::string plateau = c.plateau;
    *os << "P = " << plateau.substr(0, plateau.find('\n'));
}

class MwPrintValues : public ::testing::TestWithParam<PrintCase> {};

TEST_P(MwPrintValues, PrintsMwAlone) {
    toolrun::TempDir dir;
    const toolrun::Result r = run_with(dir, kProgram, GetParam().plateau);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(toolrun::visible(r.out), toolrun::visible(GetParam().console));
}

INSTANTIATE_TEST_SUITE_P(Cases, MwPrintValues,
                         ::testing::Values(PrintCase{"0.0\n", "   1.23264313    \n"},
                                           PrintCase{"2.0\n", "   2.56597614    \n"},
                                           PrintCase{"30.0\n", "         Infinity\n"},
                                           PrintCase{"-50.0\n", "        -Infinity\n"}));

TEST(MwPrint, PrintsTheSameMwAsPlateauMw) {
    for (const char* plateau : {"0.0\n", "1.37\n", "-2.0\n", "3.14159\n", "7.5\n", "-0.333\n"}) {
        toolrun::TempDir mw_dir;
        toolrun::TempDir full_dir;
        const toolrun::Result mw = run_with(mw_dir, kProgram, plateau);
        const toolrun::Result full = run_with(full_dir, "plateaumw", plateau);
        ASSERT_EQ(mw.status, 0) << mw.err;
        ASSERT_EQ(full.status, 0) << full.err;
        // The last console record of plateaumw is " Mw = ", a blank and the
        // same 16-column real that mwprint prints after its one blank.
        const std::string marker = "\n Mw = ";
        // The marker's leading line feed ties the match to the start of a record. Everything after
        // the marker is compared, line feed included, so plateaumw may print nothing after its
        // magnitude.
        const std::size_t at = full.out.rfind(marker);
        ASSERT_NE(at, std::string::npos) << full.out;
        EXPECT_EQ(full.out.substr(at + marker.size()), mw.out) << plateau;
    }
}

TEST(MwPrint, EpicentreReadContinuesOnNextLineAndRestIsIgnored) {
    toolrun::TempDir dir;
    dir.write("epi.dat", "40.4123,\n-3.7038 10.0 extra words\nmore\n");
    // Of these three numbers just the 2.0 counts, hence the same result as for a plain "2.0" file.
    dir.write("t1.promedio", "2.0, 9.0\n8.0\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "   2.56597614    \n");
}

struct ErrorCase {
    const char* title;
    const char* epicentre;  // nullptr: no "epi.dat"
    const char* plateau;    // nullptr: no "t1.promedio"
    const char* named;      // the file the message must name
};

// Names the case in test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.title; }

class MwPrintErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MwPrintErrors, StopsWithMessageAndPrintsNothing) {
    const ErrorCase& c = GetParam();
    toolrun::TempDir dir;
    if (c.epicentre != nullptr) {
        dir.write("epi.dat", c.epicentre);
    }
    if (c.plateau != nullptr) {
        dir.write("t1.promedio", c.plateau);
    }
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// With both files absent the message must name "epi.dat", which fixes the order of reading. "2.0x"
// must be refused as a whole, not read as 2.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MwPrintErrors,
    ::testing::Values(ErrorCase{"MissingEpicentreIsReportedFirst", nullptr, nullptr, "epi.dat"},
                      ErrorCase{"MissingPlateau", "1.0 2.0 3.0\n", nullptr, "t1.promedio"},
                      ErrorCase{"EpicentreTooShort", "1.0\n2.0\n", "2.0\n", "epi.dat"},
                      ErrorCase{"PlateauEmpty", "1.0 2.0 3.0\n", "\n\n", "t1.promedio"},
                      ErrorCase{"PlateauNotANumber", "1.0 2.0 3.0\n", "2.0x\n", "t1.promedio"}),
    [](const ::testing::TestParamInfo<ErrorCase>& case_info) { return case_info.param.title; });

}  // namespace
