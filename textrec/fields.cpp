// Edits and conversions of single fields (see fields.h).
#include "fields.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "decimal.h"

namespace textrec {
namespace {

// Turns numbers and text into output fields, and input fields or free tokens back into values. The
// edit functions build the text first and then fit it to the width, with asterisks for numbers
// that do not fit; digits of finite reals come from the exact routines in decimal.h. The readers
// share two parsers that report a mismatch by returning false, which the public functions turn
// into a ConversionError quoting the original text. Fixed fields lose their blanks before parsing,
// while free tokens are parsed as they stand.
std::string right_justify(const std::string& s, std::size_t w) {
    if (s.size() >= w) return s;
    return std::string(w - s.size(), ' ') + s;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A plain range test does not depend on the locale and accepts negative char values, which isdigit
// does not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Lengths must agree, so INFI matches neither INF nor INFINITY.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// NaN / Inf / Infinity with an optional sign; sets v and returns true.
bool parse_special(std::string_view s, float& v) {
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (iequals(s, "NAN")) {
        v = neg ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (iequals(s, "INF") || iequals(s, "INFINITY")) {
        v = neg ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return true;
    }
    return false;
}

// The real grammar shared by Fw.d fields (blanks already removed) and free
// tokens: [sign] digits [. digits] [(E|D)[sign]digits | sign digits].
// `implied` decimals apply when there is no decimal point. Returns false when
// the text does not match.
bool parse_real_text(std::string_view s, int implied, float& out) {
    // Must come first, because the digit scan below would reject these words for having no digits.
    if (parse_special(s, out)) return true;
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    std::string mant;
    long frac_digits = 0;
    bool point = false;
    // Counts zeros too, which separates 000 from a text without digits; mant is empty for both.
    std::size_t ndigits = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (is_digit(c)) {
            ++ndigits;
            // A dropped zero still counts as a decimal on the next line: 0.050 gives mant 50 and
            // three decimals, hence 50e-3.
            if (!(mant.empty() && c == '0')) mant += c;  // drop leading zeros
            if (point) ++frac_digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (ndigits == 0) return false;
    long exp10 = 0;
    if (i < s.size()) {
        const char c = upper(s[i]);
        if (c == 'E' || c == 'D') {
            // Only the letter is skipped here. A sign standing alone stays for the test below, so
            // 1.5-3 reads as 1.5e-3.
            ++i;
        } else if (c != '+' && c != '-') {
            return false;
        }
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            eneg = s[i] == '-';
            ++i;
        }
        std::size_t edigits = 0;
        for (; i < s.size() && is_digit(s[i]); ++i) {
            ++edigits;
            // Stops growing after nine digits to avoid overflow, but the loop still consumes the
            // rest so that the end check works.
            if (exp10 < 100000000L) exp10 = exp10 * 10 + (s[i] - '0');
        }
        if (edigits == 0 || i != s.size()) return false;
        if (eneg) exp10 = -exp10;
    }
    // An exponent does not cancel the implied decimals: 123E1 with two of them is 12.3.
    if (!point) frac_digits = implied;
    if (mant.empty()) {
        out = neg ? -0.0f : 0.0f;
        return true;
    }
    // value = mant * 10^(exp10 - frac_digits); strtof rounds the exact
    // decimal value correctly (glibc), ties to even in the default mode.
    long e = exp10 - frac_digits;
    if (e > 100000000L) e = 100000000L;
    if (e < -100000000L) e = -100000000L;
    // Written without a decimal point, so the locale's point character cannot affect strtof: -0.05
    // becomes -5e-2.
    const std::string text = (neg ? "-" : "") + mant + "e" + std::to_string(e);
    errno = 0;
    out = std::strtof(text.c_str(), nullptr);  // ERANGE: inf or 0/subnormal, as rounded
    return true;
}

bool parse_int_text(std::string_view s, std::int32_t& out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    if (i == s.size()) return false;
    long long v = 0;
    // The negative side reaches one further, so -2147483648 is accepted. Checking after each digit
    // keeps v far from overflowing.
    const long long limit = neg ? 2147483648LL : 2147483647LL;
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
        if (v > limit) return false;
    }
    out = static_cast<std::int32_t>(neg ? -v : v);
    return true;
}

}  // namespace

// Text too long keeps its left part, and short text is padded on the left: ABCD gives AB in two
// columns. The width must not be negative, since the cast would make it huge.
std::string edit_text(std::string_view value, int w) {
    const std::size_t uw = static_cast<std::size_t>(w);
    if (uw <= value.size()) return std::string(value.substr(0, uw));
    return std::string(uw - value.size(), ' ') + std::string(value);
}

std::string edit_int(std::int32_t value, int w) {
    const std::string s = std::to_string(value);
    const std::size_t uw = static_cast<std::size_t>(w);
    if (s.size() > uw) return std::string(uw, '*');
    return right_justify(s, uw);
}

std::string edit_real(float value, int w, int d) {
    const std::size_t uw = static_cast<std::size_t>(w);
    // Unlike a comparison with zero, signbit also sees the sign of -0.0.
    const bool neg = std::signbit(value);
    if (std::isnan(value)) {
        if (uw < 3) return std::string(uw, '*');
        return right_justify("NaN", uw);
    }
    const std::string sign = neg ? "-" : "";
    if (std::isinf(value)) {
        if (sign.size() + 8 <= uw) return right_justify(sign + "Infinity", uw);
        if (sign.size() + 3 <= uw) return right_justify(sign + "Inf", uw);
        return std::string(uw, '*');
    }
    // NaN and infinities have to be gone by now, because round_to_decimals throws on them.
    const FixedDigits f = round_to_decimals(value, d);
    std::string body = f.int_part + "." + f.frac_part;
    if (f.int_part.empty()) {
        // The 0 before the point is optional, except that "." alone is no
        // number (d == 0).
        if (d == 0 || sign.size() + body.size() + 1 <= uw) body = "0" + body;
    }
    const std::string s = sign + body;
    if (s.size() > uw) return std::string(uw, '*');
    return right_justify(s, uw);
}

// Eleven columns hold the longest value, -2147483648.
std::string free_int(std::int32_t value) { return right_justify(std::to_string(value), 11); }

std::string free_real(float value) {
    if (std::isnan(value)) return right_justify("NaN", 16);
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return right_justify(sign + "Infinity", 16);
    // Zero is handled apart because round_to_significant throws on it.
    if (value == 0.0f) return right_justify(sign + "0.00000000", 12) + "    ";
    const SignificantDigits sd = round_to_significant(value, 9);
    // Covers rounded magnitudes from 0.1 to below 1e9. Sign and body take at most 12 columns, and
    // four blanks bring the width to the 16 of the exponent form.
    if (sd.point >= 0 && sd.point <= 9) {
        std::string body;
        if (sd.point == 0) {
            body = "0." + sd.digits;
        } else {
            const std::size_t p = static_cast<std::size_t>(sd.point);
            body = sd.digits.substr(0, p) + "." + sd.digits.substr(p);
        }
        return right_justify(sign + body, 12) + "    ";
    }
    // The point moves behind the first digit, which lowers the exponent by one: 0.05f has point -1
    // and prints as 5.00000007E-02.
    const int e = sd.point - 1;
    const int ae = e < 0 ? -e : e;
    std::string exp = std::to_string(ae);
    if (exp.size() < 2) exp.insert(0, 2 - exp.size(), '0');
    const std::string body =
        sign + sd.digits.substr(0, 1) + "." + sd.digits.substr(1) + "E" + (e < 0 ? "-" : "+") + exp;
    return right_justify(body, 16);
}

// A field wider than the variable keeps its rightmost characters, so ABCDEF read into four gives
// CDEF; a narrower one is padded on the right.
std::string read_text_field(std::string_view field, std::size_t length) {
    if (field.size() >= length) return std::string(field.substr(field.size() - length));
    return std::string(field) + std::string(length - field.size(), ' ');
}

// Blanks vanish wherever they stand, so "1 2" reads as 12, and an all-blank field is 0.
std::int32_t read_int_field(std::string_view field) {
    std::string s;
    for (char c : field) {
        if (c != ' ') s += c;
    }
    if (s.empty()) return 0;
    std::int32_t v = 0;
    if (!parse_int_text(s, v)) {
        throw ConversionError("bad integer " + quoted(field));
    }
    return v;
}

// The d decimals apply only to text without a point: 12345 with d = 2 is 123.45.
float read_real_field(std::string_view field, int d) {
    std::string s;
    for (char c : field) {
        if (c != ' ') s += c;
    }
    if (s.empty()) return 0.0f;
    float v = 0.0f;
    if (!parse_real_text(s, d, v)) {
        throw ConversionError("bad real " + quoted(field));
    }
    return v;
}

// An empty token is an error here, not 0 as in a blank field.
std::int32_t parse_free_int(std::string_view token) {
    std::int32_t v = 0;
    if (!parse_int_text(token, v)) throw ConversionError("bad integer " + quoted(token));
    return v;
}

float parse_free_real(std::string_view token) {
    float v = 0.0f;
    if (!parse_real_text(token, 0, v)) throw ConversionError("bad real " + quoted(token));
    return v;
}

}  // namespace textrec
