// SAC files of the channels: the writer of the SAC output (channel_output):
// file creation with the first header, header image, samples as floats and
// the final header rewrite.
//
// Layout (binary header version 6, big-endian): 70 floats (words 0-69),
// 40 integers (words 70-109: 15 plain, 20 enumerated, 5 logical), 192 bytes
// of character fields, then the samples as single-precision floats.
#include "sac_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "channel_file.h"
#include "channel_output.h"
#include "fatal.h"
#include "file_budget.h"
#include "file_open.h"
#include "output_names.h"
#include "records.h"
#include "run_settings.h"
#include "time_string.h"

namespace pk {

namespace {

// Header words (4-byte word index) and character field offsets.
enum : int {
    W_DELTA = 0,
    W_DEPMIN = 1,
    W_DEPMAX = 2,
    W_SCALE = 3,
    W_ODELTA = 4,
    W_B = 5,
    W_E = 6,
    W_O = 7,
    W_DEPMEN = 56,
    W_CMPAZ = 57,
    W_CMPINC = 58,
    W_NZYEAR = 70,
    W_NZJDAY = 71,
    W_NZHOUR = 72,
    W_NZMIN = 73,
    W_NZSEC = 74,
    W_NZMSEC = 75,
    W_NVHDR = 76,
    W_NPTS = 79,
    W_IFTYPE = 85,
    W_IDEP = 86,
    W_IZTYPE = 87,
    W_IEVTYP = 92,
    W_IQUAL = 93,
    W_ISYNTH = 94,
    W_LEVEN = 105,
    W_LPSPOL = 106,
};
constexpr int N_FLOATS = 70;
constexpr int N_WORDS = 110;
constexpr int CHAR_START = 4 * N_WORDS;  // 440
constexpr int K_KSTNM = 440, K_KEVNM = 448, K_KCMPNM = 600, K_KDATRD = 616, K_KINST = 624;

constexpr float UNDEF_F = -12345.0f;
constexpr int32_t UNDEF_I = -12345;
constexpr int32_t ITIME = 1, IUNKN = 5, IGOOD = 45, IRLDTA = 49;

// NPTS is a signed 32-bit word: a file never holds more samples than it can
// count, whatever the -S limit, so that its header always describes it.
constexpr uint32_t MAX_NPTS = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

// Samples converted per fwrite: a whole data packet (at most 1581 samples)
// always goes out in one call.
constexpr size_t CHUNK = 2048;

void put_f(uint8_t* hdr, int word, float v) { std::memcpy(hdr + 4 * word, &v, 4); }
void put_i(uint8_t* hdr, int word, int32_t v) { std::memcpy(hdr + 4 * word, &v, 4); }
void put_k(uint8_t* hdr, int off, const char* text, size_t width) { std::memcpy(hdr + off, text, width); }

// Double to float without leaving the float range (a plain conversion of an
// out-of-range value is undefined): beyond it the value becomes an infinity.
float narrow(double v) {
    constexpr double fmax = std::numeric_limits<float>::max();
    if (v > fmax) return std::numeric_limits<float>::infinity();
    if (v < -fmax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

void put_be32(uint8_t* dst, uint32_t v) {
    dst[0] = static_cast<uint8_t>(v >> 24);
    dst[1] = static_cast<uint8_t>(v >> 16);
    dst[2] = static_cast<uint8_t>(v >> 8);
    dst[3] = static_cast<uint8_t>(v);
}

void fill_undefined(uint8_t* hdr) {
    for (int w = 0; w < N_FLOATS; ++w) put_f(hdr, w, UNDEF_F);
    for (int w = N_FLOATS; w < W_LEVEN; ++w) put_i(hdr, w, UNDEF_I);
    for (int w = W_LEVEN; w < N_WORDS; ++w) put_i(hdr, w, 0);
    put_k(hdr, K_KSTNM, "-12345  ", 8);
    put_k(hdr, K_KEVNM, "-12345          ", 16);
    for (int off = K_KEVNM + 16; off < SAC_HDR_SIZE; off += 8) put_k(hdr, off, "-12345  ", 8);
}

// KCMPNM: unit ID, "-", then the band, type and axis codes when the band
// code is not a blank (whatever byte it is: an event header can set any);
// otherwise stream and channel as the characters from "1" on.
void fill_kcmpnm(uint8_t* hdr, const CHNLST_T* chn) {
    char text[16];
    std::snprintf(text, sizeof text, "%04hX-", chn->unit_id);
    if (chn->band != ' ') {
        text[5] = chn->band;
        text[6] = chn->type;
        text[7] = chn->axis;
    } else {
        text[5] = static_cast<char>(static_cast<unsigned char>('1' + chn->stream));
        text[6] = '-';
        text[7] = static_cast<char>(static_cast<unsigned char>('1' + chn->channel));
    }
    put_k(hdr, K_KCMPNM, text, 8);
}

// KDATRD: year and day of the year (counted from 0) of the run's start,
// local time.
void fill_kdatrd(uint8_t* hdr) {
    const time_t t = Sys_time;
    struct tm lt {};
    if (localtime_r(&t, &lt) == nullptr) return;
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%03d", lt.tm_year + 1900, lt.tm_yday);
    put_k(hdr, K_KDATRD, text, 8);
}

// Event fields: reference time (the event's earliest first-sample time),
// origin at the trigger, sample interval, and the begin and end of this
// channel's samples.
void fill_event_fields(uint8_t* hdr, const CHNLST_T* chn, const EVTLST_T* evt) {
    const bool rate_known = evt->smp_rate > 0.0f;
    // The exact interval; DELTA holds it rounded to single precision.
    const double delta = rate_known ? 1.0 / static_cast<double>(evt->smp_rate) : 0.0;
    const bool delta_known = rate_known && std::isfinite(narrow(delta));
    if (rate_known) {
        put_f(hdr, W_DELTA, narrow(delta));
        put_f(hdr, W_ODELTA, narrow(delta));
    }
    put_f(hdr, W_O, narrow(Time_dif(evt->time_trg, evt->time_first)));

    // B and E place this channel's samples on the event's time axis; without
    // them every reader would put the first sample at the reference time,
    // which is wrong for a channel that starts later than the earliest one
    // and for every file whose first samples were discarded (-T).
    // B = seconds from the reference time to the channel's first packet,
    //     signed: an event header that arrives after the data can move the
    //     reference time past the channel's start, and B is then negative;
    //     plus the discarded samples (the skip count less what is still to
    //     discard) times the interval when the interval is known;
    // E = B + (NPTS - 1) x interval, when the interval is known and the file
    //     holds samples; otherwise E stays undefined.
    double b = Time_dif_signed(chn->smpl_time_1st, evt->time_first);
    const uint32_t skipped = Smp_skip >= chn->trash ? Smp_skip - chn->trash : 0;
    if (delta_known && skipped > 0) b += static_cast<double>(skipped) * delta;
    put_f(hdr, W_B, narrow(b));
    const uint32_t npts = chn->cnt < MAX_NPTS ? chn->cnt : MAX_NPTS;
    if (delta_known && npts > 0) put_f(hdr, W_E, narrow(b + static_cast<double>(npts - 1) * delta));

    TIMFLD_T t{};
    Time_atoil(t, evt->time_first);
    const int16_t nz[6] = {t.year, t.doy, t.hour, t.min, t.sec, t.msec};
    for (int k = 0; k < 6; ++k) put_i(hdr, W_NZYEAR + k, nz[k]);
}

void fill_channel_fields(uint8_t* hdr, const CHNLST_T* chn) {
    put_f(hdr, W_DEPMIN, narrow(chn->qcc_min));
    put_f(hdr, W_DEPMAX, narrow(chn->qcc_max));
    put_f(hdr, W_DEPMEN, chn->cnt != 0 ? narrow(chn->qcc_sum / chn->cnt) : 0.0f);
    put_f(hdr, W_CMPAZ, static_cast<float>(chn->azimuth));
    put_f(hdr, W_CMPINC, static_cast<float>(chn->dip));
    put_i(hdr, W_NPTS, static_cast<int32_t>(chn->cnt < MAX_NPTS ? chn->cnt : MAX_NPTS));
    fill_kcmpnm(hdr, chn);
}

// KSTNM: the unit's station (five characters) as it stands, NUL-padded.
void fill_station(uint8_t* hdr, const UNIT_T* unit) {
    char text[8] = {};
    std::memcpy(text, unit->station, strnlen(unit->station, 5));
    put_k(hdr, K_KSTNM, text, 8);
}

void fill_fixed_fields(uint8_t* hdr) {
    put_f(hdr, W_SCALE, 1.0f);
    put_i(hdr, W_NVHDR, 6);
    put_i(hdr, W_IFTYPE, ITIME);
    put_i(hdr, W_IDEP, IUNKN);
    put_i(hdr, W_IZTYPE, IUNKN);
    put_i(hdr, W_IEVTYP, IUNKN);
    put_i(hdr, W_IQUAL, IGOOD);
    put_i(hdr, W_ISYNTH, IRLDTA);
    put_i(hdr, W_LEVEN, 1);
    put_i(hdr, W_LPSPOL, 1);
    put_k(hdr, K_KINST, "PK 900  ", 8);
    fill_kdatrd(hdr);
}

[[noreturn]] void open_failed(const CHNLST_T* c) {
    shut_down(Exit_open_error, c->sac.name, 0, "\n\nERROR!!!!\n   unable to open %s for output.");
}

}  // namespace

void Sac_dhdr_init(const CHNLST_T* chn, uint8_t* hdr632) {
    fill_undefined(hdr632);
    fill_fixed_fields(hdr632);
    fill_channel_fields(hdr632, chn);
    if (chn->evt != nullptr) fill_event_fields(hdr632, chn, chn->evt);
    if (chn->unit != nullptr) fill_station(hdr632, chn->unit);
}

void Sac_dhdr_out(CHNLST_T* chn) {
    if (chn->sac.fp == nullptr) return;
    uint8_t hdr[SAC_HDR_SIZE];
    Sac_dhdr_init(chn, hdr);
    // Numeric words to big-endian; the character bytes stay as they are.
    for (int w = 0; w < N_WORDS; ++w) {
        uint32_t v;
        std::memcpy(&v, hdr + 4 * w, 4);
        put_be32(hdr + 4 * w, v);
    }
    std::fwrite(hdr, 1, SAC_HDR_SIZE, chn->sac.fp);
    static_assert(CHAR_START + 192 == SAC_HDR_SIZE);
}

void Sac_file_ready(CHNLST_T* c) {
    if (c->sac.fp != nullptr) {
        File_slot_touch(&c->sac.slot);
        return;
    }
    if (fexist(c->sac.name)) {
        if (!Chn_file_open(c->sac, "a+b")) open_failed(c);
        std::fseek(c->sac.fp, 0, SEEK_END);
    } else if (Smp_limit != 0) {
        // Created exclusively: should anything have taken the name since it
        // was formed (a file, or a link planted there), the next free name
        // is taken instead.
        while (!Chn_file_open(c->sac, "a+bx")) {
            if (errno != EEXIST) open_failed(c);
            Chn_name_make(c);
        }
        Sac_dhdr_out(c);
    }
}

void Sac_samples_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block) {
    // Each sample as the nearest single-precision float, big-endian; a whole
    // data packet (at most 1581 samples) goes out in one call.
    uint8_t buf[4 * CHUNK];
    for (size_t pos = 0; pos < block.count; pos += CHUNK) {
        const size_t n = block.count - pos < CHUNK ? block.count - pos : CHUNK;
        for (size_t i = 0; i < n; ++i) {
            const float f = static_cast<float>(block.samples[pos + i]);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put_be32(buf + 4 * i, bits);
        }
        std::fwrite(buf, 4, n, chn->sac.fp);
    }
}

void Sac_data_close(CHNLST_T* chn) {
    // Samples that did not reach the file (a failed write or close) must
    // not be claimed by a header: the file keeps the header it has.
    if (!Chn_file_close(chn->sac)) return;
    if (Smp_limit == 0) return;  // no file was written
    if (!Chn_file_open(chn->sac, "r+b")) {
        std::printf("\n!!!Could not re-open '%s' to update header!!!", chn->sac.name.c_str());
        // While the run is being ended nobody is there to answer the dump's
        // prompt.
        if (!Fatal_in_progress()) Chn_show(chn);
        return;
    }
    if (Flag_info.trace_hdr == 1) Sac_dhdr_out(chn);  // over the first 632 bytes
    Chn_file_close(chn->sac);
}

}  // namespace pk
