// Fatal endings of pk_sac: numbered messages and exit statuses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Thrown by shut_down in place of ending the process, when asked for.
struct FatalEnd {
    int status;
};
// On: shut_down does its work and throws FatalEnd{code} instead of exiting
// (for a harness that runs many conversions in one process).
void Fatal_set_throw(bool on);

// Closes the main files, prints the message of the code (with text where
// the message shows one) on stdout and exits with the code.
[[noreturn]] void shut_down(uint8_t code, const std::string& text = "");
// Closes whichever of FdIn, FdQcc and FdLog is open, in that order, sets it
// to null and returns how many it closed.  Per-unit and SAC files are left
// alone.  (The C library of this platform declares a GNU extension of the
// same name and signature in <stdio.h>; this definition takes its place in
// pk_sac, which never wants every stream of the process closed.)
int fcloseall();
// Opens path in mode "a+b" through fopen_pk; fatal code 20 on failure.
FILE* open_file(const std::string& path);
// Message format of a fatal code ("%s" where the text goes); codes outside
// the table share the "Unknown error" message.
const char* fatal_message(uint8_t code);
