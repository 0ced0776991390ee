// Reads SAC files (binary header version 6, big-endian) back for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sacread {

struct SacFile {
    bool ok = false;             // the file could be read and has a whole header
    uint64_t size = 0;           // bytes on disk
    float f[70] = {};            // floating header words (DELTA = f[0], B = f[5], E = f[6], ...)
    int32_t i[40] = {};          // integer, enumerated and logical words 70-109 (NPTS = i[9])
    std::string chars;           // the 192 character bytes
    std::vector<float> samples;  // every sample after the header

    int32_t npts() const { return i[9]; }
    float delta() const { return f[0]; }
    // Character field at byte offset off (from the start of the character
    // block) and width w, trailing blanks kept.
    std::string text(size_t off, size_t w) const { return chars.substr(off, w); }
    // A finished file: the header's count matches the samples on disk.
    bool finished() const { return ok && npts() >= 0 && size == 632 + 4 * uint64_t(npts()); }
};

SacFile read(const std::filesystem::path& path);

// Every *.sac file below dir, sorted by path.
std::vector<std::filesystem::path> find_all(const std::filesystem::path& dir);

}  // namespace sacread
