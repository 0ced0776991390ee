// File helpers used for every file pk_sac opens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens path with mode; a failed open is retried, with a short pause between
// attempts, until the wall clock has passed the start time plus 5 seconds.
// At least one attempt is made.  Returns the stream or null.
FILE* fopen_pk(const std::string& path, const char* mode);
// True when something exists at path (files and directories alike).
bool fexist(const std::string& path);
// "\r\nPress ENTER/RETURN to continue." on stderr, then one character from stdin.
uint16_t any_key();
