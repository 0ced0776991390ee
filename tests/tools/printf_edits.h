// Expected field texts of the batch programs' records computed with the C
// library's printf (exact, ties to even in the default rounding mode), so
// that generated-input tests do not use the library under test to build
// their expectations.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace printf_edits {

inline std::string rjust(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// Fw.d (d >= 1) of a finite value: the 0 before the point only when it
// fits, asterisks when the text does not fit.
inline std::string fixed(float v, int w, int d) {
    const std::size_t uw = static_cast<std::size_t>(w);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(v));
    std::string s = buf;
    if (s.size() > uw) {
        if (s.rfind("0.", 0) == 0) {
            s.erase(0, 1);
        } else if (s.rfind("-0.", 0) == 0) {
            s.erase(1, 1);
        }
    }
    return s.size() > uw ? std::string(uw, '*') : rjust(s, uw);
}

// Iw.
inline std::string integer(std::int32_t v, int w) {
    const std::string s = std::to_string(v);
    const std::size_t uw = static_cast<std::size_t>(w);
    return s.size() > uw ? std::string(uw, '*') : rjust(s, uw);
}

// A free-format record holding one finite real: a blank and 16 columns,
// fixed-point with 9 significant digits when the rounded magnitude is zero
// or in [0.1, 1e9), else d.ddddddddE+xx.
inline std::string free_real_record(float v) {
    const std::string sign = std::signbit(v) ? "-" : "";
    if (v == 0.0f) return " " + rjust(sign + "0.00000000", 12) + "    ";
    const double mag = std::fabs(static_cast<double>(v));
    char e[64];
    std::snprintf(e, sizeof e, "%.8E", mag);
    const int x = std::atoi(std::strchr(e, 'E') + 1);
    if (x >= -1 && x <= 8) {
        char f[64];
        std::snprintf(f, sizeof f, "%#.*f", 8 - x, mag);
        return " " + rjust(sign + f, 12) + "    ";
    }
    return " " + rjust(sign + e, 16);
}

}  // namespace printf_edits
