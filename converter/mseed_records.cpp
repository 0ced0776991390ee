#include "mseed_records.h"

#include <libmseed.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pk {

namespace {

// Fixed header (48 bytes), blockette 1000 (8) and blockette 1001 (8): the
// data of every record begin at byte 64.
constexpr int DATA_OFFSET = 64;
constexpr int FRAME_BYTES = 64;
// Words of a Steim frame that carry differences (the first holds the nibbles);
// the first frame of a record gives two more to the first and last sample.
constexpr int FRAME_DATA_WORDS = 15;
constexpr int FIRST_FRAME_CONSTANTS = 2;
// Largest sample count per word: Steim-2 packs seven 4-bit differences,
// Steim-1 four bytes.
constexpr int STEIM2_PER_WORD = 7;
constexpr int STEIM1_PER_WORD = 4;
// Steim-2's widest difference has 30 bits.
constexpr int64_t STEIM2_MAX = (int64_t{1} << 29) - 1;
constexpr int64_t STEIM2_MIN = -(int64_t{1} << 29);
// SEED sequence numbers run from 1 to 999999.
constexpr int32_t SEQUENCE_LIMIT = 999999;

// libmseed reports its errors through one process-wide printer, set once;
// the text of the last one of each thread is kept for error().
thread_local std::string last_library_error;
void keep_library_error(char* text) {
    last_library_error = text;
    while (!last_library_error.empty() &&
           (last_library_error.back() == '\n' || last_library_error.back() == '\r'))
        last_library_error.pop_back();
}
void quiet(char*) {}

// Number of samples field of the fixed header (big-endian).
constexpr int NUMSAMPLES_AT = 30;

// Takes the records libmseed makes, up to the first that begins after
// sample `last_start` of the call.
struct RecordSink {
    std::vector<char>* out;
    int records;
    size_t samples;  // in the records taken
    size_t last_start;
    bool closed;
};
void take_record(char* record, int length, void* data) {
    auto* sink = static_cast<RecordSink*>(data);
    if (sink->closed || sink->samples > sink->last_start) {
        sink->closed = true;
        return;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(record);
    sink->samples += static_cast<size_t>(b[NUMSAMPLES_AT] << 8 | b[NUMSAMPLES_AT + 1]);
    sink->out->insert(sink->out->end(), record, record + length);
    ++sink->records;
}

// How many samples from the start of `samples` have differences (to the
// sample before) that Steim-2 holds.
size_t steim2_stretch(std::optional<int32_t> before, std::span<const int32_t> samples) {
    int64_t previous = before ? *before : (samples.empty() ? 0 : samples[0]);
    for (size_t i = 0; i < samples.size(); ++i) {
        const int64_t diff = int64_t{samples[i]} - previous;
        previous = samples[i];
        if (diff < STEIM2_MIN || diff > STEIM2_MAX) return i;
    }
    return samples.size();
}

int8_t library_code(MseedEncoding e) {
    switch (e) {
        case MseedEncoding::steim2: return DE_STEIM2;
        case MseedEncoding::steim1: return DE_STEIM1;
        case MseedEncoding::int32: return DE_INT32;
    }
    return DE_INT32;
}

bool valid_code(const std::string& code, size_t min, size_t max) {
    if (code.size() < min || code.size() > max) return false;
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// True when some record start of the run may fall between the 100
// microsecond steps of the fixed header.
bool needs_microseconds(MseedTime run_first, double rate) {
    const MseedTime step = 100;
    const double period = MSEED_SECOND / rate;
    return run_first % step != 0 || period != std::floor(period) ||
           static_cast<MseedTime>(period) % step != 0;
}

}  // namespace

std::string mseed_codes_problem(const MseedCodes& codes) {
    if (!valid_code(codes.net, 1, 2)) return "network code '" + codes.net + "' is not 1-2 letters or digits";
    if (!valid_code(codes.sta, 1, 5)) return "station code '" + codes.sta + "' is not 1-5 letters or digits";
    if (!valid_code(codes.loc, 0, 2)) return "location code '" + codes.loc + "' is not 0-2 letters or digits";
    if (!valid_code(codes.chan, 3, 3)) return "channel code '" + codes.chan + "' is not 3 letters or digits";
    return {};
}

MseedTime mseed_sample_time(MseedTime first, int64_t index, double rate) {
    return first + std::llround(static_cast<long double>(index) * MSEED_SECOND / rate);
}

size_t mseed_record_capacity(MseedEncoding encoding, int reclen) {
    const int data_bytes = reclen - DATA_OFFSET;
    const int steim_words = (data_bytes / FRAME_BYTES) * FRAME_DATA_WORDS - FIRST_FRAME_CONSTANTS;
    switch (encoding) {
        case MseedEncoding::steim2: return static_cast<size_t>(steim_words) * STEIM2_PER_WORD;
        case MseedEncoding::steim1: return static_cast<size_t>(steim_words) * STEIM1_PER_WORD;
        case MseedEncoding::int32: return static_cast<size_t>(data_bytes) / 4;
    }
    return 0;
}

MseedEncoding mseed_encoding_for(std::optional<int32_t> before, std::span<const int32_t> window) {
    bool steim2 = true;
    int64_t previous = before ? *before : (window.empty() ? 0 : window[0]);
    for (int32_t s : window) {
        const int64_t diff = int64_t{s} - previous;
        previous = s;
        if (diff < INT32_MIN || diff > INT32_MAX) return MseedEncoding::int32;
        if (diff < STEIM2_MIN || diff > STEIM2_MAX) steim2 = false;
    }
    return steim2 ? MseedEncoding::steim2 : MseedEncoding::steim1;
}

MseedPacker::MseedPacker(const MseedCodes& codes, double rate, int reclen)
    : codes_(codes), rate_(rate), reclen_(reclen) {}

bool MseedPacker::pack_part(MseedTime run_first, int64_t offset, std::span<const int32_t> samples,
                            std::optional<int32_t> before, size_t from, size_t count, MseedEncoding encoding,
                            bool flush, size_t last_start, int32_t& sequence, std::vector<char>& out,
                            size_t& done) {
    done = 0;
    MSRecord* msr = msr_init(nullptr);
    // The first difference of a Steim record is taken from the sample before
    // it, in the first record of a call as in the others, so that records do
    // not depend on where a call began.  libmseed frees the state with free().
    if (msr != nullptr) msr->ststate = static_cast<StreamState*>(std::calloc(1, sizeof(StreamState)));
    if (msr != nullptr && msr->ststate != nullptr && before) {
        msr->ststate->comphistory = 1;
        msr->ststate->lastintsample = *before;
    }
    if (msr == nullptr || msr->ststate == nullptr) {
        msr_free(&msr);
        error_ = "out of memory for a miniSEED record";
        return false;
    }
    std::strncpy(msr->network, codes_.net.c_str(), sizeof msr->network - 1);
    std::strncpy(msr->station, codes_.sta.c_str(), sizeof msr->station - 1);
    std::strncpy(msr->location, codes_.loc.c_str(), sizeof msr->location - 1);
    std::strncpy(msr->channel, codes_.chan.c_str(), sizeof msr->channel - 1);
    msr->dataquality = 'D';
    msr->reclen = reclen_;
    msr->byteorder = 1;
    msr->encoding = library_code(encoding);
    msr->samprate = rate_;
    msr->starttime = mseed_sample_time(run_first, offset + static_cast<int64_t>(from), rate_);
    msr->sequence_number = sequence;
    // libmseed reads the samples only; its interface is not const.
    msr->datasamples = const_cast<int32_t*>(samples.data() + from);
    msr->numsamples = static_cast<int64_t>(count);
    msr->sampletype = 'i';
    // The fixed header keeps times to 100 microseconds; blockette 1001
    // carries the microseconds beyond (its timing quality stays 0, "not
    // given", as the packets do not give one).
    if (needs_microseconds(run_first, rate_)) {
        blkt_1001_s b1001{};
        if (!msr_addblockette(msr, reinterpret_cast<char*>(&b1001), sizeof b1001, 1001, 0)) {
            msr_free(&msr);
            error_ = "out of memory for a miniSEED record";
            return false;
        }
    }
    RecordSink sink{&out, 0, 0, last_start, false};
    int64_t packed = 0;
    last_library_error.clear();
    const int made = msr_pack(msr, take_record, &sink, &packed, flush ? 1 : 0, 0);
    msr->datasamples = nullptr;
    msr_free(&msr);
    if (made < 0) {
        error_ = "libmseed could not pack the samples: " + last_library_error;
        return false;
    }
    sequence = (sequence - 1 + sink.records) % SEQUENCE_LIMIT + 1;
    done = sink.samples;
    return true;
}

bool MseedPacker::pack(MseedTime run_first, int64_t offset, std::span<const int32_t> samples,
                       std::optional<int32_t> before, bool flush, int32_t& sequence, std::vector<char>& out,
                       size_t& packed) {
    packed = 0;
    const size_t widest = mseed_record_capacity(MseedEncoding::steim2, reclen_);
    static std::once_flag log_set;
    std::call_once(log_set, [] { ms_loginit(quiet, nullptr, keep_library_error, nullptr); });
    while (packed < samples.size()) {
        const size_t left = samples.size() - packed;
        if (!flush && left < widest) break;
        // A record is Steim-2 when the widest Steim-2 record from its first
        // sample on could hold every difference.  Records that begin at
        // least that far before the first difference Steim-2 cannot hold
        // (or before the end of what is known) are packed in one call.
        const size_t fits = steim2_stretch(before, samples.subspan(packed));
        size_t done = 0;
        if (fits == left && flush) {
            if (!pack_part(run_first, offset, samples, before, packed, left, MseedEncoding::steim2, true,
                           SIZE_MAX, sequence, out, done))
                return false;
        } else if (fits >= widest) {
            if (!pack_part(run_first, offset, samples, before, packed, fits, MseedEncoding::steim2, false,
                           fits - widest, sequence, out, done))
                return false;
        }
        if (done == 0) {
            // One record's window that Steim-2 cannot hold: as many samples as
            // the widest record of the encoding could take.
            MseedEncoding encoding = MseedEncoding::steim2;
            size_t count = std::min(left, widest);
            // Encodings only get wider (steim2, steim1, int32), so this ends.
            for (;;) {
                const MseedEncoding fit = mseed_encoding_for(before, samples.subspan(packed, count));
                if (fit <= encoding) break;
                encoding = fit;
                count = std::min(left, mseed_record_capacity(encoding, reclen_));
            }
            if (!pack_part(run_first, offset, samples, before, packed, count, encoding,
                           flush && count == left, SIZE_MAX, sequence, out, done))
                return false;
            if (done == 0 && count == mseed_record_capacity(encoding, reclen_) &&
                !pack_part(run_first, offset, samples, before, packed, count, encoding, true, SIZE_MAX,
                           sequence, out, done))
                return false;  // a window that fills a record exactly is one whole record
        }
        if (done == 0) break;
        packed += done;
        before = samples[packed - 1];
    }
    return true;
}

}  // namespace pk
