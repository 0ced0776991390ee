// Fuzz target: the archive's reading of a day file that is already there,
// as --mseed reads one back before appending to it.  The input is the day
// file of XX.STA01..HHZ for 2026-04-10; a channel writer then adds samples
// at times the file may hold (every record is read, the ones the samples
// meet are decoded and compared) and at times after it, and finishes.  A
// refused or damaged file is a legitimate outcome; a crash, a hang, a leak
// or undefined behaviour is not.
#include <libmseed.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz_dir.h"
#include "mseed_archive.h"

using namespace pk;

namespace {

const MseedCodes CODES{"XX", "STA01", "", "HHZ"};
constexpr double RATE = 100.0;
constexpr int YEAR = 2026;
constexpr int DAY = 100;

// 2026-04-10 00:00:00 UTC in microseconds since 1970.
constexpr MseedTime DAY_START = 1775779200LL * MSEED_SECOND;

}  // namespace

namespace {
void quiet(char*) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libmseed's own complaints about damaged records are not what is
    // searched here.
    ms_loginit(quiet, nullptr, quiet, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto root = Fuzz_dir() / "archive";
    const auto folder = root / sds_folder(CODES, YEAR);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / sds_file_name(CODES, YEAR, DAY), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string error;
    auto archive = MseedArchive::open(root.string(), error);
    if (archive) {
        MseedChannelWriter writer(*archive, CODES, RATE, MSEED_RECORD_SHORT);
        // The last byte chooses where in the day's first two minutes the
        // samples begin; the seeds' records lie at 60 s to 100 s, and with
        // a last byte of 0 (a record's padding) the samples are theirs.
        const int64_t offset = size >= 1 ? (data[size - 1] + 60) % 120 : 0;
        std::vector<int32_t> samples(3000);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i % 97) * 3 - 48 * 3;
        bool ok = writer.add(DAY_START + offset * MSEED_SECOND, samples);
        ok = ok && writer.add(DAY_START + (offset + 7200) * MSEED_SECOND, samples);
        writer.finish();
        writer.take_refusals();
    }
    Fuzz_dir_clear();
    return 0;
}
