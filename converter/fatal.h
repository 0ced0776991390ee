// Fatal endings of pk_sac: numbered messages and exit statuses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Closes the main files, prints the message of the code (with text where
// the message shows one) on stdout and exits with the code.
[[noreturn]] void shut_down(uint8_t code, const std::string& text = "");
// Closes whichever of FdIn, FdQcc and FdLog is open; returns how many.
int fcloseall();
// Opens path in mode "a+b" through fopen_pk; fatal code 20 on failure.
FILE* open_file(const std::string& path);
