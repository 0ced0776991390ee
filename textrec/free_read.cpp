// Free-format (list-directed) reading (see free_read.h).
#include "free_read.h"

#include <cstdint>

namespace textrec {

// Splits text into records and performs list-directed reads over a RecordSource. decode_free
// builds a FreeReader for one call; run() scans separators, repeat counts and values, and store()
// converts each value by its item's kind. The current record, position and item index are shared
// state, so read_quoted() can move to a new record in the middle of a value. The reader is dropped
// afterwards, and with it the unread rest of its record.
std::vector<std::string> split_records(std::string_view text) {
    std::vector<std::string> records;
    std::size_t start = 0;
    // The strict bound keeps a final LF from adding an empty record, while empty lines inside
    // count: "a\n\nb\n" gives "a", "" and "b".
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string rec(text.substr(start, end - start));
        if (!rec.empty() && rec.back() == '\r') rec.pop_back();  // one CR before LF
        records.push_back(std::move(rec));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return records;
}

StringSource::StringSource(std::string_view text) : records_(split_records(text)) {}

bool StringSource::next_record(std::string& record) {
    if (next_ >= records_.size()) return false;
    record = records_[next_++];
    return true;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Ends an unquoted value.
bool is_stop(char c) { return is_blank(c) || c == ',' || c == '/'; }

class FreeReader {
public:
    FreeReader(RecordSource& src, std::span<const In> items) : src_(src), items_(items) {}

    ReadStatus run() {
        // Fetching before looking at the items is what lets a read of zero items consume a record.
        if (!src_.next_record(rec_)) return ReadStatus::EndOfFile;  // rule 1
        pos_ = 0;
        bool pending_sep = false;  // a value was read and its comma not yet seen
        while (next_ < items_.size()) {
            while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
            // pending_sep survives the record change, so a comma opening the next record still
            // belongs to the value before it.
            if (pos_ == rec_.size()) {  // a record end separates like a blank
                if (!src_.next_record(rec_)) return ReadStatus::EndOfFile;
                pos_ = 0;
                continue;
            }
            const char c = rec_[pos_];
            if (c == ',') {
                ++pos_;
                // For "5,,7" the first comma clears the flag set by 5, the second skips item 2,
                // and 7 goes to item 3.
                if (pending_sep) {
                    pending_sep = false;
                } else {
                    ++next_;  // null value: the item keeps its value
                }
                continue;
            }
            if (c == '/') return ReadStatus::Ok;  // slash ends the read
            // A value, perhaps with a repeat count r*.
            std::size_t repeat = 1;
            // Looks ahead without moving pos_, so digits not followed by '*' are read again below
            // as a plain value.
            std::size_t p = pos_;
            while (p < rec_.size() && is_digit(rec_[p])) ++p;
            if (p > pos_ && p < rec_.size() && rec_[p] == '*') {
                const std::string count = rec_.substr(pos_, p - pos_);
                std::size_t r = 0;
                for (char d : count) {
                    r = r * 10 + static_cast<std::size_t>(d - '0');
                    // Stops a long digit run from growing r further; copies beyond the last item
                    // are dropped anyway.
                    if (r > 1000000000) break;
                }
                if (r == 0) conversion_error("bad repeat count \"" + count + "*\"");
                repeat = r;
                pos_ = p + 1;
                if (pos_ == rec_.size() || is_stop(rec_[pos_])) {  // r* : r null values
                    // Advances by the smaller of the count and the items left, so next_ never
                    // passes the end. The flag set next makes a following comma a plain separator:
                    // "2*,7" skips two items and stores 7 in the third.
                    next_ += repeat < items_.size() - next_ ? repeat : items_.size() - next_;
                    pending_sep = true;
                    continue;
                }
            }
            bool quoted = false;
            std::string value;
            if (rec_[pos_] == '\'' || rec_[pos_] == '"') {
                quoted = true;
                if (!read_quoted(value)) return ReadStatus::EndOfFile;
            } else {
                // The value has at least one character, since blanks, commas and slashes were
                // handled before this point. A quote after the first character is ordinary text.
                const std::size_t start = pos_;
                while (pos_ < rec_.size() && !is_stop(rec_[pos_])) ++pos_;
                value = rec_.substr(start, pos_ - start);
            }
            // The text is converted anew for each copy, so one repeated token can fill items of
            // different kinds. "3*1" with two items left is stored twice.
            for (std::size_t k = 0; k < repeat && next_ < items_.size(); ++k) {
                store(items_[next_], value, quoted);
                ++next_;
            }
            pending_sep = true;
        }
        return ReadStatus::Ok;  // rule 5: the rest of the record is discarded
    }

private:
    // next_ is advanced only after a successful store, so next_ + 1 is the 1-based number of the
    // item being filled.
    [[noreturn]] void conversion_error(const std::string& what) const {
        throw ConversionError(what + " for item " + std::to_string(next_ + 1));
    }

    // A quoted value starting at pos_; may continue over record ends.
    // Returns false at end of file inside the quotes.
    bool read_quoted(std::string& value) {
        const char q = rec_[pos_++];
        for (;;) {
            if (pos_ == rec_.size()) {
                if (!src_.next_record(rec_)) return false;
                pos_ = 0;
                continue;
            }
            const char c = rec_[pos_++];
            if (c == q) {
                // A doubled quote is recognised only within one record; a quote ending the record
                // closes the value, whatever the next record starts with.
                if (pos_ < rec_.size() && rec_[pos_] == q) {
                    value += q;
                    ++pos_;
                    continue;
                }
                break;
            }
            value += c;
        }
        // A separator, slash or record end must follow the closing quote, so 'ab'c is an error.
        if (pos_ < rec_.size() && !is_stop(rec_[pos_])) {
            conversion_error("text after closing quote of \"" + value + "\"");
        }
        return true;
    }

    void store(const In& item, const std::string& value, bool quoted) const {
        try {
            switch (item.kind()) {
                case In::Kind::Text: {
                    // Cutting first keeps the subtraction below from wrapping. For length 4,
                    // "ABCDEF" becomes "ABCD" and "AB" becomes "AB  ".
                    std::string v = value.substr(0, item.text_length());
                    v.append(item.text_length() - v.size(), ' ');
                    item.set_text(v);
                    break;
                }
                case In::Kind::Integer:
                    // Thrown inside the try so that the handler below adds the item number and
                    // kind, as for failed conversions.
                    if (quoted) throw ConversionError("bad integer '" + value + "'");
                    item.set_int(parse_free_int(value));
                    break;
                case In::Kind::Real:
                    if (quoted) throw ConversionError("bad real '" + value + "'");
                    item.set_real(parse_free_real(value));
                    break;
            }
        } catch (const ConversionError& e) {
            conversion_error(std::string(e.what()) + " (" + kind_name(item.kind()) + ")");
        }
    }

    RecordSource& src_;
    // A view of the caller's items, which must stay alive until run() returns.
    std::span<const In> items_;
    std::string rec_;
    std::size_t pos_ = 0;
    std::size_t next_ = 0;
};

}  // namespace

ReadStatus decode_free(RecordSource& source, std::span<const In> items) {
    return FreeReader(source, items).run();
}

ReadStatus decode_free(RecordSource& source, std::initializer_list<In> items) {
    return decode_free(source, std::span<const In>(items.begin(), items.size()));
}

}  // namespace textrec
