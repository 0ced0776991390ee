// spectrafix run as a process: the spectrum of "infile" corrected for the
// distance of "t1dhp" into "oufile", the first frequency on the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "golden_case.h"
#include "printf_edits.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = "spectrafix";
// x = 3 km and y = 4 km give R = 500000.0 cm exactly.
const std::string kOffsets = "3.0 4.0\n";
const std::string kZeroFrequency = "   0.00000000    \n";
const std::string kNaN = std::string(14, ' ') + "NaN\n";

// The records of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(SpectraFix, WorkedExampleGolden) { toolrun::expect_golden(kProgram, "offset345"); }

struct SpectrumCase {
    const char* title;
    std::string offsets;    // content of "t1dhp"
    std::string spectrum;   // content of "infile"
    std::string corrected;  // expected "oufile"
    std::string console;
};

// Names the case in test listings.
void PrintTo(const SpectrumCase& c, std::ostream* os) { *os << c.title; }

class SpectraFixCases : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(SpectraFixCases, CorrectsTheSpectrum) {
    const SpectrumCase& c = GetParam();
    toolrun::TempDir dir;
    dir.write("t1dhp", c.offsets);
    dir.write("infile", c.spectrum);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(toolrun::visible(dir.read("oufile")), toolrun::visible(c.corrected));
    EXPECT_EQ(toolrun::visible(r.out), toolrun::visible(c.console));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectraFixCases,
    ::testing::Values(
        // Only the first value of each amplitude record is used: the first
        // column of a frequency-amplitude table is taken as the amplitude.
        SpectrumCase{"TwoColumnLinesUseFirstColumn", kOffsets, "0.0 0.5 3\nfreq amp\n0.5 1.0\n1.0 2.0\n",
                     "   255430.844    \n   510785.875    \n", "  0.500000000    \n"},
        SpectrumCase{"BlankLinesAmongAmplitudesPassedOver", kOffsets,
                     "0.0 0.5 3 rest ignored\n\n1.0\n\n\n2.0\n", "   510861.688    \n   1021571.75    \n",
                     "  0.500000000    \n"},
        SpectrumCase{"OffsetsOverTwoLines", "3.0\n4.0 99.0\n", "0.0 0.5 3\nheader\n1.0\n2.0\n",
                     "   510861.688    \n   1021571.75    \n", "  0.500000000    \n"},
        SpectrumCase{"ZeroStepGivesNaN", kOffsets, "0.0 0.0 3\nheader\n1.0\n2.0\n", kNaN + kNaN,
                     kZeroFrequency},
        SpectrumCase{"NegativeStepGivesNaN", kOffsets, "0.0 -0.5 2\nheader\n1.0\n", kNaN,
                     " -0.500000000    \n"},
        // A slash or a null value leaves the amplitude at its initial 0.0.
        SpectrumCase{"SlashAndNullLeaveZeroAmplitude", kOffsets, "0.0 0.5 4\nheader\n/\n2.0\n,\n",
                     "   0.00000000    \n   1021571.75    \n   0.00000000    \n", "  0.500000000    \n"},
        SpectrumCase{"ZeroDistanceGivesZero", "0.0 0.0\n", "0.0 0.5 2\nheader\n1.0\n", "   0.00000000    \n",
                     "  0.500000000    \n"}),
    [](const ::testing::TestParamInfo<SpectrumCase>& case_info) { return case_info.param.title; });

class SpectraFixNoLines : public ::testing::TestWithParam<const char*> {};

TEST_P(SpectraFixNoLines, WritesNoRecordAndShowsZeroFrequency) {
    toolrun::TempDir dir;
    dir.write("oufile", "previous spectrum\n");
    dir.write("t1dhp", kOffsets);
    dir.write("infile", std::string("0.0 0.5 ") + GetParam() + "\nheader\n1.0\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("oufile"), "previous spectrum\n");
    EXPECT_EQ(r.out, kZeroFrequency);
}

INSTANTIATE_TEST_SUITE_P(Counts, SpectraFixNoLines, ::testing::Values("1", "0", "-7"));

// Runs on a spectrum of n - 1 equal amplitudes and returns the output
// records.
std::vector<std::string> run_flat_spectrum(const std::string& offsets, const std::string& step, int n,
                                           const std::string& amplitude) {
    std::string spectrum = "0.0 " + step + " " + std::to_string(n) + "\nheader\n";
    for (int i = 1; i < n; ++i) {
        spectrum += amplitude + "\n";
    }
    toolrun::TempDir dir;
    dir.write("t1dhp", offsets);
    dir.write("infile", spectrum);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return lines_of(dir.read("oufile"));
}

TEST(SpectraFix, FrequenciesAreRunningSumsOfTheStep) {
    // Ten thousand single-precision additions of 0.1 give 999.902893, not
    // the 1000.0 of 10000 * 0.1. At a distance of 18000 km the attenuation
    // factor is large enough for that difference to show: line 10000 must
    // be corrected as for 999.902893.
    const std::string offsets = "18000.0 0.0\n";
    const std::vector<std::string> summed = run_flat_spectrum(offsets, "0.1", 10001, "1.0E-20");
    const std::vector<std::string> at_sum = run_flat_spectrum(offsets, "999.902893", 2, "1.0E-20");
    const std::vector<std::string> at_product = run_flat_spectrum(offsets, "1000.0", 2, "1.0E-20");
    ASSERT_EQ(summed.size(), 10000u);
    ASSERT_EQ(at_sum.size(), 1u);
    ASSERT_EQ(at_product.size(), 1u);
    EXPECT_EQ(summed.back(), at_sum[0]);
    EXPECT_NE(summed.back(), at_product[0]);
}

TEST(SpectraFix, MoreThanOneHundredThousandLines) {
    // The tables are sized to the data: 100001 lines are all corrected.
    const int n = 100002;
    const std::vector<std::string> records = run_flat_spectrum(kOffsets, "0.5", n, "1.0");
    ASSERT_EQ(records.size(), static_cast<std::size_t>(n - 1));
    EXPECT_EQ(records[0], "   510861.688    ");
    EXPECT_EQ(records[1], "   510785.875    ");
    for (const std::string& record : records) {
        ASSERT_EQ(record.size(), 17u) << record;
    }
}

TEST(SpectraFix, MissingSpectrumStopsBeforeCreatingOutput) {
    toolrun::TempDir dir;
    dir.write("t1dhp", kOffsets);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("infile"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("oufile"));
}

struct ErrorCase {
    const char* title;
    const char* offsets;  // nullptr: no "t1dhp"
    const char* spectrum;
    const char* named;  // the file the message must name
};

// Names the case in test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.title; }

class SpectraFixErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SpectraFixErrors, StopsBeforeWritingAnyRecord) {
    const ErrorCase& c = GetParam();
    for (const bool existing : {false, true}) {
        toolrun::TempDir dir;
        if (existing) {
            dir.write("oufile", "previous spectrum\n");
        }
        if (c.offsets != nullptr) {
            dir.write("t1dhp", c.offsets);
        }
        dir.write("infile", c.spectrum);
        const toolrun::Result r = toolrun::run(kProgram, dir);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.read("oufile"), existing ? "previous spectrum\n" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectraFixErrors,
    ::testing::Values(ErrorCase{"MissingOffsets", nullptr, "0.0 0.5 3\nh\n1.0\n2.0\n", "t1dhp"},
                      ErrorCase{"OneOffsetOnly", "3.0\n", "0.0 0.5 3\nh\n1.0\n2.0\n", "t1dhp"},
                      ErrorCase{"OffsetNotANumber", "3.0 east\n", "0.0 0.5 3\nh\n1.0\n2.0\n", "t1dhp"},
                      ErrorCase{"EmptySpectrum", "3.0 4.0\n", "", "infile"},
                      ErrorCase{"NoRecordToSkip", "3.0 4.0\n", "0.0 0.5 1\n", "infile"},
                      ErrorCase{"LineCountNotAnInteger", "3.0 4.0\n", "0.0 0.5 3.0\nh\n1.0\n2.0\n", "infile"},
                      ErrorCase{"TooFewAmplitudes", "3.0 4.0\n", "0.0 0.5 4\nh\n1.0\n2.0\n", "infile"},
                      ErrorCase{"AmplitudeNotANumber", "3.0 4.0\n", "0.0 0.5 3\nh\n1.0\nhigh\n", "infile"},
                      // A huge line count is no reason to reserve memory: the file simply
                      // ends too early.
                      ErrorCase{"HugeLineCount", "3.0 4.0\n", "0.0 0.5 2147483647\nh\n1.0\n2.0\n", "infile"}),
    [](const ::testing::TestParamInfo<ErrorCase>& case_info) { return case_info.param.title; });

// Generated spectra: random offsets, step, number of lines and amplitudes
// (with a second column now and then, which is ignored). The expected
// records are computed here in single precision in the documented order
// and written with printf.
TEST(SpectraFix, GeneratedSpectraAreCorrectedLineByLine) {
    std::mt19937 rng(9202u);
    for (int run = 0; run < 8; ++run) {
        char x_text[32], y_text[32], df_text[32];
        std::snprintf(x_text, sizeof x_text, "%.2f", static_cast<double>(rng() % 60000) / 100.0 - 300.0);
        std::snprintf(y_text, sizeof y_text, "%.3f", static_cast<double>(rng() % 600000) / 1000.0 - 300.0);
        std::snprintf(df_text, sizeof df_text, "%.4f", static_cast<double>(1 + rng() % 20000) / 10000.0);
        const int n = 2 + static_cast<int>(rng() % 400);
        const float x = std::strtof(x_text, nullptr);
        const float y = std::strtof(y_text, nullptr);
        const float df = std::strtof(df_text, nullptr);
        float distance = sqrtf(y * y + x * x);
        distance = distance * 1000.0f;
        distance = distance * 100.0f;

        std::string spectrum = std::string("0.0 ") + df_text + " " + std::to_string(n) + "\n";
        spectrum += "  frequency  amplitude\n";
        std::string expected;
        float f = 0.0f;
        float first = 0.0f;
        for (int i = 1; i < n; ++i) {
            char a_text[32];
            const int scale = static_cast<int>(rng() % 12) - 9;
            std::snprintf(a_text, sizeof a_text, "%.4E",
                          static_cast<double>(1 + rng() % 99999) * std::pow(10.0, scale));
            spectrum += std::string(a_text) + (rng() % 5 == 0 ? " 12.5\n" : "\n");
            const float amplitude = std::strtof(a_text, nullptr);
            f = df + f;
            if (i == 1) first = f;
            const float q = 230.0f * powf(f, 1.01f);
            const float t = amplitude * distance;
            const float u = (f * 3.14159f) * distance;
            const float v = q * 320000.0f;
            expected += printf_edits::free_real_record(expf(u / v) * t) + "\n";
        }
        toolrun::TempDir dir;
        dir.write("t1dhp", std::string(x_text) + " " + y_text + "\n");
        dir.write("infile", spectrum);
        const toolrun::Result r = toolrun::run(kProgram, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, printf_edits::free_real_record(first) + "\n");
        EXPECT_EQ(dir.read("oufile"), expected) << x_text << " " << y_text << " " << df_text;
    }
}

}  // namespace
