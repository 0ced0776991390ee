// solmean run as a process: "t1" -> console and "res.dat".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <random>
#include <cstdlib>
#include <cstdio>
#include <cstdint>
#include <cmath>
#include <array>
#include <string>

#include "golden_case.h"
#include "printf_edits.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Feeds solmean a "t1" file of groups of four reals and six integers and checks the echoed groups
// and the count on the console and the one summary record in "res.dat". That record holds mean and
// spread of each real column, then the integers of the first group. At most ten groups are used.
// The tests cover field widths, incomplete and empty input, and failures, where the state of
// "res.dat" shows when it is opened and written. The last test recomputes everything in single
// precision for random files.
const std::string kProgram = "solmean";

// The field res is empty both when "res.dat" is absent and when it has no content. Tests that must
// tell these apart use a TempDir directly.
struct SolRun {
    toolrun::Result r;
    std::string res;
};

SolRun run_with(const std::string& t1) {
    toolrun::TempDir dir;
    dir.write("t1", t1);
    SolRun out{toolrun::run(kProgram, dir), ""};
    if (dir.exists("res.dat")) out.res = dir.read("res.dat");
    return out;
}

std::string promediando(int n) {
    std::string num = std::to_string(n);
    // Right-justifies the number in 11 columns; for 10 that is nine blanks and "10". The
    // subtraction is unsigned but cannot wrap, as the longest int, -2147483648, has exactly 11
    // characters.
    return " Promediando  " + std::string(11 - num.size(), ' ') + num + "  datos\n";
}

TEST(SolMean, GoldenThreeRecords) {
    // Three groups (one spread over two lines with commas, one with text
    // after its tenth value), then an incomplete group ended by the end of
    // file, which is neither echoed nor counted.
    toolrun::expect_golden(kProgram, "three");
}

TEST(SolMean, SingleRecord) {
    // With one record each mean is the value itself and each spread 0. The echo shows the
    // single-precision value of 0.001, which is why it ends in 05.
    SolRun x = run_with("1.5 -2.25 100 0.001 1 2 3 4 5 6\n");
    ASSERT_EQ(x.r.status, 0) << x.r.err;
    EXPECT_EQ(x.r.out,
              "   1.50000000      -2.25000000       100.000000       1.00000005E-03 "
              "          1           2           3           4           5           6\n" +
                  promediando(1));
    EXPECT_EQ(x.res,
              "   1.500    0.000   -2.250    0.000  100.000    0.000    0.001    0.000"
              "    1    2    3    4    5    6\n");
    EXPECT_EQ(x.res.size(), 102u);  // 101 columns and the line feed
}

TEST(SolMean, TwoRecordsSpreadOfOneAndThree) {
    // The spread is the root of the summed squares divided by n, not the root of their mean, which
    // would give 1.000 here. The integers differ between the records to show that they are taken
    // from the first and not averaged.
    SolRun x = run_with("1.0 0 0 0 7 7 7 7 7 7\n3.0 0 0 0 8 8 8 8 8 8\n");
    ASSERT_EQ(x.r.status, 0) << x.r.err;
    // M1 = 2, E1 = sqrt(2)/2 = 0.707
    EXPECT_EQ(x.res,
              "   2.000    0.707    0.000    0.000    0.000    0.000    0.000    0.000"
              "    7    7    7    7    7    7\n");
}

TEST(SolMean, AsterisksForWideValues) {
    // Values on both sides of each limit: 9999.999 and -999.999 fill eight columns, 9999 and -999
    // fill four, and the next larger magnitudes turn into asterisks.
    SolRun x = run_with("10000 -1000 9999.999 -999.999 10000 -1000 9999 -999 0 1\n");
    ASSERT_EQ(x.r.status, 0) << x.r.err;
    EXPECT_EQ(x.res,
              "********    0.000 ********    0.000 9999.999    0.000 -999.999    0.000"
              " **** **** 9999 -999    0    1\n");
}

TEST(SolMean, ElevenRecordsOnlyTenRead) {
    std::string t1;
    // Ten echoed records and the count line make the 11 line feeds expected below. The eleventh
    // record would raise the mean to 6, and the text after it would be a conversion error if it
    // were read.
    for (int i = 1; i <= 11; ++i) t1 += std::to_string(i) + " 0 0 0 1 1 1 1 1 1\n";
    SolRun x = run_with(t1 + "not numbers at all\n");
    ASSERT_EQ(x.r.status, 0) << x.r.err;
    EXPECT_NE(x.r.out.find(promediando(10)), std::string::npos);
    EXPECT_EQ(std::count(x.r.out.begin(), x.r.out.end(), '\n'), 11);
    // mean of 1..10 = 5.5; spread sqrt(82.5)/10 = 0.908
    EXPECT_EQ(x.res.substr(0, 17), "   5.500    0.908");
}

TEST(SolMean, EmptyInputGivesNaNAndZeroIntegers) {
    // With no record the means and spreads are 0/0, hence NaN; this counts as a normal run with
    // status 0.
    SolRun x = run_with("");
    ASSERT_EQ(x.r.status, 0) << x.r.err;
    EXPECT_EQ(x.r.out, promediando(0));
    EXPECT_EQ(x.res,
              "     NaN      NaN      NaN      NaN      NaN      NaN      NaN      NaN"
              "    0    0    0    0    0    0\n");
}

TEST(SolMean, IncompleteFirstGroupKeepsTheIntegersItRead) {
    // DECISION of tools/solmean.cpp: the tables start at zero and a read
    // ended by the end of file keeps what it filled.
    SolRun x = run_with("1 2 3 4 11 22\n");
    ASSERT_EQ(x.r.status, 0) << x.r.err;
    EXPECT_EQ(x.r.out, promediando(0));
    EXPECT_EQ(x.res,
              "     NaN      NaN      NaN      NaN      NaN      NaN      NaN      NaN"
              "   11   22    0    0    0    0\n");
}

TEST(SolMean, MissingInputStopsBeforeOutputIsOpened) {
    toolrun::TempDir dir;
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_GT(r.status, 0);
    // The quotes are part of the search, so that the short name is not found by chance inside
    // other text.
    EXPECT_NE(r.err.find("\"t1\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("res.dat"));
}

TEST(SolMean, ConversionErrorLeavesOutputWithoutRecord) {
    toolrun::TempDir dir;
    dir.write("res.dat", "previous result\n");
    // 6.5 stands where an integer is expected and must be refused, not truncated. The summary is
    // written after all reading, so the old "res.dat" survives.
    dir.write("t1", "1 2 3 4 5 6 7 8 9 10\n1 2 3 4 5 6.5 7 8 9 10\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_GT(r.status, 0);
    EXPECT_NE(r.err.find("\"t1\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("6.5"), std::string::npos) << r.err;
    // The first record was echoed before the error, and stays on stdout.
    EXPECT_EQ(r.out,
              "   1.00000000       2.00000000       3.00000000       4.00000000     "
              "          5           6           7           8           9          10\n");
    EXPECT_EQ(dir.read("res.dat"), "previous result\n");
}

TEST(SolMean, ConversionErrorWithNewOutputLeavesItEmpty) {
    toolrun::TempDir dir;
    dir.write("t1", "1 2 3 4 x 6 7 8 9 10\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_GT(r.status, 0);
    EXPECT_NE(r.err.find("\"t1\""), std::string::npos) << r.err;
    // The file exists although no record was written: it is opened before the groups are read, and
    // the previous test shows that opening does not empty it.
    ASSERT_TRUE(dir.exists("res.dat"));
    EXPECT_EQ(dir.read("res.dat"), "");
}

// Generated "t1" files of 1 to 12 records with reals in decimal and
// exponent forms, groups sometimes split over two lines. The expected
// console and "res.dat" are built with printf from the values, the means
// and spreads computed in single precision in the documented order.
TEST(SolMean, GeneratedRecordsGiveTheirMeansAndSpreads) {
    std::mt19937 rng(2202u);
    for (int run = 0; run < 12; ++run) {
        // Up to 12 records, so that some files exceed the limit of ten; n is the count solmean
        // should report.
        const int records = 1 + static_cast<int>(rng() % 12);
        const int n = std::min(records, 10);
        std::string t1, console;
        std::vector<std::array<float, 4>> reals;
        std::array<std::int32_t, 6> first_ints{};
        for (int i = 0; i < records; ++i) {
            std::array<float, 4> r{};
            std::string line, echo;
            for (int j = 0; j < 4; ++j) {
                char text[40];
                const double v = static_cast<double>(rng() % 2000000) / 1000.0 - 1000.0;
                if (rng() % 3 == 0) {
                    std::snprintf(text, sizeof text, "%.*E", static_cast<int>(rng() % 7), v);
                } else {
                    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(rng() % 7), v);
                }
                // The value is taken from the text and not from v, because a form with few digits,
                // such as "%.0E", has already rounded it.
                r[j] = std::strtof(text, nullptr);
                line += std::string(j == 0 ? "" : (rng() % 2 ? " " : ", ")) + text;
                echo += printf_edits::free_real_record(r[j]);
            }
            for (int k = 0; k < 6; ++k) {
                // The range -2000 to 21999 is wider than four columns can show, so some expected
                // integers in "res.dat" are asterisks.
                const std::int32_t v = static_cast<std::int32_t>(rng() % 24000) - 2000;
                if (i == 0) first_ints[static_cast<std::size_t>(k)] = v;
                // Now and then a line break replaces the blank before the third integer; the echo
                // stays on one line all the same.
                line += (k == 2 && rng() % 4 == 0 ? "\n" : " ") + std::to_string(v);
                echo += " " + printf_edits::integer(v, 11);
            }
            t1 += line + "\n";
            // Records past the tenth go into "t1" but not into the expected output.
            if (i < 10) {
                reals.push_back(r);
                console += echo + "\n";
            }
        }
        console += " Promediando  " + printf_edits::integer(n, 11) + "  datos\n";
        std::string res;
        const float fn = static_cast<float>(n);
        for (std::size_t j = 0; j < 4; ++j) {
            float s = 0.0f;
            // Sums run in record order in single precision, and the deviations below use the
            // already rounded mean. Another order or wider arithmetic could change the last bits
            // and with them a printed third decimal.
            for (const auto& r : reals) s = r[j] + s;
            const float m = s / fn;
            float q = 0.0f;
            for (const auto& r : reals) {
                const float dev = m - r[j];
                const float sq = dev * dev;
                q = sq + q;
            }
            const float e = std::sqrt(q) / fn;
            res += printf_edits::fixed(m, 8, 3) + " " + printf_edits::fixed(e, 8, 3) + " ";
        }
        for (std::size_t k = 0; k < 6; ++k) {
            res += printf_edits::integer(first_ints[k], 4) + (k < 5 ? " " : "\n");
        }
        SolRun x = run_with(t1);
        ASSERT_EQ(x.r.status, 0) << x.r.err;
        EXPECT_EQ(x.r.out, console) << t1;
        EXPECT_EQ(x.res, res) << t1;
    }
}

}  // namespace
