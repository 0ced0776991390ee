// Channel tracking.  The channels of an event form a ring reached through the
// event's `chn`, the channel of the latest data packet.  Each record keeps the
// channel's sample times, its statistics and its SAC file, which stays open
// between packets until the event ends or the open-file budget needs room.
#include "channel_tracker.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "channel_output.h"
#include "fatal.h"
#include "ini_reader.h"
#include "output_names.h"
#include "packet.h"
#include "packet_layout.h"
#include "primitives.h"
#include "qcc_file.h"
#include "records.h"
#include "run_counters.h"
#include "run_settings.h"
#include "sensor_catalogue.h"
#include "time_string.h"

namespace pk {

namespace {

constexpr int BANK_SIZE = static_cast<int>(eh::CHANNELS);  // channels an event header describes
constexpr int BANKS = 2;

// Copies a time text up to its NUL, at most 16 characters, and terminates
// it (the source may be the destination).
void copy_time_text(char* dst17, const char* src) {
    const size_t n = strnlen(src, 16);
    std::memmove(dst17, src, n);
    dst17[n] = '\0';
}

int sign_of(int v) { return (v > 0) - (v < 0); }

// A rate that can advance a time: a negative or non-finite rate (a damaged
// header) counts as unknown, like 0, and leaves the time as it is.
float usable_rate(float rate) { return rate > 0.0f && std::isfinite(rate) ? rate : 0.0f; }

CHNLST_T* ring_lookup(EVTLST_T* evt, uint16_t stream, uint16_t channel) {
    return ring_find(evt->chn,
                     [&](const CHNLST_T* c) { return c->channel == channel && c->stream == stream; });
}

void ring_insert(EVTLST_T* evt, CHNLST_T* c) {
    ring_insert_after(evt->chn, c);
    evt->chn = c;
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
    if (c->decoded != 0 && elapsed > 0.0f) rate = 1000.0f / (elapsed / static_cast<float>(c->decoded));
    if (!std::isfinite(rate)) rate = 0.0f;
    evt->smp_rate = rate;
    evt->rate_estimated = rate != 0.0f;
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

uint8_t resolution_bits(char code) {
    switch (code) {
        case '1': return 8;
        case '2': return 16;
        case '4': return 32;
        case 'A': return 10;
        case 'B': return 11;
        case 'C': return 12;
        default: return 24;  // "3" and any other code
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
    return 10.0;  // "3" and any other code
}

}  // namespace

void Evt_rate_settle(EVTLST_T* evt) {
    if (usable_rate(evt->smp_rate) == 0.0f && Smp_rate_given && usable_rate(Smp_rate_cmd) != 0.0f)
        evt->smp_rate = Smp_rate_cmd;
}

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
        copy_time_text(c->smpl_time_1st, t);
        copy_time_text(c->smpl_time_nxt, t);
        // time_first holds the earliest first-packet time of the channels.
        if (std::strlen(evt->time_first) != 16 || strncasecmp(t, evt->time_first, 16) <= 0)
            copy_time_text(evt->time_first, t);
    }

    // Continuity: 0 contiguous, negative an overlap, positive a gap.
    sign = sign_of(std::strcmp(t, c->smpl_time_nxt));
    c->continuity = static_cast<int8_t>(sign);

    copy_time_text(evt->time_last, t);
    copy_time_text(c->smpl_time_prv, t);
    copy_time_text(c->smpl_time_nxt, t);
    add_str_tim(c->smpl_time_nxt, usable_rate(evt->smp_rate), pkt + PKT_NSAMP);
    c->seq = seq;

    Chn_outputs_ready(c);
    evt->chn = c;
    if (!evt->eh_seen) estimate_rate(evt, c);
    return c;
}

CHNLST_T* Chn_create(EVTLST_T* evt, uint16_t channel, uint16_t event_num, uint16_t stream, const char* time) {
    CHNLST_T* c = new (std::nothrow) CHNLST_T{};
    if (c == nullptr) shut_down(Exit_no_memory, "", 0, " Out of Heap allocating CHNLST_T pointer");
    c->evt = evt;
    c->unit = evt->unit;
    c->unit_id = evt->unit_id;
    if (c->unit != nullptr) c->pos = Unit_position(*c->unit);
    c->trash = Smp_skip;
    c->event_num = event_num;
    c->stream = stream;
    c->channel = channel;
    c->band = ' ';
    c->type = ' ';
    c->axis = Axis[channel % 6];
    c->bits = 24;
    copy_time_text(c->smpl_time_1st, time);
    copy_time_text(c->smpl_time_nxt, time);

    Qcc_init(c);
    Chn_ini(c);
    Chn_ehet(c);
    Chn_name_make(c);
    return c;
}

void Chn_ehet(CHNLST_T* chn) {
    if (chn->channel >= BANK_SIZE * BANKS) return;  // no bank describes it
    const CHNINFO_T& ci = chn->evt->chn_info[chn->channel / BANK_SIZE];
    const int i = chn->channel % BANK_SIZE;

    const char* weight = ci.tru_wght + 8 * i;
    if (weight[0] == ' ') weight = ci.bit_wght + 8 * i;
    if (weight[0] != ' ') take_bit_weight(chn, weight);

    const int gain = hex_digit(static_cast<uint8_t>(ci.gain[i]));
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

}  // namespace pk
