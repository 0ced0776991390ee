// Command line, run set-up and the help screen of pk_sac.
#pragma once

#include <cstdint>
#include <string>

namespace pk {

// Prints the help screen on stdout; never ends the program itself.
void syntax();
// The whole program: banner, switches, paths, main files, echo, conversion.
// Returns the exit status.
int pk_main(int argc, char** argv);

// Pieces of the set-up, open to tests.

// Applies one switch argument (it begins with "-") to the run settings.
// False when the letter is unknown or the value is not accepted.
bool Switch_apply(const char* arg);
// Leading unsigned number with automatic base (0x hexadecimal, leading 0
// octal, else decimal); no digits give 0 (the -S and -T values).
uint32_t Cmd_unsigned(const char* text);
// Last path component of an input path without the part from its last ".".
std::string Base_name(const std::string& path);
// The station file kept with the system's configuration, looked for last.
inline constexpr const char* Ini_system_path = "/etc/seismo-toolchest/pku.ini";
// The INI path before the existence test: PKU when set (whether or not that
// file exists), else "pku.ini" in the working directory when there is one,
// else "pku.ini" beside the program when there is one, else `system_ini`
// when it exists; when none exists, the path beside the program (named as
// missing in the settings echo).
std::string Ini_path(const char* pku, const std::string& dir_org, const std::string& program,
                     const std::string& system_ini = Ini_system_path);

}  // namespace pk
