// Single fields: the edit of one value into its columns, and the conversion
// of one field or token back into a value
// (fixed-column reading and writing, and the free-format rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace textrec {

// A field or token that does not fit its item's kind. The message says what
// was wrong and quotes the offending text; the file layer adds the file name.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- fixed-column writing ------------------------------------------------

// Aw from text: if w <= L the leftmost w characters, else w - L blanks and
// the whole text.
std::string edit_text(std::string_view value, int w);

// Iw: right-justified, '-' before negative values, never '+'; w asterisks
// when it needs more than w columns.
std::string edit_int(std::int32_t value, int w);

// Fw.d: |value| rounded half-to-even (exactly, from the binary value) to d
// decimals, right-justified; '-' before a negative value, also when it rounds
// to zero (negative means sign bit set, so -0.0 writes as "-0.000");
// a single 0 before the point when the integer part is zero and a column is
// free (mandatory when d == 0); w asterisks when the text needs more than w
// columns. NaN writes "NaN"; an infinity "Infinity" when sign plus 8
// characters fit, else "Inf" (when sign plus 3 fit), else asterisks; always
// right-justified, '-' when negative.
//   edit_real(1234.5678f, 8, 3) == "1234.568"   edit_real(12345.0f, 8, 3) == "********"
//   edit_real(-0.5f, 8, 3)      == "  -0.500"   edit_real(0.25f, 3, 1)    == "0.2"
//   edit_real(-0.4f, 3, 1)      == "-.4"
std::string edit_real(float value, int w, int d);

// ---- free-format writing (one item, without its separating blank) --------

// An integer in 11 columns, right-justified (wider only when it needs more;
// a 32-bit value never does).
std::string free_int(std::int32_t value);

// A real in 16 columns: fixed-point with 9 significant digits right-justified
// in 12 columns plus 4 blanks when the value is zero or its magnitude rounded
// to 9 significant digits is in [0.1, 1e9); otherwise d.ddddddddE+xx
// right-justified in 16 columns. NaN / Infinity / -Infinity right-justified
// in 16 columns. -0.0 is written "-0.00000000" (sign bit).
//   free_real(1.0f)  == "  1.00000000    "
//   free_real(0.05f) == "  5.00000007E-02"
std::string free_real(float value);

// ---- fixed-column reading ------------------------------------------------

// Aw into text of length L: returns the L characters to store. If w >= L
// the rightmost L characters of the field, else the field left-justified
// and padded with blanks to L. `field` must be exactly w characters.
std::string read_text_field(std::string_view field, std::size_t length);

// Iw: optional sign and decimal digits; blanks (' ') anywhere are ignored;
// an all-blank field is 0. Anything else, a sign without digits, or a value
// outside the 32-bit range is a ConversionError.
std::int32_t read_int_field(std::string_view field);

// Fw.d: optional sign, digits, optional decimal point, optional exponent
// (E or D, either case, followed by an optionally signed integer, or a sign
// directly); blanks anywhere are ignored; an all-blank field is 0.0. With no
// decimal point the digits are scaled by 10^-d (before the exponent
// applies). The exact decimal value is rounded once to the nearest float
// (ties to even; overflow gives an infinity). NaN, INF and INFINITY (any
// case, optionally signed) are accepted as well. Anything else, including a
// field without any mantissa digit, is a ConversionError.
float read_real_field(std::string_view field, int d);

// ---- free-format tokens --------------------------------------------------

// An integer token: optional sign and digits, nothing else (no blanks).
// A value outside the 32-bit range is a ConversionError.
std::int32_t parse_free_int(std::string_view token);

// A real token: integer, decimal or exponent form (E or D, either case, or a
// sign directly after the mantissa), or NaN / Inf / Infinity. Rounded once to
// the nearest float (ties to even); overflow gives an infinity.
float parse_free_real(std::string_view token);

}  // namespace textrec
