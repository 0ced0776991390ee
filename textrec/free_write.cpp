// Free-format writing (see free_write.h).
#include "free_write.h"

namespace textrec {

// Appends the items to a string that starts as one blank, leaving number widths to free_int and
// free_real; an empty list yields just that blank.
std::string encode_free(std::span<const Out> items) {
    std::string out = " ";
    bool prev_text = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Out& item = items[i];
        const bool is_text = item.kind() == Out::Kind::Text;
        // Adjacent texts join without a gap: "A", "B", 5 gets a separating blank only before the
        // 5.
        if (i > 0 && !(is_text && prev_text)) out += ' ';
        switch (item.kind()) {
            case Out::Kind::Text: out += item.text_value(); break;
            case Out::Kind::Integer: out += free_int(item.int_value()); break;
            case Out::Kind::Real: out += free_real(item.real_value()); break;
        }
        prev_text = is_text;
    }
    return out;
}

std::string encode_free(std::initializer_list<Out> items) {
    return encode_free(std::span<const Out>(items.begin(), items.size()));
}

}  // namespace textrec
