// Exact decimal expansion of binary32 values and half-to-even rounding of
// decimal digit strings (see decimal.h). No floating-point arithmetic and no
// library formatting is involved, so the result does not depend on the
// rounding mode or on printf.
#include "decimal.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace textrec {
namespace {

// Unsigned big integer, little-endian limbs of base 1e9.
class BigDec {
public:
    explicit BigDec(std::uint64_t v) {
        do {
            limbs_.push_back(static_cast<std::uint32_t>(v % kBase));
            v /= kBase;
        } while (v != 0);
    }
    void mul_small(std::uint32_t m) {  // m < 2^32
        std::uint64_t carry = 0;
        for (auto& l : limbs_) {
            std::uint64_t t = static_cast<std::uint64_t>(l) * m + carry;
            l = static_cast<std::uint32_t>(t % kBase);
            carry = t / kBase;
        }
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }
    std::string to_string() const {
        std::string s = std::to_string(limbs_.back());
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            std::string part = std::to_string(limbs_[i]);
            s.append(9 - part.size(), '0');
            s += part;
        }
        return s;
    }

private:
    static constexpr std::uint64_t kBase = 1000000000ULL;
    std::vector<std::uint32_t> limbs_;
};

// Adds one unit in the last place of a digit string; may lengthen it.
void increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return;
        }
    }
    digits.insert(digits.begin(), '1');
}

// Whether the discarded digits `rest` (most significant first) round the
// kept digits up, half to even on the kept last digit `last` ('0' when the
// kept part is empty).
bool rounds_up(const std::string& rest, char last) {
    if (rest.empty()) return false;
    if (rest[0] > '5') return true;
    if (rest[0] < '5') return false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] != '0') return true;
    }
    return ((last - '0') % 2) != 0;  // exact tie: to even
}

}  // namespace

ExactDecimal exact_decimal(float v) {
    if (!std::isfinite(v)) throw std::domain_error("exact_decimal of a non-finite value");
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t exp_field = (bits >> 23) & 0xffu;
    std::uint32_t mant = bits & 0x7fffffu;
    int e2;
    if (exp_field == 0) {
        e2 = -149;  // subnormal (or zero)
    } else {
        mant |= 0x800000u;
        e2 = static_cast<int>(exp_field) - 150;
    }
    ExactDecimal r;
    if (mant == 0) {
        r.digits = "0";
        r.exponent = 0;
        return r;
    }
    BigDec n(mant);
    if (e2 >= 0) {
        for (int i = 0; i < e2; ++i) n.mul_small(2);
        r.exponent = 0;
    } else {
        // m * 2^e2 = m * 5^-e2 / 10^-e2
        for (int i = 0; i < -e2; ++i) n.mul_small(5);
        r.exponent = e2;
    }
    r.digits = n.to_string();
    while (r.digits.size() > 1 && r.digits.back() == '0') {
        r.digits.pop_back();
        ++r.exponent;
    }
    return r;
}

FixedDigits round_to_decimals(float v, int d) {
    if (d < 0) throw std::invalid_argument("round_to_decimals: negative decimals");
    const ExactDecimal x = exact_decimal(v);
    // value * 10^d = digits * 10^(exponent + d)
    const long shift = static_cast<long>(x.exponent) + d;
    std::string scaled;  // round(value * 10^d), as digits
    if (x.digits == "0") {
        scaled = "0";
    } else if (shift >= 0) {
        scaled = x.digits + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        const std::size_t cut = static_cast<std::size_t>(-shift);
        std::string kept, rest;
        if (cut >= x.digits.size()) {
            rest = std::string(cut - x.digits.size(), '0') + x.digits;
        } else {
            kept = x.digits.substr(0, x.digits.size() - cut);
            rest = x.digits.substr(x.digits.size() - cut);
        }
        const bool up = rounds_up(rest, kept.empty() ? '0' : kept.back());
        if (kept.empty()) kept = "0";
        if (up) increment(kept);
        scaled = kept;
    }
    const std::size_t ud = static_cast<std::size_t>(d);
    if (scaled.size() < ud + 1) scaled.insert(0, ud + 1 - scaled.size(), '0');
    FixedDigits r;
    r.int_part = scaled.substr(0, scaled.size() - ud);
    r.frac_part = scaled.substr(scaled.size() - ud);
    std::size_t nz = r.int_part.find_first_not_of('0');
    r.int_part = nz == std::string::npos ? std::string() : r.int_part.substr(nz);
    return r;
}

SignificantDigits round_to_significant(float v, int n) {
    if (n < 1) throw std::invalid_argument("round_to_significant: n < 1");
    const ExactDecimal x = exact_decimal(v);
    if (x.digits == "0") throw std::domain_error("round_to_significant of zero");
    const std::size_t un = static_cast<std::size_t>(n);
    SignificantDigits r;
    r.point = static_cast<int>(x.digits.size()) + x.exponent;
    if (x.digits.size() <= un) {
        r.digits = x.digits + std::string(un - x.digits.size(), '0');
        return r;
    }
    r.digits = x.digits.substr(0, un);
    const std::string rest = x.digits.substr(un);
    if (rounds_up(rest, r.digits.back())) {
        increment(r.digits);
        if (r.digits.size() > un) {  // 99..9 became 100..0
            r.digits.pop_back();
            ++r.point;
        }
    }
    return r;
}

}  // namespace textrec
