// Channel tracking.  The channels of an event form a ring reached through the
// event's `chn`, the channel of the latest data packet.  Each record keeps the
// channel's sample times, its statistics and its SAC file, which stays open
// between packets until the event ends or the open-file budget needs room.
#include "channel_tracker.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "console_text.h"
#include "fatal.h"
#include "file_budget.h"
#include "file_open.h"
#include "ini_reader.h"
#include "output_names.h"
#include "output_check.h"
#include "packet.h"
#include "primitives.h"
#include "qcc_file.h"
#include "records.h"
#include "run_counters.h"
#include "run_settings.h"
#include "sac_writer.h"
#include "sensor_catalogue.h"
#include "time_string.h"

namespace pk {

namespace {

constexpr int BANK_SIZE = 16;
constexpr int BANKS = 2;

// Copies a time string (at most 16 characters) and terminates it.
void copy_time(char* dst17, const char* src) {
    const size_t n = strnlen(src, 16);
    std::memmove(dst17, src, n);
    dst17[n] = '\0';
}

int sign_of(int v) { return (v > 0) - (v < 0); }

// A rate that can advance a time: a negative or non-finite rate (a damaged
// header) counts as unknown, like 0, and leaves the time as it is.
float usable_rate(float rate) { return rate > 0.0f && std::isfinite(rate) ? rate : 0.0f; }

CHNLST_T* ring_lookup(EVTLST_T* evt, uint16_t stream, uint16_t channel) {
    CHNLST_T* c = evt->chn;
    if (c == nullptr) return nullptr;
    do {
        if (c->channel == channel && c->stream == stream) return c;
        c = c->nxt;
    } while (c != evt->chn);
    return nullptr;
}

void ring_insert(EVTLST_T* evt, CHNLST_T* c) {
    ring_insert_after(evt->chn, c);
    evt->chn = c;
}

[[noreturn]] void open_failed(const CHNLST_T* c) {
    shut_down(Exit_open_error, c->name, 0, "\n\nERROR!!!!\n   unable to open %s for output.");
}

// The budget closes the least recently used file to make room.
void close_for_room(FILE_SLOT_T* slot) { Chn_file_close(static_cast<CHNLST_T*>(slot->owner)); }

// Opens the channel's SAC file for appending: an existing file (written
// earlier in this run and closed since to make room) is continued at its
// end; a missing one is created with its first header, unless no samples
// are to be written at all.  An open file stays open and becomes the most
// recently used one.
void file_ready(CHNLST_T* c) {
    if (c->fp != nullptr) {
        File_slot_touch(&c->slot);
        return;
    }
    if (fexist(c->name)) {
        if (!Chn_file_open(c, "a+b")) open_failed(c);
        std::fseek(c->fp, 0, SEEK_END);
    } else if (Smp_limit != 0) {
        // Created exclusively: should anything have taken the name since it
        // was formed (a file, or a link planted there), the next free name
        // is taken instead.
        while (!Chn_file_open(c, "a+bx")) {
            if (errno != EEXIST) open_failed(c);
            Chn_name_make(c);
        }
        Sac_dhdr_out(c);
    }
}

// Samples per second from the samples decoded so far for the channel and
// the time from its first packet to this one, while the event has no rate.
// Every decoded sample counts, also those discarded at the start (-T) or
// beyond the limit (-S): the rate is that of the recording, not of the file.
// No time elapsed (or a packet earlier than the first) gives no estimate, as
// no samples do: a rate from them would be infinite or negative.
void estimate_rate(EVTLST_T* evt, const CHNLST_T* c) {
    const float elapsed = Time_update(c->smpl_time_1st, c->smpl_time_prv) * 1000.0f;
    float rate = 0.0f;
    if (c->decoded != 0 && elapsed > 0.0f)
        rate = 1000.0f / (elapsed / static_cast<float>(c->decoded));
    if (!std::isfinite(rate)) rate = 0.0f;
    evt->smp_rate = rate;
    if (rate != 0.0f) evt->eh_seen = 1;
}

// Number at the start of a header text field, read with the given scanf
// format; false when the field holds no number.
bool field_number(const char* field, size_t width, const char* fmt, double& value) {
    char buf[16] = {};
    std::memcpy(buf, field, width);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return std::sscanf(buf, fmt, &value) == 1;
#pragma GCC diagnostic pop
}

// Bit weight with its unit letter at the 7th character: n, u, m or volts.
void take_bit_weight(CHNLST_T* chn, const char* field) {
    double v = 0.0;
    if (!field_number(field, 8, "%5lf", v)) return;
    switch (field[6]) {
        case 'n': v = v / 1000.0 / 1000.0 / 1000.0; break;
        case 'u': v = v / 1000.0 / 1000.0; break;
        case 'm': v = v / 1000.0; break;
        default: break;
    }
    chn->tbw = v;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint8_t resolution_bits(char code) {
    switch (code) {
        case '1': return 8;
        case '2': return 16;
        case '4': return 32;
        case 'A': return 10;
        case 'B': return 11;
        case 'C': return 12;
        default: return 24;   // "3" and any other code
    }
}

// Full-scale volts of a recording channel (with_extra) or a sensor.
double full_scale(char code, bool with_extra) {
    switch (code) {
        case '1': return 3.75;
        case '2': return 5.0;
        case '4': return 20.0;
        default: break;
    }
    if (with_extra) {
        if (code == 'R') return 3.34;
        if (code == 'T') return 512.0;
        if (code == 'V') return 20.875;
    }
    return 10.0;   // "3" and any other code
}

}  // namespace

CHNLST_T* Chn_find(EVTLST_T* evt, const uint8_t* pkt) {
    const uint16_t event_num = bcd2i(pkt + PKT_EVENT, 2);
    const uint16_t seq = bcd2i(pkt + PKT_SEQ, 2);
    const uint16_t stream = bcd2i(pkt + PKT_STREAM, 1);
    const uint16_t channel = bcd2i(pkt + PKT_CHANNEL, 1);
    char t[17];
    Pkt_time_str(t, pkt);

    // A channel is the stream's and the channel number's (the event is that
    // of the packet's stream already).
    CHNLST_T* c = ring_lookup(evt, stream, channel);
    if (c == nullptr) {
        c = Chn_create(evt, channel, event_num, stream, t);
        ring_insert(evt, c);
        copy_time(c->smpl_time_1st, t);
        copy_time(c->smpl_time_nxt, t);
        // time_first holds the earliest first-packet time of the channels.
        if (std::strlen(evt->time_first) != 16 || strncasecmp(t, evt->time_first, 16) <= 0)
            copy_time(evt->time_first, t);
    }

    // Continuity: 0 contiguous, negative an overlap, positive a gap.
    sign = sign_of(std::strcmp(t, c->smpl_time_nxt));

    copy_time(evt->time_last, t);
    copy_time(c->smpl_time_prv, t);
    copy_time(c->smpl_time_nxt, t);
    add_str_tim(c->smpl_time_nxt, usable_rate(evt->smp_rate), pkt + PKT_NSAMP);
    c->seq = seq;

    file_ready(c);
    evt->chn = c;
    if (!evt->eh_seen) estimate_rate(evt, c);
    return c;
}

CHNLST_T* Chn_create(EVTLST_T* evt, uint16_t channel, uint16_t event_num, uint16_t stream,
                     const char* time) {
    CHNLST_T* c = new (std::nothrow) CHNLST_T{};
    if (c == nullptr) shut_down(Exit_no_memory, "", 0, " Out of Heap allocating CHNLST_T pointer");
    c->evt = evt;
    c->unit = evt->unit;
    c->unit_id = evt->unit_id;
    if (c->unit != nullptr) {
        c->lat = c->unit->lat;
        c->lon = c->unit->lon;
        c->alt = c->unit->alt;
    }
    c->trash = Smp_skip;
    c->event_num = event_num;
    c->stream = stream;
    c->channel = channel;
    c->band = ' ';
    c->type = ' ';
    c->axis = Axis[channel % 6];
    c->bits = 24;
    copy_time(c->smpl_time_1st, time);
    copy_time(c->smpl_time_nxt, time);

    Qcc_init(c);
    Chn_ini(c);
    Chn_ehet(c);
    Chn_name_make(c);
    return c;
}

void Chn_ehet(CHNLST_T* chn) {
    if (chn->channel >= BANK_SIZE * BANKS) return;   // no bank describes it
    const CHNINFO_T& ci = chn->evt->chn_info[chn->channel / BANK_SIZE];
    const int i = chn->channel % BANK_SIZE;

    const char* weight = ci.tru_wght + 8 * i;
    if (weight[0] == ' ') weight = ci.bit_wght + 8 * i;
    if (weight[0] != ' ') take_bit_weight(chn, weight);

    const int gain = hex_digit(ci.gain[i]);
    if (gain >= 0) chn->gain_ndx = static_cast<uint8_t>(gain);
    if (ci.res[i] != ' ') chn->bits = resolution_bits(ci.res[i]);
    if (ci.fsv[i] != ' ') chn->fsa = full_scale(ci.fsv[i], true);

    const char* seed = ci.seed_id + 4 * i;
    if (seed[0] != ' ') chn->band = seed[0];
    if (seed[1] != ' ') chn->type = seed[1];
    if (seed[2] != ' ') chn->axis = seed[2];

    if (ci.sfsv[i] != ' ') chn->sns_fsa = full_scale(ci.sfsv[i], false);
    const char* svpu = ci.svpu + 6 * i;
    double vpu = 0.0;
    if (svpu[0] != ' ' && field_number(svpu, 6, "%6lf", vpu)) chn->sns_vpu = vpu;
}

int Chn_file_open(CHNLST_T* chn, const char* mode) {
    if (chn->fp != nullptr) return chn->file_open;
    Files_make_room();
    chn->fp = fopen_pk(chn->name, mode);
    if (chn->fp != nullptr) {
        // A larger buffer than the default block: samples reach the disk a
        // few dozen packets at a time.  It lives until the stream is closed.
        chn->fp_buffer.resize(SAC_STREAM_BUFFER);
        std::setvbuf(chn->fp, chn->fp_buffer.data(), _IOFBF, chn->fp_buffer.size());
        chn->file_open = 1;
        ++N_opn_fls;
        File_slot_hold(&chn->slot, chn, close_for_room);
    } else {
        chn->file_open = 0;
    }
    return chn->file_open;
}

bool Chn_file_close(CHNLST_T* chn) {
    int err = 0;
    if (chn->fp != nullptr) {
        err = Out_close(chn->fp);
        chn->fp = nullptr;
        chn->fp_buffer = {};
    }
    File_slot_release(&chn->slot);
    if (chn->file_open == 1 && N_opn_fls > 0) --N_opn_fls;
    chn->file_open = 0;
    if (err != 0 && !Fatal_in_progress()) shut_down(Exit_write_error, chn->name, err);
    return err == 0;
}

void Chn_show(const CHNLST_T* chn) {
    const auto ptr = [](const void* p) { return p; };
    // Texts from packets and the INI file, as the console may show them.
    const auto shown = [](const auto& text) {
        if constexpr (std::is_same_v<std::decay_t<decltype(text)>, std::string>)
            return Printable(text.c_str(), text.size());
        else
            return Printable(text, sizeof text);
    };
    const unsigned gain_ndx = chn->gain_ndx;
    const double gain = gain_ndx < 16 ? static_cast<double>(Gain_info[gain_ndx]) : 0.0;
    const char* sensor = chn->sns_ndx < SENSOR_ROWS ? Sensor[chn->sns_ndx].short_name : "";

    std::printf("\nChan structure (%04hX):", chn->unit_id);
    std::printf("\n   Ptrs chan prv =  %p", ptr(chn->prv));
    std::printf("\n             nxt =  %p", ptr(chn->nxt));
    std::printf("\n             evt =  %p", ptr(chn->evt));
    std::printf("\n            unit =  %p", ptr(chn->unit));
    std::printf("\n   chn file open =  %u", static_cast<unsigned>(chn->file_open));
    std::printf("\n            name = '%s'", shown(chn->name).c_str());
    std::printf("\n             ptr =  %p", ptr(chn->fp));
    std::printf("\n   qcc       sum =  %lg", chn->qcc_sum);
    std::printf("\n          sq sum =  %lg", chn->qcc_sq_sum);
    std::printf("\n             min =  %lg (%u)", chn->qcc_min, static_cast<unsigned>(chn->qcc_min_ndx));
    std::printf("\n             max =  %lg (%u)", chn->qcc_max, static_cast<unsigned>(chn->qcc_max_ndx));
    std::printf("\n   event     num =  %u", static_cast<unsigned>(chn->event_num));
    std::printf("\n             seq =  %u", static_cast<unsigned>(chn->seq));
    std::printf("\n          stream =  %u", static_cast<unsigned>(chn->stream));
    std::printf("\n         channel =  %u", static_cast<unsigned>(chn->channel));
    std::printf("\n   smpl time prv = '%s'", shown(chn->smpl_time_prv).c_str());
    std::printf("\n             1st = '%s'", shown(chn->smpl_time_1st).c_str());
    std::printf("\n             nxt = '%s'", shown(chn->smpl_time_nxt).c_str());
    std::printf("\n             cnt =  %lu", static_cast<unsigned long>(chn->cnt));
    std::printf("\n           trash =  %lu", static_cast<unsigned long>(chn->trash));
    std::printf("\n            last =  %lu", static_cast<unsigned long>(static_cast<uint32_t>(chn->last)));
    std::printf("\n            fpos =  %ld", 0L);
    std::printf("\n            bits =  %u", static_cast<unsigned>(chn->bits));
    std::printf("\n        gain_ndx =  %u (%f)", gain_ndx, gain);
    std::printf("\n             tbw =  %.10lf", chn->tbw);
    std::printf("\n             fsa =  %lg", chn->fsa);
    std::printf("\n   sensor   make = '%s'", shown(chn->sns_make).c_str());
    std::printf("\n           model = '%s'", shown(chn->sns_model).c_str());
    std::printf("\n              sn =  %u", static_cast<unsigned>(chn->sns_sn));
    std::printf("\n           index =  %u (%s)", static_cast<unsigned>(chn->sns_ndx), sensor);
    std::printf("\n            band = '%c'", Printable_char(chn->band));
    std::printf("\n            type = '%c'", Printable_char(chn->type));
    std::printf("\n            axis = '%c'", Printable_char(chn->axis));
    std::printf("\n        SeisComp = '%s'", shown(chn->seis_comp).c_str());
    std::printf("\n            freq =  %lg", chn->sns_freq);
    std::printf("\n            damp =  %lg", chn->sns_damp);
    std::printf("\n             vpu =  %lg (%s)", chn->sns_vpu, "???");
    std::printf("\n             fsa =  %lg", chn->sns_fsa);
    std::printf("\n   position  Lat =  %lg", chn->lat);
    std::printf("\n             Lon =  %lg", chn->lon);
    std::printf("\n             Alt =  %lg", chn->alt);
    std::printf("\n           depth =  %lg", chn->depth);
    std::printf("\n         azimuth =  %u", static_cast<unsigned>(chn->azimuth));
    std::printf("\n             dip =  %d", static_cast<int>(chn->dip));
    std::printf("\n");
    any_key();
}

}  // namespace pk
