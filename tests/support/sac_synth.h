// Writes synthetic SAC files (binary header version 6, big-endian) with the
// header fields the converter fills, for tests and benchmarks of programs
// that read its output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sacsynth {

struct Spec {
    float delta = 0.01f;  // DELTA; NaN or <= 0 to write an unusable header
    int year = 2026, jday = 351, hour = 12, minute = 0, second = 0, msec = 0;  // NZ reference time
    std::string station = "STA01";                                             // KSTNM (at most 8 characters)
    std::string component = "9F12-HHZ";  // KCMPNM (at most 8 characters)
    std::string network = "-12345";      // KNETWK
    std::string location = "-12345";     // KHOLE
    float origin = -12345.0f;            // O
    int32_t nvhdr = 6;
    int64_t npts = -1;  // NPTS; -1: the number of samples written
};

// The file name the converter gives a channel starting at the reference
// time plus offset_ms: YYYYDDDHHMMSSmmm_NAME_S_C.sac.
std::string file_name(const Spec& s, const std::string& name5, int stream, int channel,
                      int64_t offset_ms = 0);

void write(const std::filesystem::path& path, const Spec& spec, const std::vector<float>& samples);

// npts samples from sample(k), written in chunks (for files too long to
// hold in memory twice).
void write_generated(const std::filesystem::path& path, const Spec& spec, uint64_t npts,
                     const std::function<float(uint64_t)>& sample);

}  // namespace sacsynth
