// The input recording is never written: every file pk_sac creates or appends
// to is compared with the input before it is opened.
#pragma once

#include <string>

namespace pk {

// True when `out` names the input file (FdIn when it is open, else FileIn):
// the same device and inode when both exist, else the same resolved path.
// A symbolic link to the input counts as the input.
bool Is_input_file(const std::string& out);
// Ends the run before anything is written to `out` when it names the input:
// a message naming both files, then status 20 ("File open error").
void Input_clash_check(const std::string& out);

}  // namespace pk
