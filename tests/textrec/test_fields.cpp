// Single fields: Aw/Iw/Fw.d edits, free-format items, field and token
// conversions. Tables of value -> exact bytes, from the record rules and
// their edge cases.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "textrec.h"

using namespace textrec;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(EditText, WiderOrNarrowerThanValue) {
    EXPECT_EQ(edit_text("ABCDEFGHIJKLMNOPQRST", 4), "ABCD");  // A4 from 20 characters
    EXPECT_EQ(edit_text("AB", 4), "  AB");                    // w > L: blanks first
    // Trailing blanks in the value count as characters, so this text already fills its four
    // columns and is not moved to the right.
    EXPECT_EQ(edit_text("AB  ", 4), "AB  ");
    EXPECT_EQ(edit_text("", 3), "   ");
}

// The minus sign takes a column, so four columns hold -999 to 9999, and a value outside that turns
// the whole field into asterisks instead of losing digits. The smallest int32_t is there because
// its magnitude, 2147483648, does not fit in an int32_t: code that simply negates the value would
// overflow.
TEST(EditInt, Table) {
    struct {
        std::int32_t v;
        int w;
        const char* out;
    } cases[] = {
        {5, 1, "5"},       {12, 4, "  12"},    {-12, 2, "**"},
        {-12, 3, "-12"},   {0, 3, "  0"},      {10, 1, "*"},
        {-1, 1, "*"},      {9999, 4, "9999"},  {10000, 4, "****"},
        {-999, 4, "-999"}, {-1000, 4, "****"}, {std::numeric_limits<std::int32_t>::min(), 11, "-2147483648"},
    };
    // The streamed value and width identify the failing row, and EXPECT_EQ lets the loop go on to
    // the other rows.
    for (const auto& c : cases) EXPECT_EQ(edit_int(c.v, c.w), c.out) << c.v << " I" << c.w;
}

TEST(EditReal, WorkedExamplesOfPart85) {
    EXPECT_EQ(edit_real(1234.5678f, 8, 3), "1234.568");
    // 12345.000 takes nine columns, one more than the field has.
    EXPECT_EQ(edit_real(12345.0f, 8, 3), "********");
    EXPECT_EQ(edit_real(-0.5f, 8, 3), "  -0.500");
    EXPECT_EQ(edit_real(0.25f, 3, 1), "0.2");  // tie to even
    EXPECT_EQ(edit_real(-0.4f, 3, 1), "-.4");  // no room for the 0
}

// The width must cover the sign, the integer digits, the point and d decimals. Only a lone 0
// before the point can give way: -0.500 needs six columns, becomes -.500 in five and asterisks in
// four. The point stays even when d = 0, so 2.5 in three columns is " 2.".
TEST(EditReal, Table) {
    struct {
        float v;
        int w, d;
        const char* out;
    } cases[] = {
        // leading zero only when a column is free
        {0.5f, 5, 3, "0.500"},
        {0.5f, 4, 3, ".500"},
        {-0.5f, 5, 3, "-.500"},
        {-0.5f, 4, 3, "****"},
        {-1.5f, 5, 3, "*****"},
        // minus sign also when the value rounds to zero, and for -0.0
        {-0.0004f, 6, 3, "-0.000"},
        {-0.0f, 8, 3, "  -0.000"},
        {0.0f, 8, 3, "   0.000"},
        {0.0f, 4, 3, ".000"},
        // rounding to the nearest of the exact binary value, ties to even
        {0.75f, 3, 1, "0.8"},
        {1.0625f, 5, 3, "1.062"},
        {1.1875f, 5, 3, "1.188"},
        {2.5f, 3, 0, " 2."},
        {3.5f, 3, 0, " 4."},
        {0.3f, 2, 0, "0."},  // d = 0: the 0 is not optional
        {0.3f, 1, 0, "*"},
        {9.9996f, 5, 3, "*****"},  // rounds to 10.000, 6 columns
        {9.9996f, 6, 3, "10.000"},
        {99.9996f, 6, 3, "******"},
        {12.345f, 6, 3, "12.345"},
        {10.0f, 6, 3, "10.000"},
        {5.2f, 5, 3, "5.200"},
        {25.25f, 8, 4, " 25.2500"},
        {1000.0f, 8, 4, "********"},
        {1.2326431f, 3, 1, "1.2"},
        {2.5659761f, 3, 1, "2.6"},
        {-0.101f, 3, 1, "-.1"},
        {10.0f, 3, 1, "***"},
        {-1.0f, 3, 1, "***"},
        {std::sqrt(2.0f) / 2.0f, 8, 3, "   0.707"},
        {1e30f, 8, 3, "********"},
        {1e-30f, 8, 3, "   0.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edit_real(c.v, c.w, c.d), c.out) << c.v << " F" << c.w << "." << c.d;
    }
}

// Infinity is spelled out when its eight letters fit, nine columns with a minus sign, and shortens
// to Inf below that. Under three columns, or four with the sign, only asterisks are left. NaN has
// just the one spelling, set to the right.
TEST(EditReal, NaNAndInfinity) {
    EXPECT_EQ(edit_real(kNaN, 8, 3), "     NaN");
    EXPECT_EQ(edit_real(kNaN, 3, 1), "NaN");
    EXPECT_EQ(edit_real(kNaN, 2, 1), "**");
    EXPECT_EQ(edit_real(kInf, 8, 3), "Infinity");
    EXPECT_EQ(edit_real(kInf, 9, 3), " Infinity");
    EXPECT_EQ(edit_real(kInf, 7, 3), "    Inf");
    EXPECT_EQ(edit_real(kInf, 3, 1), "Inf");
    EXPECT_EQ(edit_real(kInf, 2, 1), "**");
    EXPECT_EQ(edit_real(-kInf, 9, 3), "-Infinity");
    EXPECT_EQ(edit_real(-kInf, 8, 3), "    -Inf");
    EXPECT_EQ(edit_real(-kInf, 4, 1), "-Inf");
    EXPECT_EQ(edit_real(-kInf, 3, 1), "***");
}

// Eleven columns are exactly the ten digits and sign of the smallest int32_t, so no value can
// overflow the field.
TEST(FreeInt, ElevenColumns) {
    EXPECT_EQ(free_int(5), "          5");
    EXPECT_EQ(free_int(-123), "       -123");
    EXPECT_EQ(free_int(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(free_int(std::numeric_limits<std::int32_t>::max()), " 2147483647");
}

TEST(FreeReal, Table) {
    struct {
        float v;
        const char* out;  // 16 columns
    } cases[] = {
        {1.0f, "  1.00000000    "},
        {12.5f, "  12.5000000    "},
        {0.05f, "  5.00000007E-02"},
        {-3.0f, " -3.00000000    "},
        {0.0f, "  0.00000000    "},
        {-0.0f, " -0.00000000    "},
        {0.5f, " 0.500000000    "},
        {-0.5f, "-0.500000000    "},
        {100.0f, "  100.000000    "},
        {2.0f, "  2.00000000    "},
        {0.1f, " 0.100000001    "},
        {std::nextafter(0.1f, 0.0f), "  9.99999940E-02"},
        {1e8f, "  100000000.    "},
        {999999936.0f, "  999999936.    "},
        {1e9f, "  1.00000000E+09"},
        {-1e9f, " -1.00000000E+09"},
        {123456.789f, "  123456.789    "},
        {8.789481e17f, "  8.78948083E+17"},
        {std::bit_cast<float>(0x00000001u), "  1.40129846E-45"},
        {std::numeric_limits<float>::max(), "  3.40282347E+38"},
        {-std::numeric_limits<float>::max(), " -3.40282347E+38"},
        {kNaN, "             NaN"},
        {kInf, "        Infinity"},
        {-kInf, "       -Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(free_real(c.v), c.out) << std::hexfloat << c.v;
        // Checks the table itself: a row typed with a blank too many or too few fails here as
        // well, which tells a bad expectation from a bad result.
        EXPECT_EQ(std::string(c.out).size(), 16u);
    }
}

// The second argument is the length of the receiving text, and the field's width is the length of
// the string, the reverse of edit_text(). A field that is too long loses characters on its left
// here, where edit_text() drops them on the right.
TEST(ReadTextField, RightmostOrPadded) {
    EXPECT_EQ(read_text_field("ABCD", 4), "ABCD");
    EXPECT_EQ(read_text_field("ABCDEF", 4), "CDEF");  // w > L: rightmost L
    EXPECT_EQ(read_text_field("AB", 4), "AB  ");      // w < L: left-justified
    EXPECT_EQ(read_text_field(" 5", 2), " 5");
    // A tab counts as one ordinary character and is not expanded, so three characters gain 17
    // blanks.
    EXPECT_EQ(read_text_field("a\tb", 20), "a\tb" + std::string(17, ' '));
}

// Blanks are skipped wherever they stand, even between sign and digits, so " 1 2" is 12, and a
// field of blanks alone is 0. The lowest value is written as -2147483647 - 1 because the literal
// 2147483648 does not fit in an int.
TEST(ReadIntField, Table) {
    struct {
        const char* field;
        std::int32_t v;
    } cases[] = {
        {"5", 5},
        {" ", 0},
        {"   ", 0},
        {"-12", -12},
        {"+7", 7},
        {" 1 2", 12},
        {"-  3", -3},
        {"0042", 42},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(read_int_field(c.field), c.v) << '"' << c.field << '"';
    // A sign without digits is an error although a blank field is 0, and a tab is not taken for a
    // blank. The two long numbers lie one step outside int32_t and must throw, not wrap.
    for (const char* bad :
         {"x", "1.", "1.5", "-", "+", "1-", "--1", "2147483648", "-2147483649", "\t1", "1e2"}) {
        EXPECT_THROW(read_int_field(bad), ConversionError) << '"' << bad << '"';
    }
}

// Without a written point the last d digits are decimals: "12345" with d = 3 is 12.345 and "1" is
// 0.001. A written point overrides d. An exponent applies after the implied point, and its letter
// may be missing if it has a sign: "1.5-2" is 0.015. A value too large for a float gives infinity,
// not an error.
TEST(ReadRealField, Table) {
    struct {
        const char* field;
        int d;
        float v;
    } cases[] = {
        {"12.345", 3, 12.345f}, {" 12345", 3, 12.345f},
        {"5.2   ", 3, 5.2f},    {"      ", 3, 0.0f},
        {"1", 3, 0.001f},       {"-1.5", 3, -1.5f},
        {"1.5E2", 3, 150.0f},   {"1.5D2", 3, 150.0f},
        {"1.5e-1", 3, 0.15f},   {"1.5+2", 3, 150.0f},
        {"1.5-2", 3, 0.015f},   {"15E1", 1, 15.0f},  // 1.5E1
        {"1 2. 5", 3, 12.5f},   {".5", 3, 0.5f},
        {"5.", 3, 5.0f},        {"+3", 0, 3.0f},
        {"1.0E 2", 2, 100.0f},  {"9.9996", 3, 9.9996f},
        {"100000", 3, 100.0f},  {"1e39", 0, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ compares floats exactly, so the result must be the very float the literal
        // stands for, not one close to it.
        EXPECT_EQ(read_real_field(c.field, c.d), c.v) << '"' << c.field << "\" d=" << c.d;
    }
    // -0.0 == 0.0 holds, so only signbit can show a lost sign. NaN equals nothing, not even
    // itself, hence isnan on the next line.
    EXPECT_TRUE(std::signbit(read_real_field("-0.0", 3)));
    EXPECT_TRUE(std::isnan(read_real_field("   NaN", 3)));
    EXPECT_EQ(read_real_field(" -Inf ", 3), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(read_real_field("infinity", 3), std::numeric_limits<float>::infinity());
    // A point or sign with no digit is an error, and so is an exponent with no digits after it or
    // no number before it. "N" shows that a cut-off NaN is not accepted.
    for (const char* bad : {"x", "1.2.3", ".", "-", "1E", "1E+", "E5", "1.5x", "--1", "1,5", "N"}) {
        EXPECT_THROW(read_real_field(bad, 3), ConversionError) << '"' << bad << '"';
    }
}

// The first two strings are the halfway points written out in full. The third catches a parser
// that rounds to double first and to float afterwards: its final 1 is lost in the double, which
// then sits on the tie and goes down to 1.
TEST(ReadRealField, CorrectlyRoundedTies) {
    // 1 + 2^-24 lies halfway between 1 and 1 + 2^-23: to even, 1.
    EXPECT_EQ(read_real_field("1.000000059604644775390625", 0), 1.0f);
    // 1 + 3 * 2^-24 lies halfway between 1 + 2^-23 and 1 + 2^-22: to even.
    EXPECT_EQ(read_real_field("1.000000178813934326171875", 0), 1.0f + std::ldexp(1.0f, -22));
    // Just above the first halfway point: up.
    EXPECT_EQ(read_real_field("1.0000000596046447753906251", 0), 1.0f + std::ldexp(1.0f, -23));
    EXPECT_EQ(read_real_field("0.1", 0), 0.1f);
}

// Free-format tokens are read more strictly than fixed fields: an empty token is an error where a
// blank field is 0, and "1 2" is rejected where a field would join the digits into 12.
TEST(FreeTokens, IntegerAndReal) {
    EXPECT_EQ(parse_free_int("42"), 42);
    EXPECT_EQ(parse_free_int("-7"), -7);
    EXPECT_EQ(parse_free_int("+7"), 7);
    // "3000000000" is well formed but above the int32_t maximum, so it must throw too.
    for (const char* bad : {"1.5", "1e2", "", "-", "x", "3000000000", "1 2"}) {
        EXPECT_THROW(parse_free_int(bad), ConversionError) << bad;
    }
    EXPECT_EQ(parse_free_real("1"), 1.0f);
    EXPECT_EQ(parse_free_real("12.5"), 12.5f);
    EXPECT_EQ(parse_free_real("-3.0"), -3.0f);
    EXPECT_EQ(parse_free_real("1.5E2"), 150.0f);
    EXPECT_EQ(parse_free_real("1.5d-2"), 0.015f);
    EXPECT_EQ(parse_free_real(".5"), 0.5f);
    EXPECT_EQ(parse_free_real("5"), 5.0f);  // no implied decimals in free format
    EXPECT_TRUE(std::isnan(parse_free_real("nan")));
    for (const char* bad : {"", ".", "x", "1.5.", "1e", "abc", "1 2"}) {
        EXPECT_THROW(parse_free_real(bad), ConversionError) << bad;
    }
}

}  // namespace
