// The command line of the programs that join the outputs of a campaign's
// jobs (pk_stationxml_merge, pk_mseed_merge): -h/--help, --version, "--"
// and at least two names (the output, then one or more inputs).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "toolchest_version.h"

namespace pk {

// Reads the names into `names`; the status to end with at once (0 after
// the help text or the version, 2 after a bad command line) when there is
// nothing to join.  `usage` prints the help text to a stream.
inline std::optional<int> merge_command_line(int argc, char** argv, const char* program,
                                             void (*usage)(std::FILE*), std::vector<std::string>& names) {
    bool options_end = false;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (!options_end && (a == "-h" || a == "--help")) {
            usage(stdout);
            return 0;
        }
        if (!options_end && a == "--version") {
            std::printf("%s %s\n", program, TOOLCHEST_VERSION);
            return 0;
        }
        if (!options_end && a == "--") {
            options_end = true;
        } else if (!options_end && !a.empty() && a[0] == '-') {
            usage(stderr);
            return 2;
        } else {
            names.push_back(a);
        }
    }
    if (names.size() < 2) {
        usage(stderr);
        return 2;
    }
    return std::nullopt;
}

}  // namespace pk
