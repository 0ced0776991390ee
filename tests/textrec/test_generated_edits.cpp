// Generated-input checks of the edits and conversions of single values,
// each against an independent computation built on the C library's exact
// formatting (glibc printf rounds the exact binary value, ties to even) and
// its correctly rounded strtof:
//   - the 16-column free-format real (fixed-point or exponent form),
//   - Fw.d for the widths the batch programs use, and Iw,
//   - Fw.d fields and free-format tokens read back from generated text,
//   - free-format groups spread over records with mixed separators.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "textrec.h"

using namespace textrec;

namespace {

std::string rjust(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// The 16-column free-format real from printf: "%.8e" gives the magnitude
// rounded to 9 significant digits and its decimal exponent X; X from -1 to
// 8 means 0.1 <= rounded < 1e9, written with 8 - X decimals ("%#.0f" keeps
// the point when there are none).
std::string reference_free_real(float v) {
    if (std::isnan(v)) return rjust("NaN", 16);
    const std::string sign = std::signbit(v) ? "-" : "";
    if (std::isinf(v)) return rjust(sign + "Infinity", 16);
    if (v == 0.0f) return rjust(sign + "0.00000000", 12) + "    ";
    const double mag = std::fabs(static_cast<double>(v));
    char e[64];
    std::snprintf(e, sizeof e, "%.8E", mag);
    const int x = std::atoi(std::strchr(e, 'E') + 1);
    if (x >= -1 && x <= 8) {
        char f[64];
        std::snprintf(f, sizeof f, "%#.*f", 8 - x, mag);
        return rjust(sign + f, 12) + "    ";
    }
    return rjust(sign + e, 16);
}

// Fw.d from printf "%.*f" (which keeps the minus sign of values rounding to
// zero): the 0 before the point goes when it does not fit, asterisks when
// the rest does not fit either. d >= 1.
std::string reference_edit_real(float v, int w, int d) {
    const std::size_t uw = static_cast<std::size_t>(w);
    if (std::isnan(v)) return uw < 3 ? std::string(uw, '*') : rjust("NaN", uw);
    if (std::isinf(v)) {
        const std::string sign = v < 0 ? "-" : "";
        if (sign.size() + 8 <= uw) return rjust(sign + "Infinity", uw);
        if (sign.size() + 3 <= uw) return rjust(sign + "Inf", uw);
        return std::string(uw, '*');
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(v));
    std::string s = buf;
    if (s.size() > uw) {
        if (s.rfind("0.", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0)
            s.erase(1, 1);
    }
    if (s.size() > uw) return std::string(uw, '*');
    return rjust(s, uw);
}

std::string reference_edit_int(std::int32_t v, int w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", v);
    const std::string s = buf;
    const std::size_t uw = static_cast<std::size_t>(w);
    return s.size() > uw ? std::string(uw, '*') : rjust(s, uw);
}

// Random floats: every bit pattern (NaN, infinities, subnormals included),
// and values of few decimals around the ranges the programs write.
std::vector<float> generated_floats(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<float> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
        const int k = static_cast<int>(rng() % 4000001) - 2000000;
        v.push_back(static_cast<float>(k) / 1000.0f);
        v.push_back(static_cast<float>(k) / 160.0f);  // many exact ties
        v.push_back(std::ldexp(static_cast<float>(k), static_cast<int>(rng() % 60) - 40));
    }
    return v;
}

// Floats next to the powers of ten, where the form and the number of digits
// change.
std::vector<float> floats_near_powers_of_ten() {
    std::vector<float> v;
    for (int e = -45; e <= 38; ++e) {
        const float p = static_cast<float>(std::pow(10.0, e));
        float x = p;
        for (int i = 0; i < 8; ++i) x = std::nextafter(x, 0.0f);
        for (int i = 0; i < 16 && std::isfinite(x); ++i) {
            v.push_back(x);
            v.push_back(-x);
            x = std::nextafter(x, std::numeric_limits<float>::infinity());
        }
    }
    return v;
}

TEST(GeneratedEdits, FreeRealAgreesWithPrintf) {
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    std::vector<float> values = generated_floats(20240611u, 50000);
    const std::vector<float> near = floats_near_powers_of_ten();
    values.insert(values.end(), near.begin(), near.end());
    for (float v : values) {
        ASSERT_EQ(free_real(v), reference_free_real(v)) << std::hexfloat << v;
    }
}

TEST(GeneratedEdits, FixedRealAgreesWithPrintf) {
    struct Format {
        int w, d;
    };
    // The Fw.d of the programs, and a narrow one for the asterisk rules.
    const Format formats[] = {{8, 3}, {8, 4}, {6, 3}, {5, 3}, {3, 1}, {2, 1}, {12, 6}};
    std::vector<float> values = generated_floats(7u, 40000);
    const std::vector<float> near = floats_near_powers_of_ten();
    values.insert(values.end(), near.begin(), near.end());
    for (float v : values) {
        for (const Format& f : formats) {
            ASSERT_EQ(edit_real(v, f.w, f.d), reference_edit_real(v, f.w, f.d))
                << std::hexfloat << v << " F" << f.w << "." << f.d;
        }
    }
}

TEST(GeneratedEdits, FixedIntegerAgreesWithPrintf) {
    std::mt19937 rng(99u);
    std::vector<std::int32_t> values = {0,
                                        9,
                                        10,
                                        -9,
                                        -10,
                                        99,
                                        -99,
                                        999,
                                        -999,
                                        9999,
                                        -999,
                                        10000,
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()};
    for (int i = 0; i < 20000; ++i) {
        values.push_back(static_cast<std::int32_t>(rng()));
        values.push_back(static_cast<std::int32_t>(rng() % 30001) - 15000);
    }
    for (std::int32_t v : values) {
        for (int w : {1, 2, 3, 4, 11}) {
            ASSERT_EQ(edit_int(v, w), reference_edit_int(v, w)) << v << " I" << w;
        }
    }
}

// Random decimal texts of a real: sign, digits, point, exponent.
std::string generated_real_text(std::mt19937& rng, bool with_point) {
    std::string s;
    switch (rng() % 3) {
        case 0: s += '-'; break;
        case 1: s += '+'; break;
        default: break;
    }
    const int before = static_cast<int>(rng() % 6);
    const int after = static_cast<int>(rng() % 6);
    for (int i = 0; i < before; ++i) s += static_cast<char>('0' + rng() % 10);
    if (with_point) s += '.';
    for (int i = 0; i < after || (before == 0 && i == 0); ++i) {
        s += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 3 == 0) {
        s += "EeDd"[rng() % 4];
        if (rng() % 2) s += (rng() % 2) ? '-' : '+';
        s += std::to_string(rng() % 40);
    }
    return s;
}

// The value of a generated text after `implied` decimals (no point), by
// strtof on the same digits with the exponent rewritten.
float reference_real(const std::string& text, int implied) {
    std::string t;
    int exp10 = 0;
    bool point = false;
    std::size_t i = 0;
    for (; i < text.size() && std::string("EeDd").find(text[i]) == std::string::npos; ++i) {
        if (text[i] == '.') point = true;
        t += text[i];
    }
    if (i < text.size()) exp10 = std::atoi(text.c_str() + i + 1);
    if (!point) exp10 -= implied;
    t += "e" + std::to_string(exp10);
    return std::strtof(t.c_str(), nullptr);
}

TEST(GeneratedEdits, RealFieldsAndTokensReadAsStrtof) {
    std::mt19937 rng(31337u);
    for (int i = 0; i < 30000; ++i) {
        const bool with_point = rng() % 2 != 0;
        const std::string text = generated_real_text(rng, with_point);
        const int d = static_cast<int>(rng() % 5);
        const float field = read_real_field(rjust(text, text.size() + rng() % 3), d);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(field), std::bit_cast<std::uint32_t>(reference_real(text, d)))
            << '"' << text << "\" d=" << d;
        const float token = parse_free_real(text);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(token), std::bit_cast<std::uint32_t>(reference_real(text, 0)))
            << '"' << text << '"';
    }
}

// One generated group of reals and integers, written as text with random
// separators (blank runs, tabs, commas with or without blanks, record
// ends), read back with one free-format read.
TEST(GeneratedEdits, FreeGroupsOverRecordsReadBackExactly) {
    std::mt19937 rng(4242u);
    const char* separators[] = {" ", "   ", "\t", ",", ", ", " ,", " , ", "\n", " \n  ", ",\n"};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t n = 1 + rng() % 12;
        std::vector<float> reals(n);
        std::vector<std::int32_t> ints(n);
        std::vector<float> got_reals(n, 0.0f);
        std::vector<std::int32_t> got_ints(n, 0);
        std::vector<In> items;
        std::string text = std::string(rng() % 3, ' ');
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0) text += separators[rng() % std::size(separators)];
            if (rng() % 2) {
                float v = std::numeric_limits<float>::infinity();
                while (!std::isfinite(v)) {
                    v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
                }
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
                text += buf;
                reals[k] = v;
                items.emplace_back(got_reals[k]);
            } else {
                ints[k] = static_cast<std::int32_t>(rng());
                text += std::to_string(ints[k]);
                items.emplace_back(got_ints[k]);
            }
        }
        text += " rest of the record\nnext record\n";
        StringSource src(text);
        ASSERT_EQ(decode_free(src, std::span<const In>(items)), ReadStatus::Ok) << text;
        std::string next;
        ASSERT_TRUE(src.next_record(next)) << text;
        EXPECT_EQ(next, "next record") << text;
        for (std::size_t k = 0; k < n; ++k) {
            if (items[k].kind() == In::Kind::Real) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got_reals[k]), std::bit_cast<std::uint32_t>(reals[k]))
                    << text;
            } else {
                ASSERT_EQ(got_ints[k], ints[k]) << text;
            }
        }
    }
}

}  // namespace
