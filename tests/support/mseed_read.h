// miniSEED files read back record by record with libmseed, for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace msread {

struct Record {
    std::string net, sta, loc, chan;
    char quality = 0;
    int reclen = 0;
    int encoding = 0;   // SEED data encoding code (3 INT32, 10 Steim-1, 11 Steim-2)
    int byteorder = 0;  // 1 big-endian
    int sequence = 0;
    int64_t start = 0;  // first sample, microseconds since 1970
    double rate = 0.0;
    std::vector<int32_t> samples;
};

// Every record of the file; a file that does not split into whole, valid
// records fails the calling test (ADD_FAILURE) and reads as what was valid.
std::vector<Record> read(const std::filesystem::path& path);

// One sample and its time.
struct Timed {
    int64_t time;
    int32_t value;
    bool operator==(const Timed&) const = default;
};
// The samples of the records in file order, each with its time.
std::vector<Timed> timed(const std::vector<Record>& records);

}  // namespace msread
