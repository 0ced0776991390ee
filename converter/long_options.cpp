/*
 * Matches one "--" argument against a table and runs the matching row's apply function, which
 * checks the value and stores it in the run settings. Long_option_apply separates name from value
 * and returns the row's outcome. The help list is printed from the same kind of table, so one row
 * serves both.
 */
#include "long_options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "run_settings.h"

namespace pk {

namespace {

const LONG_OPTION_T Pk_sac_options[] = {
    {"--help", nullptr, "this help screen and this list", [](const char*) { return Long_outcome::help; }},
    {"--version", nullptr, "the version of pk_sac", [](const char*) { return Long_outcome::version; }},
    {"--sac-metadata", nullptr, "station, network, channel and orientation in the SAC headers",
     [](const char*) {
         Sac_metadata = 1;
         return Long_outcome::accepted;
     }},
    {"--mseed", "DIR", "every channel also into the miniSEED archive (SDS layout) DIR",
     [](const char* value) {
         if (value[0] == '\0') return Long_outcome::refused;
         Mseed_dir = value;
         return Long_outcome::accepted;
     }},
    {"--mseed-record", "BYTES", "miniSEED record length: 4096 (default) or 512",
     [](const char* value) {
         // Comparing the text first means std::stoi sees only "4096" or "512" and cannot throw;
         // "0512" is refused.
         const std::string v = value;
         if (v != "4096" && v != "512") return Long_outcome::refused;
         Mseed_record = std::stoi(v);
         return Long_outcome::accepted;
     }},
    {"--stationxml", "FILE", "StationXML of every unit and channel seen into FILE",
     [](const char* value) {
         if (value[0] == '\0') return Long_outcome::refused;
         Stationxml_file = value;
         return Long_outcome::accepted;
     }},
};

}  // namespace

std::span<const LONG_OPTION_T> Long_options() { return Pk_sac_options; }

Long_outcome Long_option_apply(std::span<const LONG_OPTION_T> table, int argc, char** argv, int& i) {
    const char* arg = argv[i];
    // Only the first "=" splits, so "--mseed=a=b" gives the value "a=b"; "--mseed=" gives an empty
    // value, which that row refuses.
    const char* eq = std::strchr(arg, '=');
    const size_t name_len = eq != nullptr ? static_cast<size_t>(eq - arg) : std::strlen(arg);
    for (const LONG_OPTION_T& opt : table) {
        // The lengths must agree as well as the bytes, so "--mseed-record=512" (name_len 14)
        // passes over the "--mseed" row and no abbreviation matches.
        if (std::strlen(opt.name) != name_len || std::strncmp(opt.name, arg, name_len) != 0) continue;
        if (opt.value_name == nullptr) return eq != nullptr ? Long_outcome::refused : opt.apply(nullptr);
        if (eq != nullptr) return opt.apply(eq + 1);
        if (i + 1 >= argc) return Long_outcome::refused;
        // Whatever argument follows is taken as the value, even one beginning with "--".
        return opt.apply(argv[++i]);
    }
    return Long_outcome::refused;
}

void Long_options_help(std::span<const LONG_OPTION_T> table) {
    std::printf("\r\nLong options (exact spelling, anywhere on the command line):");
    for (const LONG_OPTION_T& opt : table) {
        std::string shown = opt.name;
        if (opt.value_name != nullptr) shown += std::string(" ") + opt.value_name;
        std::printf("\r\n   %-20s %s", shown.c_str(), opt.help);
    }
    std::printf("\r\n");
}

}  // namespace pk
