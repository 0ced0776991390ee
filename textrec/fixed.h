// Fixed-column records: one record read or written by a
// layout of edit descriptors. These work on strings; the file layer
// (textfile.h) applies them record by record.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "fields.h"
#include "items.h"
#include "layout.h"

namespace textrec {

// Reads one record with `layout` into `items`, in order.
//
// The record is consumed from column 1, each descriptor taking the next w
// columns; a short record reads as if padded with blanks; columns after the
// last descriptor are ignored. nX and literals skip their columns.
// A data descriptor must match its item's kind (A - text, I - integer,
// F - real), else std::logic_error. When there are fewer items than data
// descriptors the read stops at the first data descriptor without an item;
// more items than data descriptors is a std::logic_error.
// A field that does not convert throws ConversionError (message names the
// descriptor, its columns and the text); items before it are already stored.
void decode_fixed(std::string_view record, const Layout& layout, std::span<const In> items);
void decode_fixed(std::string_view record, const Layout& layout, std::initializer_list<In> items);

// Writes one record (without its line feed) with `layout` from `items`.
//
// Fields are written left to right, each exactly w columns wide; literals as
// they are; nX writes n blanks only when a later field of the record
// follows, so a trailing nX never lengthens the record. Writing stops at the
// first data descriptor without an item (literals and skips before it are
// still written, trailing skips are not). Kind mismatches and surplus items
// are std::logic_error.
std::string encode_fixed(const Layout& layout, std::span<const Out> items);
std::string encode_fixed(const Layout& layout, std::initializer_list<Out> items);

}  // namespace textrec
