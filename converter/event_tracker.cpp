// Event tracking.  Each unit keeps a ring of its open events, reached through
// the unit's current event (the one that received the latest packet).  An
// event is opened by its first EH, ET or DT packet and ends with an ET whose
// flags bit 2 is clear, or at the end of the input.
#include "event_tracker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "channel_output.h"
#include "channel_tracker.h"
#include "fatal.h"
#include "packet_layout.h"
#include "packet_reader.h"
#include "primitives.h"
#include "records.h"
#include "run_settings.h"

namespace pk {

namespace {

constexpr uint16_t SEQ_MAX = 9999;  // largest four-digit sequence number

// Text field of width n (at most 15) converted like atof / atoi.
double field_atof(const uint8_t* p, size_t n) {
    char buf[16] = {};
    std::memcpy(buf, p, n);
    return std::atof(buf);
}
int field_atoi(const uint8_t* p, size_t n) {
    char buf[16] = {};
    std::memcpy(buf, p, n);
    return std::atoi(buf);
}

// A 16-character time field of the packet, taken whole (blanks and NULs
// included) and terminated.
void copy_packet_time(char* dst17, const uint8_t* src) {
    std::memcpy(dst17, src, eh::TIME_LEN);
    dst17[eh::TIME_LEN] = '\0';
}

// The per-channel fields of the 16 channels into one bank.
void copy_bank(CHNINFO_T& bank, const uint8_t* pkt) {
    std::memcpy(bank.bit_wght, pkt + eh::CH_BIT_WEIGHT, sizeof bank.bit_wght);
    std::memcpy(bank.tru_wght, pkt + eh::CH_TRUE_WEIGHT, sizeof bank.tru_wght);
    std::memcpy(bank.gain, pkt + eh::CH_GAIN, sizeof bank.gain);
    std::memcpy(bank.res, pkt + eh::CH_RESOLUTION, sizeof bank.res);
    std::memcpy(bank.fsv, pkt + eh::CH_FULL_SCALE, sizeof bank.fsv);
    std::memcpy(bank.seed_id, pkt + eh::CH_SEED, sizeof bank.seed_id);
    std::memcpy(bank.sfsv, pkt + eh::CH_SENSOR_FS, sizeof bank.sfsv);
    std::memcpy(bank.svpu, pkt + eh::CH_SENSOR_VPU, sizeof bank.svpu);
    std::memcpy(bank.units, pkt + eh::CH_UNITS, sizeof bank.units);
}

// Position field: hemisphere, degrees and decimal minutes of latitude and
// longitude, altitude in metres.
void take_position(UNIT_T* unit, const uint8_t* pkt) {
    const uint8_t* p = pkt + eh::POSITION;
    double lat = field_atof(p + eh::POS_LAT_DEGREES, 2) + field_atof(p + eh::POS_LAT_MINUTES, 6) / 60.0;
    const uint8_t lat_hemisphere = p[eh::POS_LAT_HEMISPHERE];
    if (lat_hemisphere == 'S' || lat_hemisphere == 's') lat = -lat;
    double lon = field_atof(p + eh::POS_LON_DEGREES, 3) + field_atof(p + eh::POS_LON_MINUTES, 6) / 60.0;
    const uint8_t lon_hemisphere = p[eh::POS_LON_HEMISPHERE];
    if (lon_hemisphere == 'W' || lon_hemisphere == 'w') lon = -lon;
    unit->eh_pos.lat = lat;
    unit->eh_pos.lon = lon;
    unit->eh_pos.alt = field_atoi(p + eh::POS_ALTITUDE, 6);
}

EVTLST_T* evt_create(UNIT_T* unit, uint16_t evt_no, uint16_t strm) {
    EVTLST_T* e = new (std::nothrow) EVTLST_T{};
    if (e == nullptr) shut_down(Exit_no_event_memory, "", 0, "\n\nOut of Heap allocating Event pointer");
    e->unit = unit;
    e->unit_id = unit->unit_id;
    e->evt_no = evt_no;
    e->strm = strm;
    std::memcpy(e->trg_type, "    ", 5);
    std::memcpy(e->station, "     ", 6);
    for (CHNINFO_T& bank : e->chn_info) std::memset(&bank, ' ', sizeof bank);
    return e;
}

// An event is its data stream's: a unit that records two streams may give
// both the same event number, and their packets must not meet in one event.
bool is_event(const EVTLST_T* e, uint16_t evt_no, uint16_t strm) {
    return e->evt_no == evt_no && e->strm == strm;
}

// Frees the channel records of the event (their files already closed).
void free_channels(EVTLST_T* evt) {
    ring_drain(evt->chn, [](CHNLST_T* c) {
        Chn_outputs_close(c);
        delete c;
    });
    evt->chn = nullptr;
}

// Unlinks the event from its unit's ring and frees it; the unit's current
// event becomes the previous one (null when it was alone).
void unlink_free(EVTLST_T* evt) {
    evt->unit->evt = ring_unlink(evt);
    delete evt;
}

}  // namespace

EVTLST_T* Evt_find(UNIT_T* unit, const uint8_t* pkt) {
    const uint16_t evt_no = bcd2i(pkt + PKT_EVENT, 2);
    const uint16_t seq = bcd2i(pkt + PKT_SEQ, 2);
    const uint16_t strm = bcd2i(pkt + PKT_STREAM, 1);

    // The files of the event that was current stay open: they are closed
    // when that event ends, or earlier only to make room for other files.
    EVTLST_T* cur = unit->evt;

    EVTLST_T* evt = ring_find(cur, [&](const EVTLST_T* e) { return is_event(e, evt_no, strm); });
    if (evt == nullptr) {
        evt = evt_create(unit, evt_no, strm);
        ring_insert_after(cur, evt);
    }

    const int type = code_set(pkt);
    if (type == PT_EH || type == PT_ET) Evt_info(evt, pkt);

    // After 0 (no packet yet) and after 9999 any number is accepted.
    if (seq != evt->seq + 1 && evt->seq != 0 && evt->seq != SEQ_MAX) {
        evt->bad = 1;
        if (Log_on && unit->log_fp != nullptr)
            std::fprintf(unit->log_fp, "\nBlock sequence # %d is out of sequence in Event #%d\n\n",
                         static_cast<int>(seq), static_cast<int>(evt_no));
    }
    unit->evt = evt;
    evt->seq = seq;
    return evt;
}

void Evt_info(EVTLST_T* evt, const uint8_t* pkt) {
    const char* text = reinterpret_cast<const char*>(pkt);
    if (!eh::link_variant(pkt)) {
        evt->smp_rate = stof(text + eh::RATE, eh::RATE_LEN);
        std::memcpy(evt->trg_type, pkt + eh::TRIGGER_TYPE, eh::TRIGGER_TYPE_LEN);
    } else {
        // Second family of units: 8-character rate, no trigger type.
        evt->smp_rate = stof(text + eh::RATE, eh::RATE_LINK_LEN);
        std::memcpy(evt->trg_type, "MIM ", 4);
    }
    evt->trg_type[4] = '\0';
    evt->rate_estimated = 0;

    const int bank = (pkt[PKT_FLAGS] & FLAG_BANK1) ? 1 : 0;
    copy_packet_time(evt->time_trg, pkt + eh::TRIGGER_TIME);
    copy_packet_time(evt->time_first, pkt + eh::FIRST_TIME);
    copy_bank(evt->chn_info[bank], pkt);

    UNIT_T* unit = evt->unit;
    if (pkt[eh::STATION] != ' ') {
        std::memcpy(unit->station, pkt + eh::STATION, eh::STATION_LEN);
        unit->station[4] = static_cast<char>(pkt[eh::STATION_EXT]);
        unit->station[5] = '\0';
    }
    std::memcpy(evt->station, unit->station, sizeof evt->station);

    if (pkt[eh::POSITION] != ' ' && pkt[eh::POSITION] != 0) take_position(unit, pkt);
}

// Every channel's files are finished, whatever failed for another; the first
// failure ends the run (code 22) once the event is gone.
void Evt_remove(EVTLST_T* evt, Output_end why) {
    if (why != Output_end::fatal) Evt_rate_settle(evt);
    int err = 0;
    std::string failed;
    ring_for_each(evt->chn, [&](CHNLST_T* c) {
        std::string name;
        const int e = Chn_outputs_finish(c, why, &name);
        if (e != 0 && err == 0) {
            err = e;
            failed = name;
        }
    });
    free_channels(evt);
    unlink_free(evt);
    if (err != 0 && !Fatal_in_progress()) shut_down(Exit_write_error, failed, err);
}

void Evt_close_files(EVTLST_T* evt) {
    if (evt == nullptr) return;
    ring_for_each(evt->chn, Chn_outputs_close);
}

void Evt_discard(EVTLST_T* evt) {
    free_channels(evt);
    unlink_free(evt);
}

void Evt_finish_files(EVTLST_T* evt) {
    ring_for_each(evt->chn, [](CHNLST_T* c) { Chn_outputs_finish(c, Output_end::fatal); });
}

}  // namespace pk
