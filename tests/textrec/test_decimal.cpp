// Exact decimal expansion and half-to-even rounding of binary32 values,
// checked against worked values and against glibc's printf (exact, rounding
// per the current mode: to nearest, ties to even).
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "textrec.h"

using textrec::exact_decimal;
using textrec::round_to_decimals;
using textrec::round_to_significant;

namespace {

std::string printf_fixed(float v, int d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(std::fabs(v)));
    return buf;
}

std::string ours_fixed(float v, int d) {
    auto f = round_to_decimals(v, d);
    std::string s = f.int_part.empty() ? "0" : f.int_part;
    if (d > 0) s += "." + f.frac_part;
    return s;
}

// printf "%.8e" gives 9 significant digits, d.ddddddddE[+-]xx.
std::string printf_sig9(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8e", static_cast<double>(std::fabs(v)));
    return buf;
}

std::string ours_sig9(float v) {
    auto s = round_to_significant(v, 9);
    const int e = s.point - 1;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c.%se%c%02d", s.digits[0], s.digits.substr(1).c_str(), e < 0 ? '-' : '+',
                  e < 0 ? -e : e);
    return buf;
}

TEST(Decimal, ExactExpansionOfSimpleValues) {
    EXPECT_EQ(exact_decimal(0.0f).digits, "0");
    auto one = exact_decimal(1.0f);
    EXPECT_EQ(one.digits, "1");
    EXPECT_EQ(one.exponent, 0);
    auto tenth = exact_decimal(0.1f);  // 0.100000001490116119384765625
    EXPECT_EQ(tenth.digits, "100000001490116119384765625");
    EXPECT_EQ(tenth.exponent, -27);
    auto big = exact_decimal(1e10f);  // 10000000000 exactly
    EXPECT_EQ(big.digits, "1");
    EXPECT_EQ(big.exponent, 10);
    auto tiny = exact_decimal(std::bit_cast<float>(0x00000001u));  // 2^-149
    EXPECT_EQ(tiny.exponent, -149);
    EXPECT_EQ(tiny.digits.size(), 105u);  // 5^149 has 105 digits
    auto maxf = exact_decimal(std::bit_cast<float>(0x7f7fffffu));
    EXPECT_EQ(maxf.digits + std::string(static_cast<std::size_t>(maxf.exponent), '0'),
              "340282346638528859811704183484516925440");
}

TEST(Decimal, RoundToDecimalsWorkedValues) {
    struct Case {
        float v;
        int d;
        const char* expected;
    } cases[] = {
        {1234.5678f, 3, "1234.568"},
        {0.25f, 1, "0.2"},
        {0.75f, 1, "0.8"},
        {1.0625f, 3, "1.062"},
        {1.1875f, 3, "1.188"},
        {2.5f, 0, "2"},
        {3.5f, 0, "4"},
        {0.5f, 0, "0"},
        {9.9996f, 3, "10.000"},
        {0.0f, 3, "0.000"},
        {0.0004f, 3, "0.000"},
        {0.0005f, 3, "0.001"},  // 0.0005f > 0.0005
        {12.345f, 3, "12.345"},
        {5.2f, 3, "5.200"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ours_fixed(c.v, c.d), c.expected) << c.v << " d=" << c.d;
    }
}

TEST(Decimal, RoundToSignificantWorkedValues) {
    EXPECT_EQ(ours_sig9(0.05f), "5.00000007e-02");
    EXPECT_EQ(ours_sig9(1.0f), "1.00000000e+00");
    EXPECT_EQ(ours_sig9(0.1f), "1.00000001e-01");
    // 9.999999999... never arises from a float with 9 digits, but carrying
    // does: 0.99999994 has 8 nines then 4.
    EXPECT_EQ(ours_sig9(0.99999994f), "9.99999940e-01");
    // A carry through every kept digit moves the point: 0.99609375 (255/256)
    // to 2 significant digits is 1.0.
    {
        auto c = round_to_significant(0.99609375f, 2);
        EXPECT_EQ(c.digits, "10");
        EXPECT_EQ(c.point, 1);
    }
    EXPECT_EQ(ours_sig9(std::nextafter(1e10f, 0.0f)), "9.99999898e+09");
    // Tie at the 10th digit: 1000000005 is not a float; 2^-1 * odd check:
    // 1.00000000500 is not exact either, so use a float with exactly ten
    // significant digits ending in 5: 1073741.875 has 10 -> 1.07374188e+06
    // (8 before: "107374187|5", last kept 7 odd -> up).
    EXPECT_EQ(ours_sig9(1073741.875f), "1.07374188e+06");
    // 1048576.625 -> "104857662|5": kept 2 even -> stays.
    EXPECT_EQ(ours_sig9(1048576.625f), "1.04857662e+06");
}

TEST(Decimal, GlibcPrintfIsExactAndTiesToEven) {
    // The reference itself: the default rounding mode, ties to even.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(printf_fixed(0.25f, 1), "0.2");
    EXPECT_EQ(printf_fixed(0.75f, 1), "0.8");
    EXPECT_EQ(printf_fixed(1.0625f, 3), "1.062");
    EXPECT_EQ(printf_fixed(0.1f, 27), "0.100000001490116119384765625");
}

TEST(Decimal, AgreesWithGlibcOnRandomFloats) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::uint32_t> bits(0, 0x7f7fffffu);  // finite, positive
    for (int i = 0; i < 40000; ++i) {
        const float v = std::bit_cast<float>(bits(rng));
        const int d = static_cast<int>(rng() % 12);
        ASSERT_EQ(ours_fixed(v, d), printf_fixed(v, d)) << std::hexfloat << v << " d=" << d;
        if (v != 0.0f) {
            ASSERT_EQ(ours_sig9(v), printf_sig9(v)) << std::hexfloat << v;
        }
    }
}

TEST(Decimal, AgreesWithGlibcOnHalfwayValues) {
    // k / 2^m with small m are exact ties at m decimals minus one.
    for (int m = 1; m <= 10; ++m) {
        for (int k = 1; k < 4000; k += 2) {
            const float v = std::ldexp(static_cast<float>(k), -m);
            for (int d = 0; d <= m; ++d) {
                ASSERT_EQ(ours_fixed(v, d), printf_fixed(v, d)) << v << " d=" << d;
            }
        }
    }
}

TEST(Decimal, AgreesWithGlibcOnFloatsNearPowersOfTen) {
    for (int e = -45; e <= 38; ++e) {
        const float p = static_cast<float>(std::pow(10.0, e));
        float v = p;
        for (int i = 0; i < 5; ++i) v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 10 && std::isfinite(v); ++i) {
            if (v != 0.0f) {
                ASSERT_EQ(ours_sig9(v), printf_sig9(v)) << std::hexfloat << v;
            }
            ASSERT_EQ(ours_fixed(v, 3), printf_fixed(v, 3)) << std::hexfloat << v;
            v = std::nextafter(v, INFINITY);
        }
    }
}

}  // namespace
