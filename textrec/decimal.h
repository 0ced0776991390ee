// Exact decimal conversion and rounding of binary32 values (the rule of
// every program's output: "Rounding of all decimal output is to the nearest representable decimal of
// the exact binary value; an exact tie goes to the even last digit").
//
// Every finite float is m * 2^e exactly; its decimal expansion is finite. The
// functions here compute that expansion exactly with a small big-integer
// routine (no printf, no rounding mode dependence) and then round the decimal
// digit string half-to-even. Tests compare them against glibc's printf, which
// is also exact.
#pragma once

#include <string>

namespace textrec {

// The exact decimal value of |v| for a finite v: |v| = digits * 10^exponent,
// digits without leading zeros ("0" for zero) and without trailing zeros
// (exponent adjusted accordingly, so zero gives {"0", 0}).
struct ExactDecimal {
    std::string digits;
    int exponent = 0;
};
ExactDecimal exact_decimal(float v);

// |v| rounded half-to-even to d >= 0 decimals, for finite v.
// int_part: the integer digits without leading zeros, empty when the rounded
// integer part is zero; frac_part: exactly d digits.
// Example: round_to_decimals(1234.5678f, 3) = {"1234", "568"};
//          round_to_decimals(0.25f, 1) = {"", "2"}.
struct FixedDigits {
    std::string int_part;
    std::string frac_part;
};
FixedDigits round_to_decimals(float v, int d);

// |v| rounded half-to-even to n >= 1 significant digits, for finite nonzero v:
// |v| ~= 0.d1d2...dn * 10^point, i.e. digits has exactly n characters with
// d1 != '0' and `point` is the decimal exponent of the position after
// which the point would stand (1 for 1.0 .. 9.99, 0 for 0.1 .. 0.999, -1 for
// 0.01 ..). Rounding 9.99..9 up moves `point` by one.
// Example: round_to_significant(0.05f, 9) = {"500000007", -1}.
struct SignificantDigits {
    std::string digits;
    int point = 0;
};
SignificantDigits round_to_significant(float v, int n);

}  // namespace textrec
