#include "console_text.h"

#include <cstring>

namespace pk {

char Printable_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E ? c : '?';
}

std::string Printable(const char* text, std::size_t max) {
    std::string s(text, strnlen(text, max));
    for (char& c : s) c = Printable_char(c);
    return s;
}

}  // namespace pk
