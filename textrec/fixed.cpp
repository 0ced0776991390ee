// Fixed-column records (see fixed.h).
#include "fixed.h"

#include <stdexcept>

namespace textrec {
namespace {

// Converts between one record string and typed items by walking a layout from left to right. Both
// directions refuse surplus items first, then pair data descriptors with items in order, while the
// other descriptors only move the column or add output. Converting a single field is left to the
// functions of fields.h; the code here does the column arithmetic and kind checks. The
// initializer_list overloads forward to the span versions.
bool matches(FieldKind f, In::Kind k) {
    return (f == FieldKind::Text && k == In::Kind::Text) ||
           (f == FieldKind::Integer && k == In::Kind::Integer) ||
           (f == FieldKind::Real && k == In::Kind::Real);
}
bool matches(FieldKind f, Out::Kind k) {
    return (f == FieldKind::Text && k == Out::Kind::Text) ||
           (f == FieldKind::Integer && k == Out::Kind::Integer) ||
           (f == FieldKind::Real && k == Out::Kind::Real);
}

// Fewer items than data descriptors is accepted, because both walks stop at the first data
// descriptor without an item. Surplus items throw before anything is stored or written.
void check_count(const Layout& layout, std::size_t items) {
    const std::size_t n = data_field_count(layout);
    if (items > n) {
        throw std::logic_error("layout " + to_string(layout) + " has " + std::to_string(n) +
                               " data descriptors for " + std::to_string(items) + " items");
    }
}

}  // namespace

void decode_fixed(std::string_view record, const Layout& layout, std::span<const In> items) {
    check_count(layout, items.size());
    std::size_t col = 0;  // 0-based column of the next field
    std::size_t next = 0;
    for (const FieldSpec& spec : layout) {
        if (!spec.is_data()) {
            col += static_cast<std::size_t>(spec.width);
            continue;
        }
        if (next == items.size()) return;
        const In& item = items[next++];
        if (!matches(spec.kind, item.kind())) {
            throw std::logic_error("descriptor " + to_string(spec) + " cannot read a " +
                                   kind_name(item.kind()) + " item");
        }
        // Width 0 takes the item's own text length, so a destination of 4 characters reads 4
        // columns.
        const std::size_t w = spec.width == 0 ? item.text_length() : static_cast<std::size_t>(spec.width);
        std::string field;
        // substr throws when its start lies past the end, hence the test. For record "AB12" with
        // col 2 and w 4 the field is "12", padded below to "12  "; beyond the record it is all
        // blanks.
        if (col < record.size()) field = std::string(record.substr(col, w));
        if (field.size() < w) field.append(w - field.size(), ' ');
        try {
            switch (spec.kind) {
                case FieldKind::Text: item.set_text(read_text_field(field, item.text_length())); break;
                case FieldKind::Integer: item.set_int(read_int_field(field)); break;
                case FieldKind::Real: item.set_real(read_real_field(field, spec.decimals)); break;
                default: break;
            }
        } catch (const ConversionError& e) {
            // Columns are reported 1-based and inclusive: col 4 with w 3 gives "5-7".
            throw ConversionError(std::string(e.what()) + " for " + to_string(spec) + " in columns " +
                                  std::to_string(col + 1) + "-" + std::to_string(col + w));
        }
        col += w;
    }
}

void decode_fixed(std::string_view record, const Layout& layout, std::initializer_list<In> items) {
    decode_fixed(record, layout, std::span<const In>(items.begin(), items.size()));
}

std::string encode_fixed(const Layout& layout, std::span<const Out> items) {
    check_count(layout, items.size());
    std::string out;
    std::size_t pending = 0;  // blanks of nX, written only before a later field
    std::size_t next = 0;
    for (const FieldSpec& spec : layout) {
        if (spec.kind == FieldKind::Skip) {
            pending += static_cast<std::size_t>(spec.width);
            continue;
        }
        if (spec.kind == FieldKind::Literal) {
            // A literal counts as a later field, so it releases the held blanks even when no item
            // follows.
            out.append(pending, ' ');
            pending = 0;
            out += spec.literal;
            continue;
        }
        // Leaving here drops blanks still pending. With no items, 3 skipped columns, literal "A",
        // 2 skipped columns and an integer descriptor give "   A".
        if (next == items.size()) break;
        const Out& item = items[next++];
        if (!matches(spec.kind, item.kind())) {
            throw std::logic_error("descriptor " + to_string(spec) + " cannot write a " +
                                   kind_name(item.kind()) + " item");
        }
        out.append(pending, ' ');
        pending = 0;
        switch (spec.kind) {
            case FieldKind::Text: {
                // Width 0 writes the whole text at its current size.
                const int w = spec.width == 0 ? static_cast<int>(item.text_value().size()) : spec.width;
                out += edit_text(item.text_value(), w);
                break;
            }
            case FieldKind::Integer: out += edit_int(item.int_value(), spec.width); break;
            case FieldKind::Real: out += edit_real(item.real_value(), spec.width, spec.decimals); break;
            default: break;
        }
    }
    return out;
}

std::string encode_fixed(const Layout& layout, std::initializer_list<Out> items) {
    return encode_fixed(layout, std::span<const Out>(items.begin(), items.size()));
}

}  // namespace textrec
