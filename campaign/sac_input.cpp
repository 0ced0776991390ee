/*
 * Turns big-endian SAC files into checked header records and into runs of native floats.
 * read_sac_info comes first: it refuses a file whose version, sample interval, length or times do
 * not hold together, and stream_samples then relies on the path and sample count it stored. Header
 * times and file-name times both go through utc_seconds, so they share one scale of seconds since
 * 1970. Samples travel from positioned reads through a byte swap to the caller's sink. Failures
 * come back as a return value with the reason in why, and no state is kept between calls.
 */
#include "sac_input.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace look {

namespace {

constexpr size_t CHUNK_SAMPLES = 16384;              // samples handed on at a time
constexpr size_t READ_SAMPLES = 16 * CHUNK_SAMPLES;  // samples read at a time: 1 MiB

// The destructor closes without testing the descriptor, so make one only after open has succeeded,
// and do not copy it: each copy would close the same number again.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Reads up to bytes bytes at offset at, fewer only at the end of the file or
// on a read error; returns the count read.
size_t read_at(int fd, void* to, size_t bytes, off_t at) {
    // A short pread is not yet the end, so the loop goes on from done. End of file and a real
    // error both stop it, and the caller sees only the smaller count.
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, static_cast<char*>(to) + done, bytes - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

// Big-endian single-precision words as floats, one byte-swap instruction a
// sample (baseline x86-64 has no vector byte shuffle; the compiler keeps
// this loop scalar, about a cycle a sample).
void from_big_endian(const uint32_t* words, float* out, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const uint32_t w = std::endian::native == std::endian::big ? words[k] : __builtin_bswap32(words[k]);
        // Copying the bits keeps the value exact and avoids reading an integer through a float
        // pointer, which the aliasing rules forbid.
        std::memcpy(out + k, &w, sizeof w);
    }
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t be32(const unsigned char* p) {
    // The bytes are widened before the shift: as a plain int, a first byte of 0x80 or more would
    // be shifted into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
float be_float(const unsigned char* p) {
    const uint32_t w = be32(p);
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}
int32_t be_int(const unsigned char* p) { return static_cast<int32_t>(be32(p)); }
float word_float(const unsigned char* h, sacfmt::Word w) { return be_float(h + 4 * w); }
int32_t word_int(const unsigned char* h, sacfmt::Word w) { return be_int(h + 4 * w); }

std::string trimmed(const unsigned char* p, size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    // The cut at the first NUL comes before the spaces are stripped, so that blanks just ahead of
    // the NUL go too: " AB " followed by a NUL and leftovers gives "AB".
    const auto nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t lead = 0;
    while (lead < s.size() && s[lead] == ' ') ++lead;
    return s.substr(lead);
}

std::string text(const unsigned char* h, sacfmt::Text field) {
    return trimmed(h + field.offset, field.width);
}

// isxdigit is undefined for negative values, which a plain char may hold, hence the cast.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// a / b rounded down (b > 0): the leap years before the year 0 count too.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Days from 1970-01-01 to 1 January of year (proleptic Gregorian, the
// year 0 a leap year).
int64_t days_to_year(int64_t y) {
    // Counts the leap years before year. For 2000 that is 499 - 19 + 4 = 484, for 1970 it is 477,
    // so the seven days between them give 365 * 30 + 7 = 10957 days.
    const auto leap_days_before = [](int64_t year) {
        const int64_t p = year - 1;
        return floor_div(p, 4) - floor_div(p, 100) + floor_div(p, 400);
    };
    return 365 * (y - 1970) + leap_days_before(y) - leap_days_before(1970);
}

}  // namespace

double utc_seconds(int year, int yday, int hour, int minute, int second, int msec) {
    // yday counts from 1. Nothing is range-checked here: day 366 of a common year runs on into the
    // next 1 January, and second 60 into the next minute.
    const int64_t days = days_to_year(year) + (yday - 1);
    return double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + msec / 1000.0;
}

std::optional<double> time_from_file_name(const std::string& name) {
    if (name.size() < 16) return std::nullopt;
    // With sixteen digits assured, stoi below cannot throw or overflow. The name
    // "2003032101530250" reads as 2003, day 32, 10:15:30.250; whatever follows the digits is
    // ignored.
    for (size_t k = 0; k < 16; ++k)
        if (name[k] < '0' || name[k] > '9') return std::nullopt;
    auto num = [&](size_t at, size_t n) { return std::stoi(name.substr(at, n)); };
    const int yday = num(4, 3), hour = num(7, 2), minute = num(9, 2), second = num(11, 2);
    if (yday < 1 || yday > 366 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    return utc_seconds(num(0, 4), yday, hour, minute, second, num(13, 3));
}

std::optional<SacInfo> read_sac_info(const std::filesystem::path& path, std::string& why) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        why = "cannot be read: " + ec.message();
        return std::nullopt;
    }
    if (size < SAC_HEADER_BYTES) {
        why = "shorter than a SAC header (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    File f(std::fopen(path.c_str(), "rb"));
    unsigned char h[SAC_HEADER_BYTES];
    if (!f || std::fread(h, 1, sizeof h, f.get()) != sizeof h) {
        why = "cannot be read";
        return std::nullopt;
    }
    const int32_t nvhdr = word_int(h, sacfmt::NVHDR);
    // This also settles the byte order: version 6 stored little-endian reads here as 100663296 and
    // is refused.
    if (nvhdr != sacfmt::HEADER_VERSION) {
        why = "not a big-endian SAC file of header version 6 (NVHDR " + std::to_string(nvhdr) + ")";
        return std::nullopt;
    }
    SacInfo s;
    s.path = path;
    s.size = size;
    s.delta = word_float(h, sacfmt::DELTA);
    s.depmin = word_float(h, sacfmt::DEPMIN);
    s.depmax = word_float(h, sacfmt::DEPMAX);
    s.depmen = word_float(h, sacfmt::DEPMEN);
    s.npts = word_int(h, sacfmt::NPTS);
    if (!std::isfinite(s.delta) || s.delta <= 0.0) {
        why = "no sample interval (DELTA undefined)";
        return std::nullopt;
    }
    // The sign is tested first, since a negative count would become a huge unsigned one. The size
    // must match exactly, so a file with extra bytes is refused as well.
    if (s.npts < 0 || size != SAC_HEADER_BYTES + 4 * uint64_t(s.npts)) {
        why = "NPTS " + std::to_string(s.npts) + " does not match the file size of " + std::to_string(size) +
              " bytes (truncated or unfinished file)";
        return std::nullopt;
    }
    const int32_t year = word_int(h, sacfmt::NZYEAR), yday = word_int(h, sacfmt::NZJDAY),
                  hour = word_int(h, sacfmt::NZHOUR), minute = word_int(h, sacfmt::NZMIN),
                  second = word_int(h, sacfmt::NZSEC), msec = word_int(h, sacfmt::NZMSEC);
    if (year < 1900 || year > 9999 || yday < 1 || yday > 366 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || msec < 0 || msec > 999) {
        why = "no valid reference time (NZYEAR to NZMSEC)";
        return std::nullopt;
    }
    s.reference = utc_seconds(year, yday, hour, minute, second, msec);
    // A time in the file name takes precedence over the header's; reference keeps the header's
    // time either way.
    s.start = time_from_file_name(path.filename().string()).value_or(s.reference);
    // Times are shown as calendar dates: a file must end before the year 10000.
    if (!(s.end() < utc_seconds(10000, 1, 0, 0, 0, 0))) {
        why = "implausible length: NPTS " + std::to_string(s.npts) + " with DELTA " +
              std::to_string(s.delta) + " ends after the year 9999";
        return std::nullopt;
    }
    const float origin = word_float(h, sacfmt::O);
    if (std::isfinite(origin) && origin != sacfmt::UNDEF_FLOAT) s.origin = origin;
    s.station = text(h, sacfmt::KSTNM);
    if (s.station == sacfmt::UNDEF_TEXT) s.station.clear();
    s.location = text(h, sacfmt::KHOLE);
    if (s.location == sacfmt::UNDEF_TEXT) s.location.clear();
    s.network = text(h, sacfmt::KNETWK);
    if (s.network == sacfmt::UNDEF_TEXT) s.network.clear();
    const std::string cmp = text(h, sacfmt::KCMPNM);
    // "3A07-EHZ" splits into unit "3A07" and component "EHZ". Something must follow the dash;
    // otherwise the whole text becomes the component and unit stays empty.
    if (cmp.size() > 5 && cmp[4] == '-' && is_hex(cmp[0]) && is_hex(cmp[1]) && is_hex(cmp[2]) &&
        is_hex(cmp[3])) {
        s.unit = cmp.substr(0, 4);
        s.component = cmp.substr(5);
    } else if (cmp != sacfmt::UNDEF_TEXT) {
        s.component = cmp;
    }
    return s;
}

std::string SacInfo::seed_id() const {
    // A component that came with a unit is no channel code. An empty location is allowed and
    // leaves two dots in a row.
    const bool code = unit.empty() && component.size() == 3 &&
                      std::all_of(component.begin(), component.end(),
                                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (!code || network.empty() || station.empty()) return {};
    return network + "." + station + "." + location + "." + component;
}

bool stream_samples(const SacInfo& info, uint64_t first, const SampleSink& take, std::string& why) {
    // Nothing left to read counts as success, without opening the file or calling the sink.
    if (first >= uint64_t(info.npts)) return true;
    const int fd = ::open(info.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot be read";
        return false;
    }
    const FdCloser closer{fd};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Read READ_SAMPLES at a time, handed on in slices of CHUNK_SAMPLES
    // counted from first: a sink that stops after a slice sees exactly the
    // samples it saw when every slice was read on its own.
    // Buffers no larger than the samples to read (a short file costs no
    // more than its size), left uninitialised: each read fills them.
    const size_t buffer = size_t(std::min<uint64_t>(READ_SAMPLES, uint64_t(info.npts) - first));
    const auto raw = std::make_unique_for_overwrite<uint32_t[]>(buffer);
    const auto samples = std::make_unique_for_overwrite<float[]>(buffer);
    uint64_t index = first;
    off_t at = off_t(SAC_HEADER_BYTES + 4 * first);
    while (index < uint64_t(info.npts)) {
        const size_t want = size_t(std::min<uint64_t>(READ_SAMPLES, uint64_t(info.npts) - index));
        // The division drops a sample cut off in the middle.
        const size_t got = read_at(fd, raw.get(), 4 * want, at) / 4;
        at += off_t(4 * got);
        from_big_endian(raw.get(), samples.get(), got);
        for (size_t done = 0; done < want; done += CHUNK_SAMPLES) {
            const size_t slice = std::min(CHUNK_SAMPLES, want - done);
            // Whole slices ahead of a read error still reach the sink. With 40000 samples wanted
            // and 20000 read, the first 16384 are handed on, then the message names sample 32768.
            if (done + slice > got) {
                why = "ends before sample " + std::to_string(index + done + slice) + " of " +
                      std::to_string(info.npts);
                return false;
            }
            // A sink that returns false has seen enough: the result is still true and why stays
            // untouched.
            if (!take(samples.get() + done, slice, index + done)) return true;
        }
        index += want;
    }
    return true;
}

}  // namespace look
