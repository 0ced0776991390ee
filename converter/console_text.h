// Text from packets (and other files) shown on the console or written to the
// logs: only printable ASCII is written, so that no recording can send
// control or escape sequences to the user's screen, not even through a
// `cat` of a log file.  Names (paths typed by the user, INI paths) are shown
// escaped instead, so that every byte of them can still be told.
#pragma once

#include <cstddef>
#include <string>

namespace pk {

// The text up to its first NUL (at most `max` characters), each byte outside
// printable ASCII (0x20-0x7E) shown as "?".
std::string Printable(const char* text, std::size_t max);
// One character as Printable shows it.
char Printable_char(char c);
// A fixed-width packet field of `width` bytes: each byte as Printable_char
// shows it, except NUL, which stays (a "%.Ns" print of the copy, or of any
// part of it, stops where it stopped on the field).
std::string Printable_field(const char* field, std::size_t width);
// A name as the console and the log headers show it: control bytes (and
// bytes that are no part of a UTF-8 character, or a C1 control) as "\n",
// "\r", "\t" or "\xHH"; everything else, UTF-8 letters included, as it is.
std::string Shown_name(const std::string& name);

}  // namespace pk
