#include "sac_synth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace sacsynth {

namespace {

void put32(unsigned char* p, uint32_t w) {
    p[0] = static_cast<unsigned char>(w >> 24);
    p[1] = static_cast<unsigned char>(w >> 16);
    p[2] = static_cast<unsigned char>(w >> 8);
    p[3] = static_cast<unsigned char>(w);
}
void put_f(unsigned char* h, int word, float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    put32(h + 4 * word, w);
}
void put_i(unsigned char* h, int word, int32_t v) { put32(h + 4 * word, static_cast<uint32_t>(v)); }
void put_k(unsigned char* h, int off, const std::string& s, size_t width) {
    std::memset(h + off, 0, width);
    std::memcpy(h + off, s.data(), std::min(width, s.size()));
}

void header(unsigned char* h, const Spec& s, int64_t npts) {
    for (int w = 0; w < 70; ++w) put_f(h, w, -12345.0f);
    for (int w = 70; w < 105; ++w) put_i(h, w, -12345);
    for (int w = 105; w < 110; ++w) put_i(h, w, 0);
    std::memcpy(h + 440, "-12345  ", 8);
    std::memcpy(h + 448, "-12345          ", 16);
    for (int off = 464; off < 632; off += 8) std::memcpy(h + off, "-12345  ", 8);
    put_f(h, 0, s.delta);
    put_f(h, 3, 1.0f);
    put_i(h, 70, s.year);
    put_i(h, 71, s.jday);
    put_i(h, 72, s.hour);
    put_i(h, 73, s.minute);
    put_i(h, 74, s.second);
    put_i(h, 75, s.msec);
    put_i(h, 76, s.nvhdr);
    put_i(h, 79, static_cast<int32_t>(s.npts != -1 ? s.npts : npts));
    put_i(h, 85, 1);
    put_i(h, 105, 1);
    put_k(h, 440, s.station, 8);
    put_k(h, 600, s.component, 8);
    put_f(h, 7, s.origin);
    // Blank-padded as SAC readers expect; left undefined unless given.
    if (s.location != "-12345") std::memcpy(h + 464, (s.location + "        ").data(), 8);
    if (s.network != "-12345") std::memcpy(h + 608, (s.network + "        ").data(), 8);
}

struct File {
    explicit File(const std::filesystem::path& p) : f(std::fopen(p.c_str(), "wb")) {
        if (!f) throw std::runtime_error("cannot write " + p.string());
    }
    ~File() { std::fclose(f); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* f;
};

}  // namespace

std::string file_name(const Spec& s, const std::string& name5, int stream, int channel, int64_t offset_ms) {
    std::tm tm{};
    tm.tm_year = s.year - 1900;
    tm.tm_mday = s.jday;
    tm.tm_hour = s.hour;
    tm.tm_min = s.minute;
    tm.tm_sec = s.second;
    const int64_t ms = int64_t(timegm(&tm)) * 1000 + s.msec + offset_ms;
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm t{};
    gmtime_r(&secs, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%03d%02d%02d%02d%03d_%s_%d_%X.sac", t.tm_year + 1900, t.tm_yday + 1,
                  t.tm_hour, t.tm_min, t.tm_sec, int(ms % 1000), name5.c_str(), stream, channel);
    return buf;
}

void write(const std::filesystem::path& path, const Spec& spec, const std::vector<float>& samples) {
    write_generated(path, spec, samples.size(), [&](uint64_t k) { return samples[k]; });
}

void write_generated(const std::filesystem::path& path, const Spec& spec, uint64_t npts,
                     const std::function<float(uint64_t)>& sample) {
    File out(path);
    unsigned char h[632];
    header(h, spec, static_cast<int64_t>(npts));
    std::fwrite(h, 1, sizeof h, out.f);
    std::vector<unsigned char> chunk;
    chunk.reserve(4 * 65536);
    for (uint64_t k = 0; k < npts; ++k) {
        unsigned char b[4];
        const float v = sample(k);
        uint32_t w;
        std::memcpy(&w, &v, 4);
        put32(b, w);
        chunk.insert(chunk.end(), b, b + 4);
        if (chunk.size() == chunk.capacity()) {
            std::fwrite(chunk.data(), 1, chunk.size(), out.f);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), out.f);
}

}  // namespace sacsynth
