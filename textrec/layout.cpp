// Parsing of edit-descriptor layouts (see layout.h).
#include "layout.h"

#include <cctype>
#include <limits>

namespace textrec {
namespace {

// Turns the text of a layout into a flat list of FieldSpec by recursive descent, with one cursor,
// pos_, that moves only forward. parse_list collects items until the text or the group ends;
// parse_item reads one of them, calling parse_list again for a group and copying the result as
// often as the repeat count says. A syntax error throws from fail, so no partial list reaches the
// caller. The to_string functions go the other way, from list to text.
class Parser {
public:
    explicit Parser(std::string_view t) : text_(t) {}

    Layout parse_all() {
        Layout out;
        parse_list(out, /*nested=*/false);
        skip_blanks();
        if (pos_ != text_.size()) fail("unexpected character");
        return out;
    }

private:
    // The position is one-based and is where the cursor stands, which may be one past the text:
    // "A4,I" fails with a missing width at position 5.
    [[noreturn]] void fail(const std::string& what) const {
        throw LayoutError("layout \"" + std::string(text_) + "\": " + what + " at position " +
                          std::to_string(pos_ + 1));
    }
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool at_end() const { return pos_ >= text_.size(); }
    // NUL at the end lets callers compare the next character without testing for the end first.
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    // Reads an unsigned number if one is next; returns -1 when none.
    long read_number() {
        skip_blanks();
        if (at_end() || !std::isdigit(static_cast<unsigned char>(peek()))) return -1;
        long v = 0;
        while (!at_end() && std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (peek() - '0');
            // Tested after each digit, so v cannot overflow even a 32-bit long, and the later
            // casts to int lose nothing. 1000000 itself passes.
            if (v > 1000000) fail("number too large");
            ++pos_;
        }
        return v;
    }
    int require_number(const char* what) {
        long v = read_number();
        if (v < 0) fail(std::string("missing ") + what);
        return static_cast<int>(v);
    }

    // list := [item {[,] item}]   ending at ')' (nested) or at the end
    void parse_list(Layout& out, bool nested) {
        bool need_item = false;  // after a comma an item must follow
        bool first = true;
        for (;;) {
            skip_blanks();
            if (at_end()) {
                if (nested) fail("missing ')'");
                if (need_item) fail("missing descriptor after ','");
                return;
            }
            // The ')' is left in place for parse_item to step over. An empty group is accepted and
            // adds nothing.
            if (peek() == ')') {
                if (!nested) fail("unbalanced ')'");
                if (need_item) fail("missing descriptor after ','");
                return;
            }
            if (peek() == ',') {
                // Refuses ",A4" at its first comma and "A4,,I2" at its second. A comma is
                // otherwise optional: "A4I2" reads as "A4,I2".
                if (first || need_item) fail("empty descriptor");
                ++pos_;
                need_item = true;
                continue;
            }
            parse_item(out);
            need_item = false;
            first = false;
        }
    }

    void parse_item(Layout& out) {
        skip_blanks();
        char c = peek();
        if (c == '\'' || c == '"') {
            out.push_back(parse_literal());
            return;
        }
        long count = read_number();
        skip_blanks();
        if (at_end()) fail("missing descriptor after count");
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
        // Before X the number is a width, not a repeat: "8X" is one Skip of 8 columns, while
        // "2(8X)" gives two.
        if (c == 'X') {
            ++pos_;
            if (count == 0) fail("zero width");
            FieldSpec s;
            s.kind = FieldKind::Skip;
            s.width = count < 0 ? 1 : static_cast<int>(count);
            out.push_back(s);
            return;
        }
        if (count == 0) fail("zero repeat count");
        const long repeat = count < 0 ? 1 : count;
        Layout one;
        if (c == '(') {
            ++pos_;
            // A layout written inside parentheses arrives here as a group with repeat 1. The
            // nested call either returns on the ')' or throws, so the step after it passes exactly
            // that character.
            parse_list(one, /*nested=*/true);
            ++pos_;  // the ')'
        } else if (c == 'A' || c == 'I' || c == 'F') {
            ++pos_;
            FieldSpec s;
            if (c == 'A') {
                s.kind = FieldKind::Text;
                long w = read_number();
                // Width 0 is how a bare A is stored, so a written "A0" is refused to keep the two
                // apart.
                if (w == 0) fail("zero width");
                s.width = w < 0 ? 0 : static_cast<int>(w);
            } else if (c == 'I') {
                s.kind = FieldKind::Integer;
                s.width = require_number("width");
                if (s.width == 0) fail("zero width");
            } else {
                s.kind = FieldKind::Real;
                s.width = require_number("width");
                if (s.width == 0) fail("zero width");
                skip_blanks();
                if (peek() != '.') fail("missing '.d' after F width");
                ++pos_;
                // "F8.0" is valid, but the digit must be there: "F8." fails.
                s.decimals = require_number("decimals");
            }
            one.push_back(s);
        } else if (c == '\'' || c == '"') {
            fail("repeat count before a literal");
        } else {
            fail(std::string("unknown descriptor '") + peek() + "'");
        }
        // Tested before copying and at each nesting level, so nested counts fail before memory is
        // spent on the copies. Worked in double because the product can reach 1e12, too much for
        // 32-bit integers. "1000(1000A1)" makes exactly 1000000 and passes; "1001(1000A1)" does
        // not.
        if (static_cast<double>(out.size()) + static_cast<double>(repeat) * one.size() > 1e6) {
            fail("layout too long");
        }
        for (long r = 0; r < repeat; ++r) out.insert(out.end(), one.begin(), one.end());
    }

    // Only the kind of quote that opened the literal can end it; the other kind is an ordinary
    // character. The source 'it''s' gives it's, width 4.
    FieldSpec parse_literal() {
        const char q = peek();
        ++pos_;
        FieldSpec s;
        s.kind = FieldKind::Literal;
        for (;;) {
            if (at_end()) fail("unterminated literal");
            char c = text_[pos_++];
            if (c == q) {
                if (peek() == q) {  // doubled quote
                    s.literal += q;
                    ++pos_;
                    continue;
                }
                break;
            }
            s.literal += c;
        }
        s.width = static_cast<int>(s.literal.size());
        return s;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

Layout parse_layout(std::string_view text) { return Parser(text).parse_all(); }

std::string to_string(const FieldSpec& spec) {
    switch (spec.kind) {
        case FieldKind::Text: return spec.width == 0 ? "A" : "A" + std::to_string(spec.width);
        case FieldKind::Integer: return "I" + std::to_string(spec.width);
        case FieldKind::Real: return "F" + std::to_string(spec.width) + "." + std::to_string(spec.decimals);
        case FieldKind::Skip: return std::to_string(spec.width) + "X";
        // Written in single quotes whichever kind the source used, so an inner single quote is
        // doubled for parse_literal to read back as one.
        case FieldKind::Literal: {
            std::string s = "'";
            for (char c : spec.literal) {
                s += c;
                if (c == '\'') s += c;
            }
            return s + "'";
        }
    }
    return "?";
}

// Repeats are not folded back: "2(I4,1X)" comes out as "(I4,1X,I4,1X)".
std::string to_string(const Layout& layout) {
    std::string s = "(";
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (i) s += ',';
        s += to_string(layout[i]);
    }
    return s + ")";
}

// Skip and Literal take no value and are left out: "(A4,8X,I2)" gives 2.
std::size_t data_field_count(const Layout& layout) {
    std::size_t n = 0;
    for (const auto& f : layout) n += f.is_data() ? 1 : 0;
    return n;
}

}  // namespace textrec
