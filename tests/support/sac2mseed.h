// Runs Debian's sac2mseed, an independent SAC reader of the seismological
// tool chain, over a SAC file and returns how many samples it converted.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "pk_run.h"

namespace sac2mseed {

// Path of sac2mseed on PATH, if it is installed.
inline std::optional<std::string> find() {
    const char* path_env = std::getenv("PATH");
    std::string paths = path_env ? path_env : "";
    while (!paths.empty()) {
        const size_t colon = paths.find(':');
        const std::string dir = paths.substr(0, colon);
        paths = colon == std::string::npos ? "" : paths.substr(colon + 1);
        if (!dir.empty() && ::access((dir + "/sac2mseed").c_str(), X_OK) == 0) return dir + "/sac2mseed";
    }
    return std::nullopt;
}

struct Report {
    int samples = -1;  // samples converted, -1 when it read none
    std::string text;  // what it printed
};

// sac2mseed reports on standard error and ends with status 0 even when it
// cannot read a file: its report is what counts.
inline Report convert(const std::string& program, const std::filesystem::path& sac,
                      const std::filesystem::path& workdir) {
    const std::string mseed = (workdir / (sac.filename().string() + ".mseed")).string();
    const pkrun::Result r = pkrun::run(
        "/bin/sh", {"-c", "\"$0\" -v -o \"$1\" \"$2\" 2>&1", program, mseed, sac.string()}, workdir);
    Report rep;
    rep.text = r.out;
    const std::string packed = "Packed 1 trace(s) of ";
    const size_t at = r.out.find(packed);
    if (r.status == 0 && at != std::string::npos && r.out.find("rror") == std::string::npos)
        rep.samples = std::atoi(r.out.c_str() + at + packed.size());
    return rep;
}

}  // namespace sac2mseed
