// Text from packets (and other files) shown on the console: only printable
// ASCII reaches the terminal, so that no recording can send control or
// escape sequences to the user's screen.
#pragma once

#include <cstddef>
#include <string>

namespace pk {

// The text up to its first NUL (at most `max` characters), each byte outside
// printable ASCII (0x20-0x7E) shown as "?".
std::string Printable(const char* text, std::size_t max);
// One character as Printable shows it.
char Printable_char(char c);

}  // namespace pk
