// SAC files of the channels: the writer of the SAC output (channel_output):
// file creation with the first header, header image, samples as floats and
// the final header rewrite.
// The layout is sac_format.h's.
#include "sac_writer.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "channel_file.h"
#include "channel_output.h"
#include "console_text.h"
#include "fatal.h"
#include "file_budget.h"
#include "file_open.h"
#include "output_dir.h"
#include "output_names.h"
#include "records.h"
#include "sac_format.h"
#include "seed_codes.h"
#include "run_settings.h"
#include "sac_on_disk.h"
#include "time_string.h"

namespace pk {

namespace {

using namespace sacfmt;

// Samples converted per fwrite: a whole data packet (at most 1581 samples)
// always goes out in one call.
constexpr size_t CHUNK = 2048;

void put_f(uint8_t* hdr, int word, float v) { std::memcpy(hdr + 4 * word, &v, 4); }
void put_i(uint8_t* hdr, int word, int32_t v) { std::memcpy(hdr + 4 * word, &v, 4); }
// The field's whole width from text (which holds at least that many bytes).
void put_k(uint8_t* hdr, Text field, const char* text) { std::memcpy(hdr + field.offset, text, field.width); }
// The undefined text, blank-padded, into the field at offset of the width.
void put_undefined(uint8_t* hdr, size_t offset, size_t width) {
    std::memset(hdr + offset, ' ', width);
    std::memcpy(hdr + offset, UNDEF_TEXT, sizeof UNDEF_TEXT - 1);
}

// Double to float without leaving the float range (a plain conversion of an
// out-of-range value is undefined): beyond it the value becomes an infinity.
float narrow(double v) {
    constexpr double fmax = std::numeric_limits<float>::max();
    if (v > fmax) return std::numeric_limits<float>::infinity();
    if (v < -fmax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The bits of f in the order a big-endian machine keeps them in memory.
uint32_t big_endian_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap32(bits);
    return bits;
}

void put_be32(uint8_t* dst, uint32_t v) {
    dst[0] = static_cast<uint8_t>(v >> 24);
    dst[1] = static_cast<uint8_t>(v >> 16);
    dst[2] = static_cast<uint8_t>(v >> 8);
    dst[3] = static_cast<uint8_t>(v);
}

// Every word and character field undefined; the logical words false.
void fill_undefined(uint8_t* hdr) {
    for (int w = 0; w < N_FLOATS; ++w) put_f(hdr, w, UNDEF_FLOAT);
    for (int w = N_FLOATS; w < FIRST_LOGICAL; ++w) put_i(hdr, w, UNDEF_INT);
    for (int w = FIRST_LOGICAL; w < N_WORDS; ++w) put_i(hdr, w, 0);
    for (size_t off = CHAR_START; off < HEADER_BYTES;) {
        const size_t width = off == KEVNM.offset ? KEVNM.width : 8;
        put_undefined(hdr, off, width);
        off += width;
    }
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
    put_k(hdr, KCMPNM, text);
}

// KDATRD: year and day of the year (counted from 0) of the run's start,
// local time.
void fill_kdatrd(uint8_t* hdr) {
    const time_t t = Sys_time;
    struct tm lt {};
    if (localtime_r(&t, &lt) == nullptr) return;
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%03d", lt.tm_year + 1900, lt.tm_yday);
    put_k(hdr, KDATRD, text);
}

// O: seconds from the reference time to the trigger, signed like B (a
// trigger before the reference time gives a negative O); 0.0 when there is
// no trigger time (a missing or blank field, which the time arithmetic reads
// as no time at all).
double origin(const EVTLST_T* evt) {
    TIMFLD_T trg{};
    Time_atoil(trg, evt->time_trg);
    if (Time_cvt(trg) == 0.0) return 0.0;
    return Time_dif_signed(evt->time_trg, evt->time_first);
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
        put_f(hdr, DELTA, narrow(delta));
        put_f(hdr, ODELTA, narrow(delta));
    }
    put_f(hdr, O, narrow(origin(evt)));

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
    put_f(hdr, B, narrow(b));
    const uint32_t npts = chn->cnt < MAX_NPTS ? chn->cnt : MAX_NPTS;
    if (delta_known && npts > 0) put_f(hdr, E, narrow(b + static_cast<double>(npts - 1) * delta));

    TIMFLD_T t{};
    Time_atoil(t, evt->time_first);
    const int16_t nz[6] = {t.year, t.doy, t.hour, t.min, t.sec, t.msec};
    for (int k = 0; k < 6; ++k) put_i(hdr, NZYEAR + k, nz[k]);
}

void fill_channel_fields(uint8_t* hdr, const CHNLST_T* chn) {
    put_f(hdr, DEPMIN, narrow(chn->qcc_min));
    put_f(hdr, DEPMAX, narrow(chn->qcc_max));
    put_f(hdr, DEPMEN, chn->cnt != 0 ? narrow(chn->qcc_sum / chn->cnt) : 0.0f);
    put_f(hdr, CMPAZ, static_cast<float>(chn->azimuth.value_or(0)));
    put_f(hdr, CMPINC, static_cast<float>(chn->dip.value_or(0)));
    put_i(hdr, NPTS, static_cast<int32_t>(chn->cnt < MAX_NPTS ? chn->cnt : MAX_NPTS));
    fill_kcmpnm(hdr, chn);
}

// KSTNM: the unit's station (five characters) as it stands, NUL-padded.
void fill_station(uint8_t* hdr, const UNIT_T* unit) {
    char text[8] = {};
    std::memcpy(text, unit->station, strnlen(unit->station, 5));
    put_k(hdr, KSTNM, text);
}

// A text field: text cut to the field's width, padded with blanks.
void put_text(uint8_t* hdr, Text field, const std::string& text) {
    std::memset(hdr + field.offset, ' ', field.width);
    std::memcpy(hdr + field.offset, text.data(), text.size() < field.width ? text.size() : field.width);
}

// Orientation of a channel whose station file gives none, from its axis
// code: Z vertical up, N north, E east; another code gives none.
// --sac-metadata: the fields SAC and SEED readers take as they are.  The
// station position (station file, else event header: Unit_position), the
// channel depth, network, station, location and channel codes
// (seed_codes), and the orientation in SAC's convention: CMPINC counts
// degrees from vertical up, the station file's dip (down from horizontal)
// plus 90.  Whatever is unknown stays undefined.
void fill_metadata(uint8_t* hdr, const CHNLST_T* chn) {
    const POSITION_T pos = chn->unit != nullptr ? Unit_position(*chn->unit) : chn->pos;
    if (pos.lat) put_f(hdr, STLA, narrow(*pos.lat));
    if (pos.lon) put_f(hdr, STLO, narrow(*pos.lon));
    if (pos.alt) put_f(hdr, STEL, narrow(*pos.alt));
    if (chn->depth) put_f(hdr, STDP, narrow(*chn->depth));

    const SEED_ID_T id = Chn_seed_id(chn);
    put_text(hdr, KSTNM, id.station);
    put_text(hdr, KCMPNM, id.channel);
    if (!id.network.empty()) put_text(hdr, KNETWK, id.network);
    if (!id.location.empty()) put_text(hdr, KHOLE, id.location);

    const ORIENTATION_T o = Chn_orientation(chn, id.channel[2]);
    put_f(hdr, CMPAZ, o.azimuth ? narrow(*o.azimuth) : UNDEF_FLOAT);
    put_f(hdr, CMPINC, o.dip ? narrow(*o.dip + 90.0) : UNDEF_FLOAT);
}

void fill_fixed_fields(uint8_t* hdr) {
    put_f(hdr, SCALE, 1.0f);
    put_i(hdr, NVHDR, HEADER_VERSION);
    put_i(hdr, IFTYPE, ITIME);
    put_i(hdr, IDEP, IUNKN);
    put_i(hdr, IZTYPE, IUNKN);
    put_i(hdr, IEVTYP, IUNKN);
    put_i(hdr, IQUAL, IGOOD);
    put_i(hdr, ISYNTH, IRLDTA);
    put_i(hdr, LEVEN, 1);
    put_i(hdr, LPSPOL, 1);
    put_k(hdr, KINST, "PK 900  ");
    fill_kdatrd(hdr);
}

// Each sample as the nearest single-precision float, its bits in big-endian
// order.  Also built for AVX2 (chosen at start-up on processors that have
// it): eight samples converted and byte-swapped at a time.
[[gnu::target_clones("avx2", "default")]] void to_sac_words(const int32_t* samples, uint32_t* words,
                                                            size_t n) {
    for (size_t i = 0; i < n; ++i) words[i] = big_endian_bits(static_cast<float>(samples[i]));
}

[[noreturn]] void open_failed(const CHNLST_T* c) {
    Out_dir_removed_check();  // a removed output folder is named as such
    shut_down(Exit_open_error, c->sac.name, 0, "\n\nERROR!!!!\n   unable to open %s for output.");
}

}  // namespace

void Sac_dhdr_init(const CHNLST_T* chn, uint8_t* hdr632) {
    fill_undefined(hdr632);
    fill_fixed_fields(hdr632);
    fill_channel_fields(hdr632, chn);
    if (chn->evt != nullptr) fill_event_fields(hdr632, chn, chn->evt);
    if (chn->unit != nullptr) fill_station(hdr632, chn->unit);
    if (Sac_metadata) fill_metadata(hdr632, chn);
}

namespace {

// The header as it goes to the file: the numeric words big-endian, the
// character bytes as they are.
void header_image(const CHNLST_T* chn, uint8_t* hdr) {
    Sac_dhdr_init(chn, hdr);
    for (int w = 0; w < N_WORDS; ++w) {
        uint32_t v;
        std::memcpy(&v, hdr + 4 * w, 4);
        put_be32(hdr + 4 * w, v);
    }
}

// The header over the first 632 bytes of the settled file (nothing left in
// its stream's buffer): one positioned write, the stream's position left
// alone.  0, or the system's error number.
int header_rewrite(const CHNLST_T* chn) {
    uint8_t hdr[HEADER_BYTES];
    header_image(chn, hdr);
    const ssize_t n = ::pwrite(fileno(chn->sac.fp), hdr, HEADER_BYTES, 0);
    if (n == static_cast<ssize_t>(HEADER_BYTES)) return 0;
    return n < 0 ? errno : EIO;
}

}  // namespace

void Sac_dhdr_out(CHNLST_T* chn) {
    if (chn->sac.fp == nullptr) return;
    uint8_t hdr[HEADER_BYTES];
    header_image(chn, hdr);
    std::fwrite(hdr, 1, HEADER_BYTES, chn->sac.fp);
}

void Sac_file_ready(CHNLST_T* c) {
    if (c->sac.fp != nullptr) {
        File_slot_touch(&c->sac.slot);
        return;
    }
    // Opened relative to the output folder, for reading and writing (not in
    // append mode: the header is rewritten through this stream when the
    // event ends).  A removed output folder ends the run.  A name just found
    // free (the channel's first packet) needs neither test again: the
    // naming made both, and the exclusive creation below catches anything
    // that took the name since.
    const bool name_free = c->sac.name_free;
    c->sac.name_free = false;
    if (!name_free) Out_dir_removed_check();
    if (!name_free && Out_taken(c->sac.name)) {
        if (!Chn_file_open(c->sac, "r+b")) open_failed(c);
        std::fseek(c->sac.fp, 0, SEEK_END);
    } else if (Smp_limit != 0) {
        // Created exclusively: should anything have taken the name since it
        // was formed (a file, or a link planted there), the next free name
        // is taken instead.
        while (!Chn_file_open(c->sac, "w+bx")) {
            if (errno != EEXIST) open_failed(c);
            Chn_name_make(c);
        }
        c->sac.name_free = false;
        Sac_dhdr_out(c);
    }
}

void Sac_samples_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block) {
    // Each sample as the nearest single-precision float, big-endian; a whole
    // data packet (at most 1581 samples) goes out in one call.  The words are
    // built in a word buffer from local copies of the block's fields, so
    // that the loop needs no reloads and vectorises.
    const int32_t* const samples = block.samples;
    const size_t count = block.count;
    FILE* const fp = chn->sac.fp;
    uint32_t words[CHUNK];
    for (size_t pos = 0; pos < count; pos += CHUNK) {
        const size_t n = count - pos < CHUNK ? count - pos : CHUNK;
        to_sac_words(samples + pos, words, n);
        std::fwrite(words, 4, n, fp);
    }
}

namespace {

// A file closed to make room is opened again, relative to the output folder,
// to be finished.  False when there is nothing to finish (the file was
// never created) or it cannot be opened (err set, the failure shown).
bool reopen_to_finish(CHNLST_T* chn, int& err) {
    if (!Fatal_in_progress()) Out_dir_removed_check();
    if (!Out_taken(chn->sac.name)) return false;  // never created
    if (Chn_file_open(chn->sac, "r+b")) return true;
    err = errno != 0 ? errno : EIO;
    std::printf("\n!!!Could not re-open '%s' to update header!!!", Shown_name(chn->sac.name).c_str());
    // While the run is being ended nobody is there to answer the dump's
    // prompt.
    if (!Fatal_in_progress()) Chn_show(chn);
    return false;
}

}  // namespace

int Sac_data_close(CHNLST_T* chn) {
    if (Smp_limit == 0) {  // no file was written
        Chn_file_close(chn->sac);
        return 0;
    }
    if (Sac_metadata) Chn_seed_announce(chn);
    int err = 0;
    if (chn->sac.fp == nullptr && !reopen_to_finish(chn, err)) return err;
    // The header describes the samples on disk, whatever failed before.
    err = Sac_on_disk_settle(chn);
    if (Flag_info.trace_hdr == 1) {
        const int hdr_err = header_rewrite(chn);
        if (err == 0) err = hdr_err;
    }
    const int close_err = Chn_file_end(chn->sac);
    return err != 0 ? err : close_err;
}

}  // namespace pk
