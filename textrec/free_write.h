// Free-format (list-directed) writing (one
// record per write): one write statement makes one record.
//
//  1. the record begins with one blank;
//  2. each item after the first is preceded by one blank, except a text item
//     that directly follows a text item;
//  3. a text item is written unchanged, trailing blanks included;
//  4. an integer item right-justified in 11 columns (free_int);
//  5. a real item in 16 columns (free_real).
//
//     encode_free({5})                  == "           5"
//     encode_free({1.0f})               == "   1.00000000    "
//     encode_free({"Promediando ", 5, " datos"})
//         == " Promediando            5  datos"
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "fields.h"
#include "items.h"

namespace textrec {

// One free-format record, without its line feed.
std::string encode_free(std::span<const Out> items);
std::string encode_free(std::initializer_list<Out> items);

}  // namespace textrec
