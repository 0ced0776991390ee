// miniSEED 2.4 data records of one channel, packed by libmseed: big-endian,
// data quality D, fixed record length, the encoding chosen per record from
// the sample differences (Steim-2, else Steim-1, else 32-bit integers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pk {

// Microseconds since 1970-01-01 00:00:00 UTC (libmseed's hptime_t).
using MseedTime = int64_t;
inline constexpr MseedTime MSEED_SECOND = 1000000;
inline constexpr MseedTime MSEED_DAY = 86400 * MSEED_SECOND;

// Record lengths in bytes: the usual one and the short one.
inline constexpr int MSEED_RECORD_LONG = 4096;
inline constexpr int MSEED_RECORD_SHORT = 512;

// SEED stream codes: network (1-2), station (1-5), location (0-2) and
// channel (3) characters, each upper-case letters and digits only.
struct MseedCodes {
    std::string net;
    std::string sta;
    std::string loc;
    std::string chan;
    bool operator==(const MseedCodes&) const = default;
};
// Empty when the codes are valid, else what is wrong with them.
std::string mseed_codes_problem(const MseedCodes& codes);

enum class MseedEncoding { steim2, steim1, int32 };

// Time of sample `index` of a run whose first sample is at `first`.
MseedTime mseed_sample_time(MseedTime first, int64_t index, double rate);

// The most samples one record of reclen bytes can hold in this encoding.
size_t mseed_record_capacity(MseedEncoding encoding, int reclen);
// The most compact encoding able to hold every sample of `window`, given the
// sample before it (when there is one): Steim-2 when every difference fits
// its 30 bits, else Steim-1 when every difference fits 32 bits, else INT32.
MseedEncoding mseed_encoding_for(std::optional<int32_t> before, std::span<const int32_t> window);

// Packs the samples of one continuous run into records.  Records are
// appended whole to `out`; `packed` tells how many samples they hold.
// Without `flush` only full records are made, and only from whole windows of
// samples, so that the records do not depend on how the samples arrived;
// with it every sample is packed, the last record partly filled.
class MseedPacker {
public:
    MseedPacker(const MseedCodes& codes, double rate, int reclen);
    // The samples are those of a run from index `offset` on; the run's first
    // sample was taken at `run_first`.  `before` is the sample before them.
    // `sequence` is the number of the next record, advanced by the records
    // made.  False (and error() says why) when libmseed refuses the samples.
    bool pack(MseedTime run_first, int64_t offset, std::span<const int32_t> samples,
              std::optional<int32_t> before, bool flush, int32_t& sequence, std::vector<char>& out,
              size_t& packed);
    const std::string& error() const { return error_; }
    int reclen() const { return reclen_; }

private:
    // Packs samples[from, from + count) (`before` the sample before them)
    // in one call to libmseed; `done` is
    // the samples of the records kept: those beginning at most `last_start`
    // samples after `from`.
    bool pack_part(MseedTime run_first, int64_t offset, std::span<const int32_t> samples,
                   std::optional<int32_t> before, size_t from, size_t count, MseedEncoding encoding,
                   bool flush, size_t last_start, int32_t& sequence, std::vector<char>& out, size_t& done);

    MseedCodes codes_;
    double rate_;
    int reclen_;
    std::string error_;
};

}  // namespace pk
