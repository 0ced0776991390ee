// Long options of pk_sac: every argument beginning with "--" is looked up
// whole in one table; an option that is not there refuses the command line.
// Adding an option is adding a row (its value, when it takes one, comes after
// "=" or as the next argument: "--mseed=DIR" or "--mseed DIR").
#pragma once

#include <span>

namespace pk {

// What an argument asks of the start-up.
enum class Long_outcome { accepted, refused, help, version };

struct LONG_OPTION_T {
    const char* name;        // as typed, "--" included
    const char* value_name;  // the value in the --help list ("DIR"); null: no value
    const char* help;        // its line in the --help list
    // Applies the option to the run settings; value is null for an option
    // without one.  Anything but `accepted` ends the reading of the command line.
    Long_outcome (*apply)(const char* value);
};

// The long options of pk_sac.
std::span<const LONG_OPTION_T> Long_options();

// Applies argv[i] (it begins with "--") from table.  An option with a value
// that comes as the next argument moves i to that argument.  Unknown names,
// a value given to an option without one and a missing value are refused.
Long_outcome Long_option_apply(std::span<const LONG_OPTION_T> table, int argc, char** argv, int& i);

// The list of long options that --help prints after the help screen.
void Long_options_help(std::span<const LONG_OPTION_T> table);

}  // namespace pk
