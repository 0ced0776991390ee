// Reading of SAC files (binary header version 6, big-endian) for the
// quick-look pages: the header fields the pages show, checked against the
// file's size, and the samples streamed in chunks so that memory stays flat
// whatever the length of the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "sac_format.h"

namespace look {

constexpr size_t SAC_HEADER_BYTES = sacfmt::HEADER_BYTES;

struct SacInfo {
    std::filesystem::path path;
    uint64_t size = 0;   // bytes on disk
    double delta = 0.0;  // seconds per sample (DELTA)
    float depmin = 0.0f, depmax = 0.0f, depmen = 0.0f;
    int64_t npts = 0;
    double reference = 0.0;        // NZYEAR..NZMSEC as seconds since 1970 (UTC)
    double start = 0.0;            // first sample: the time in the file name, else the reference
    std::string station;           // KSTNM without trailing NULs and blanks
    std::string unit;              // the four hexadecimal digits in front of "-" in KCMPNM, else empty
    std::string component;         // KCMPNM after "XXXX-": a channel code (HHZ) or stream-channel (1-3)
    std::string network;           // KNETWK, empty when undefined
    std::string location;          // KHOLE, empty when undefined
    std::optional<double> origin;  // O: seconds from the reference time to the trigger, when set

    // "NET.STA.LOC.CHA" when the headers carry a network, a station and a
    // three-character channel code in KCMPNM (the location may be empty),
    // else empty.
    std::string seed_id() const;

    double duration() const { return double(npts) * delta; }
    double end() const { return start + duration(); }
};

// Reads and checks the header of path.  A file that is too short, not
// version 6, has no positive finite DELTA, or whose size does not match
// 632 + 4 * NPTS (a truncated or unfinished file) gives nothing, and why
// says what is wrong.
std::optional<SacInfo> read_sac_info(const std::filesystem::path& path, std::string& why);

// Seconds since 1970 of a UTC time given as year, day of year (from 1),
// hour, minute, second and millisecond.
double utc_seconds(int year, int yday, int hour, int minute, int second, int msec);

// The first-sample time of a file named as the converter names its SAC
// files: 16 digits YYYYDDDHHMMSSmmm at the start of the name.
std::optional<double> time_from_file_name(const std::string& name);

// Streams the samples of a checked file from sample index first on, calling
// take(samples, count, index_of_first) for each chunk until take returns
// false or the samples end.  Returns false (with why) when the file can no
// longer be read as its header promised.
using SampleSink = std::function<bool(const float*, size_t, uint64_t)>;
bool stream_samples(const SacInfo& info, uint64_t first, const SampleSink& take, std::string& why);

}  // namespace look
