// File helpers used for every file pk_sac opens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pk {

// Opens path with mode; a failed open is retried, with a short pause between
// attempts, until the wall clock has passed the start time plus 5 seconds.
// At least one attempt is made.  Returns the stream or null (errno tells why).
// Modes that write never follow a symbolic link at path: the open fails at
// once (with a message naming the link), as it does when mode holds "x"
// (exclusive creation) and something already exists at path.
FILE* fopen_pk(const std::string& path, const char* mode);
// fopen_pk for the file `name` in the folder open as dirfd (openat): the
// same modes, retries and refusal of a link; `shown` is the path that
// messages name.
FILE* fopen_pk_at(int dirfd, const std::string& name, const char* mode, const std::string& shown);
// True when something exists at path (files and directories alike).
bool fexist(const std::string& path);
// True when anything is at path, a dangling symbolic link included: the test
// for names an output may take.
bool path_taken(const std::string& path);
// "\r\nPress ENTER/RETURN to continue." on stderr, then one character from
// stdin.  When stdin is not a terminal nothing is shown or read: 0xFFFF.
uint16_t any_key();

}  // namespace pk
