// Edit descriptors and fixed-column layouts.
//
// A layout is written the way the programs document it, with or without the
// enclosing parentheses:
//
//     "(A4,8X,A2,1X,F6.3,10X,A1,1X,A1,9X,I1)"
//     "8(F8.3,1X),6(I4,1X)"
//     "A4,'  IS  VNE  ',I2"
//
// Accepted descriptors (letters are case-insensitive, blanks between items
// are ignored outside literals):
//
//     Aw   text, w columns (w >= 1); a bare "A" takes the length of the item
//     Iw   integer, w columns (w >= 1)
//     Fw.d real, w columns, d decimals (w >= 1, 0 <= d)
//     nX   n blank / skipped columns (n >= 1; a bare "X" is 1X)
//     'literal' or "literal"   literal text; a doubled quote inside stands
//          for one quote character
//     r(...) or r<descriptor>  repeat count r >= 1 before a descriptor or a
//          parenthesised group; groups nest
//
// parse_layout expands the repeat counts: the result is the flat ordered
// list of FieldSpec that reading and writing walk from left to right.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace textrec {

// The kind of one element of a fixed-column layout.
enum class FieldKind {
    Text,     // Aw
    Integer,  // Iw
    Real,     // Fw.d
    Skip,     // nX
    Literal,  // quoted literal text
};

// One element of a fixed-column layout.
struct FieldSpec {
    FieldKind kind = FieldKind::Skip;
    int width = 0;        // columns; for Text 0 means "the item's length";
                          // for Literal the literal's length
    int decimals = 0;     // d of Fw.d; 0 otherwise
    std::string literal;  // the characters of a Literal, else empty

    // True for A, I and F: the descriptors that take a value.
    bool is_data() const {
        return kind == FieldKind::Text || kind == FieldKind::Integer || kind == FieldKind::Real;
    }
    friend bool operator==(const FieldSpec&, const FieldSpec&) = default;
};

// An ordered list of field descriptors, repeat counts expanded.
using Layout = std::vector<FieldSpec>;

// A malformed layout string (a programming error, not a run-time I/O error).
class LayoutError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Parses a layout string into its flat list of descriptors.
// Throws LayoutError on malformed text (unknown letter, missing width,
// unbalanced parentheses or quotes, zero repeat count or width, ...).
Layout parse_layout(std::string_view text);

// The descriptor in edit-descriptor notation, e.g. "F8.3", "1X", "'abc'".
std::string to_string(const FieldSpec& spec);

// The whole layout, comma separated and in parentheses, repeats expanded.
std::string to_string(const Layout& layout);

// Number of data descriptors (A, I, F) in the layout.
std::size_t data_field_count(const Layout& layout);

}  // namespace textrec
