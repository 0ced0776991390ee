// Free-format (list-directed) reading.
//
// One read statement of k items:
//  1. starts at the next record of the source;
//  2. values are separated by one or more blanks (space or tab), by a comma
//     with optional blanks around it, or by the end of a record; when a
//     record ends before all k items are filled, reading continues with the
//     next record (blank records are passed over);
//  3. integer items take an optional sign and digits; real items integer,
//     decimal or exponent forms (E or D) and NaN/Inf/Infinity; text items a
//     value in apostrophes or quotation marks (a doubled quote inside stands
//     for one; the value may continue over a record end, which adds nothing)
//     or an unquoted run of characters up to the next blank, comma, slash or
//     record end; the value is truncated to its leftmost L characters or
//     blank padded to L;
//  4. a slash ends the read and the items not yet filled keep their values;
//     a null value (two commas with only blanks between, or a comma first in
//     the read) leaves its item unchanged; r*v stands for r copies of v and
//     r* for r null values (copies beyond the last item are dropped);
//  5. after the k-th item (or the slash) the rest of the current record is
//     discarded: the next read starts at the following record;
//  6. reaching the end of the source before the k-th item is filled is the
//     end-of-file condition (items filled until then keep their new values);
//     a value that does not fit its item's kind is a ConversionError.
// A read of zero items consumes one record (skip record).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fields.h"
#include "items.h"

namespace textrec {

// Where a free-format read takes its records from.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // The next record (without its line end), or false at end of file.
    virtual bool next_record(std::string& record) = 0;
};

// An in-memory source: the records of a text split by the file rules of
// textfile.h (records end at LF, one CR before the LF is removed, a last
// line without LF is still a record). Handy for tests.
class StringSource : public RecordSource {
public:
    explicit StringSource(std::string_view text);
    bool next_record(std::string& record) override;
    // Number of records handed out so far.
    std::size_t consumed() const { return next_; }

private:
    std::vector<std::string> records_;
    std::size_t next_ = 0;
};

// Splits a text into records (see StringSource).
std::vector<std::string> split_records(std::string_view text);

// Result of one free-format read.
enum class ReadStatus {
    Ok,         // every item filled, or a slash ended the read
    EndOfFile,  // the source ran out before the last item was filled
};

// Performs one free-format read of `items` from `source`.
// Throws ConversionError for a value that does not fit its item (the
// message names the item number and quotes the value).
ReadStatus decode_free(RecordSource& source, std::span<const In> items);
ReadStatus decode_free(RecordSource& source, std::initializer_list<In> items);

}  // namespace textrec
