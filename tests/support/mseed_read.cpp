/*
 * Splits a miniSEED file into records with libmseed, copies each into a plain struct, and can then
 * spread the records out into single timed samples.
 */
#include "mseed_read.h"

#include <gtest/gtest.h>
#include <libmseed.h>

#include <cmath>
#include <cstring>

#include "temp_dir.h"

namespace msread {

std::vector<Record> read(const std::filesystem::path& path) {
    std::string bytes = pkrun::read_file(path);
    std::vector<Record> out;
    size_t at = 0;
    while (at < bytes.size()) {
        // The length is passed as an int, so at most 1 MiB is offered at a time.
        const int left = static_cast<int>(std::min<size_t>(bytes.size() - at, 1 << 20));
        const int reclen = ms_detect(bytes.data() + at, left);
        // Zero or less means no record or an unknown length; a length beyond what is left means a
        // cut-off record.
        if (reclen <= 0 || reclen > left) {
            ADD_FAILURE() << path << ": no whole record at byte " << at << " of " << bytes.size();
            return out;
        }
        MSRecord* msr = nullptr;
        if (msr_unpack(bytes.data() + at, reclen, &msr, 1, 0) != MS_NOERROR) {
            ADD_FAILURE() << path << ": damaged record at byte " << at;
            msr_free(&msr);
            return out;
        }
        Record r;
        r.net = msr->network;
        r.sta = msr->station;
        r.loc = msr->location;
        r.chan = msr->channel;
        r.quality = msr->dataquality;
        r.reclen = msr->reclen;
        r.encoding = msr->encoding;
        r.byteorder = msr->byteorder;
        r.sequence = msr->sequence_number;
        r.start = msr->starttime;
        r.rate = msr->samprate;
        // Copied out before msr_free releases the buffer.
        const auto* s = static_cast<const int32_t*>(msr->datasamples);
        r.samples.assign(s, s + msr->numsamples);
        msr_free(&msr);
        out.push_back(std::move(r));
        at += static_cast<size_t>(reclen);
    }
    return out;
}

// Each time is counted from its record's start, so rounding does not add up: at 100 Hz sample 3
// lies 30000 microseconds in.
std::vector<Timed> timed(const std::vector<Record>& records) {
    std::vector<Timed> out;
    for (const Record& r : records)
        for (size_t i = 0; i < r.samples.size(); ++i)
            out.push_back(
                {r.start + std::llround(static_cast<long double>(i) * 1000000 / r.rate), r.samples[i]});
    return out;
}

}  // namespace msread
