// Free-format writing: exact records of the worked layouts and the
// console lines of the tools.
#include <gtest/gtest.h>

#include <limits>

#include "textrec.h"

using namespace textrec;

namespace {

// Pins the exact text built by encode_free. A record opens with one blank; a real then takes 16
// columns and an integer 11, with a blank before a number or before text that follows a number.
TEST(EncodeFree, WorkedLayouts) {
    EXPECT_EQ(encode_free({5}), std::string(11, ' ') + "5");
    EXPECT_EQ(encode_free({1.0f}), "   1.00000000    ");
    EXPECT_EQ(encode_free({12.5f}), "   12.5000000    ");
    // Magnitudes below 0.1 take the exponent form, and nine digits reveal the float nearest to
    // 0.05.
    EXPECT_EQ(encode_free({0.05f}), "   5.00000007E-02");
    EXPECT_EQ(encode_free({-3.0f}), "  -3.00000000    ");
    EXPECT_EQ(encode_free({"Nivel plano ", 2.0f}), " Nivel plano    2.00000000    ");
    EXPECT_EQ(encode_free({"Nivel a la 10 ", 100.0f}), " Nivel a la 10    100.000000    ");
}

TEST(EncodeFree, SizesOfItems) {
    EXPECT_EQ(encode_free({1.0f}).size(), 17u);
    EXPECT_EQ(encode_free({5}).size(), 12u);
    // Four reals of 17 columns and six integers of 12, blanks included, give 68 + 72 = 140.
    EXPECT_EQ(encode_free({1.0f, 2.0f, 3.0f, 4.0f, 1, 2, 3, 4, 5, 6}).size(), 140u);
}

TEST(EncodeFree, PromediandoLine) {
    // one blank, Promediando, twelve blanks, 5, two blanks, datos
    EXPECT_EQ(encode_free({"Promediando ", 5, " datos"}),
              " Promediando" + std::string(12, ' ') + "5" + "  datos");
}

TEST(EncodeFree, TextAfterTextHasNoBlank) {
    EXPECT_EQ(encode_free({"ab", "cd"}), " abcd");
    EXPECT_EQ(encode_free({"ab", 1, "cd"}), " ab           1 cd");
    EXPECT_EQ(encode_free({"trailing  "}), " trailing  ");
    // The opening blank is written even without items.
    EXPECT_EQ(encode_free({}), " ");
}

TEST(EncodeFree, SpecialValues) {
    // Special values are right-justified over all 16 columns, without the four blanks that end
    // fixed-point numbers.
    EXPECT_EQ(encode_free({std::numeric_limits<float>::quiet_NaN()}), "              NaN");
    EXPECT_EQ(encode_free({std::numeric_limits<float>::infinity()}), "         Infinity");
    EXPECT_EQ(encode_free({-std::numeric_limits<float>::infinity()}), "        -Infinity");
    EXPECT_EQ(encode_free({"Mw = ", -std::numeric_limits<float>::infinity()}), " Mw =         -Infinity");
}

}  // namespace
