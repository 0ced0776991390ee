/*
 * Builds big-endian SAC files from a Spec, and the names that go with them. write() hands its
 * vector to write_generated(), which writes the header first and then pulls the samples one by one
 * through a callback, so the count must be known before the first sample is made. file_name() only
 * does arithmetic on the Spec's reference time and touches no file.
 */
#include "sac_synth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "sac_format.h"

namespace sacsynth {

namespace {

void put32(unsigned char* p, uint32_t w) {
    p[0] = static_cast<unsigned char>(w >> 24);
    p[1] = static_cast<unsigned char>(w >> 16);
    p[2] = static_cast<unsigned char>(w >> 8);
    p[3] = static_cast<unsigned char>(w);
}
// word counts 32-bit words from the start of the header, so word 5 lands at byte 20. memcpy moves
// the bit pattern, with no numeric conversion.
void put_f(unsigned char* h, int word, float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    put32(h + 4 * word, w);
}
void put_i(unsigned char* h, int word, int32_t v) { put32(h + 4 * word, static_cast<uint32_t>(v)); }
// The text cut to the field's width, NUL-padded.
void put_k(unsigned char* h, sacfmt::Text field, const std::string& s) {
    std::memset(h + field.offset, 0, field.width);
    std::memcpy(h + field.offset, s.data(), std::min(field.width, s.size()));
}

// The text cut to the field's width, blank-padded.
void put_k_blank(unsigned char* h, sacfmt::Text field, const std::string& s) {
    std::memset(h + field.offset, ' ', field.width);
    std::memcpy(h + field.offset, s.data(), std::min(field.width, s.size()));
}

void header(unsigned char* h, const Spec& s, int64_t npts) {
    using namespace sacfmt;
    // The defaults must go in first: these loops cover the whole header and would wipe out any
    // value set earlier.
    for (int w = 0; w < N_FLOATS; ++w) put_f(h, w, UNDEF_FLOAT);
    for (int w = N_FLOATS; w < FIRST_LOGICAL; ++w) put_i(h, w, UNDEF_INT);
    for (int w = FIRST_LOGICAL; w < N_WORDS; ++w) put_i(h, w, 0);
    for (size_t off = CHAR_START; off < HEADER_BYTES;) {
        // KEVNM is wider than the other character fields. Stepping through it by 8 would put a
        // second undefined mark in its middle.
        const size_t width = off == KEVNM.offset ? KEVNM.width : 8;
        std::memset(h + off, ' ', width);
        std::memcpy(h + off, UNDEF_TEXT, sizeof UNDEF_TEXT - 1);
        off += width;
    }
    put_f(h, DELTA, s.delta);
    put_f(h, SCALE, 1.0f);
    const int nz[6] = {s.year, s.jday, s.hour, s.minute, s.second, s.msec};
    for (int k = 0; k < 6; ++k) put_i(h, NZYEAR + k, nz[k]);
    put_i(h, NVHDR, s.nvhdr);
    // A Spec count overrides the true one, so header and data can be made to disagree: npts 100
    // over 50 samples gives a file that looks unfinished.
    put_i(h, NPTS, static_cast<int32_t>(s.npts != -1 ? s.npts : npts));
    put_i(h, IFTYPE, ITIME);
    put_i(h, LEVEN, 1);
    put_k(h, KSTNM, s.station);
    put_k(h, KCMPNM, s.component);
    put_f(h, O, s.origin);
    // Blank-padded as SAC readers expect; left undefined unless given.
    if (s.location != UNDEF_TEXT) put_k_blank(h, KHOLE, s.location);
    if (s.network != UNDEF_TEXT) put_k_blank(h, KNETWK, s.network);
}

// Closes the handle also when the sample callback throws. Copying is deleted because two owners
// would close it twice.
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
    // The day of the year goes in as a day of January and timegm() carries the excess: day 351 of
    // 2026 becomes 17 December.
    tm.tm_mday = s.jday;
    tm.tm_hour = s.hour;
    tm.tm_min = s.minute;
    tm.tm_sec = s.second;
    // Adding the offset to a millisecond count lets it carry through every unit: 23:59:59.900 on
    // day 365 of 2026 plus 200 ms is named 2027001000000100.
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
    unsigned char h[sacfmt::HEADER_BYTES];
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
        // Flushing at the reserved 262144 bytes, or 65536 samples, keeps memory use flat however
        // large npts is.
        if (chunk.size() == chunk.capacity()) {
            std::fwrite(chunk.data(), 1, chunk.size(), out.f);
            chunk.clear();
        }
    }
    // Writes what is left: 100000 samples make one full chunk and a rest of 34464.
    std::fwrite(chunk.data(), 1, chunk.size(), out.f);
}

}  // namespace sacsynth
