/*
 * Loads a whole SAC file into memory, decodes its big-endian words into a SacFile, and lists such
 * files below a directory. The ok flag turns true only after the last decoding step, while size is
 * filled in even for a file shorter than its header.
 */
#include "sac_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sacread {

namespace {

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

float be_float(const unsigned char* p) {
    const uint32_t w = be32(p);
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

}  // namespace

SacFile read(const std::filesystem::path& path) {
    SacFile s;
    std::ifstream in(path, std::ios::binary);
    if (!in) return s;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s.size = bytes.size();
    if (bytes.size() < 632) return s;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (int k = 0; k < 70; ++k) s.f[k] = be_float(p + 4 * k);
    // The 70 floats take 280 bytes, so the integers run from byte 280 to 440, where the characters
    // begin.
    for (int k = 0; k < 40; ++k) s.i[k] = static_cast<int32_t>(be32(p + 280 + 4 * k));
    s.chars.assign(bytes.data() + 440, 192);
    // One to three odd bytes at the end are dropped here but still count in size, so finished() is
    // then false.
    for (size_t off = 632; off + 4 <= bytes.size(); off += 4) s.samples.push_back(be_float(p + off));
    s.ok = true;
    return s;
}

std::vector<std::filesystem::path> find_all(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With ec, a directory that cannot be opened gives the end iterator, so a missing dir yields
    // an empty list.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".sac") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace sacread
