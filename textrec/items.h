// Typed items of a read or write statement (value kinds):
// text of a fixed length L (blank padded on the right), 32-bit signed
// integer, and IEEE binary32 real. There is deliberately no double: the
// batch programs compute in single precision only.
//
// Reading fills destinations (In); writing takes values (Out). Both are small
// non-owning views meant to be built in the argument list of one call:
//
//     std::string stid(4, ' ');     // text of length 4
//     float secs = 0.0f;
//     std::int32_t digit = 0;
//     in.read_fixed(layout, {stid, secs, digit});
//     out.write_fixed(layout, {stid, "+", digit, secs});
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textrec {

// A text destination of fixed length L. Storing a value always leaves the
// string exactly L characters long (truncated or blank padded per the rule
// of the read in question).
struct TextRef {
    std::string* str;
    std::size_t length;
};

// A text destination of length `length`; the string is resized (with blanks)
// whenever a value is stored into it.
inline TextRef text(std::string& s, std::size_t length) { return TextRef{&s, length}; }

// A destination of a read: text, integer or real.
class In {
public:
    enum class Kind { Text, Integer, Real };

    // Text destination whose length L is the string's current size.
    // (Size the string first: std::string name(4, ' ').)
    In(std::string& s) : kind_(Kind::Text), text_{&s, s.size()} {}
    In(TextRef t) : kind_(Kind::Text), text_(t) {}
    In(std::int32_t& v) : kind_(Kind::Integer), int_(&v) {}
    In(float& v) : kind_(Kind::Real), real_(&v) {}
    In(double&) = delete;  // single precision only

    Kind kind() const { return kind_; }
    std::size_t text_length() const { return text_.length; }

    // Stores a value; the kind must match (checked by the callers).
    void set_text(std::string_view value_already_sized) const { text_.str->assign(value_already_sized); }
    void set_int(std::int32_t v) const { *int_ = v; }
    void set_real(float v) const { *real_ = v; }

    // Current value (used when a read leaves an item unchanged).
    const std::string& text_value() const { return *text_.str; }

private:
    Kind kind_;
    TextRef text_{nullptr, 0};
    std::int32_t* int_ = nullptr;
    float* real_ = nullptr;
};

// A value of a write: text (written as it is, trailing blanks included),
// integer or real. The viewed text must outlive the call.
class Out {
public:
    enum class Kind { Text, Integer, Real };

    Out(std::string_view s) : kind_(Kind::Text), text_(s) {}
    Out(const std::string& s) : kind_(Kind::Text), text_(s) {}
    Out(const char* s) : kind_(Kind::Text), text_(s) {}
    Out(std::int32_t v) : kind_(Kind::Integer), int_(v) {}
    Out(float v) : kind_(Kind::Real), real_(v) {}
    Out(double) = delete;  // single precision only: write 1.0f, not 1.0

    Kind kind() const { return kind_; }
    std::string_view text_value() const { return text_; }
    std::int32_t int_value() const { return int_; }
    float real_value() const { return real_; }

private:
    Kind kind_;
    std::string_view text_;
    std::int32_t int_ = 0;
    float real_ = 0.0f;
};

// Name of an item's kind, for error messages.
inline const char* kind_name(In::Kind k) {
    switch (k) {
        case In::Kind::Text: return "text";
        case In::Kind::Integer: return "integer";
        case In::Kind::Real: return "real";
    }
    return "?";
}
inline const char* kind_name(Out::Kind k) {
    switch (k) {
        case Out::Kind::Text: return "text";
        case Out::Kind::Integer: return "integer";
        case Out::Kind::Real: return "real";
    }
    return "?";
}

}  // namespace textrec
