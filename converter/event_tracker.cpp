// Event tracking.  Each unit keeps a ring of its open events, reached through
// the unit's current event (the one that received the latest packet).  An
// event is opened by its first EH, ET or DT packet and ends with an ET whose
// flags bit 2 is clear, or at the end of the input.
#include "event_tracker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "channel_tracker.h"
#include "fatal.h"
#include "packet.h"
#include "packet_reader.h"
#include "primitives.h"
#include "records.h"
#include "run_settings.h"
#include "sac_writer.h"

namespace pk {

namespace {

// Event-header body (bytes 24 on).
constexpr size_t EH_STN_EXT = 59;     // fifth character of the station name
constexpr size_t EH_STN = 60;         // first four characters
constexpr size_t EH_RATE = 88;        // 4 characters, 8 in the second layout
constexpr size_t EH_TRG_TYPE = 92;
constexpr size_t EH_TIME_TRG = 96;
constexpr size_t EH_TIME_FIRST = 112;
constexpr size_t EH_POSITION = 918;
constexpr size_t EH_LINK = 1016;      // 6 characters, blank in the first layout

constexpr uint16_t SEQ_MAX = 9999;    // largest four-digit sequence number

bool all_blank(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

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

void copy_time(char* dst17, const uint8_t* src) {
    std::memcpy(dst17, src, 16);
    dst17[16] = '\0';
}

// The per-channel fields of bytes 160-655 into one bank.
void copy_bank(CHNINFO_T& bank, const uint8_t* pkt) {
    std::memcpy(bank.bit_wght, pkt + 160, sizeof bank.bit_wght);
    std::memcpy(bank.tru_wght, pkt + 288, sizeof bank.tru_wght);
    std::memcpy(bank.gain, pkt + 416, sizeof bank.gain);
    std::memcpy(bank.res, pkt + 432, sizeof bank.res);
    std::memcpy(bank.fsv, pkt + 448, sizeof bank.fsv);
    std::memcpy(bank.seed_id, pkt + 464, sizeof bank.seed_id);
    std::memcpy(bank.sfsv, pkt + 528, sizeof bank.sfsv);
    std::memcpy(bank.svpu, pkt + 544, sizeof bank.svpu);
    std::memcpy(bank.units, pkt + 640, sizeof bank.units);
}

// Position field (26 characters at byte 918): hemisphere, degrees and
// decimal minutes of latitude and longitude, altitude in metres.
void take_position(UNIT_T* unit, const uint8_t* pkt) {
    const uint8_t* p = pkt + EH_POSITION;
    double lat = field_atof(p + 2, 2) + field_atof(p + 4, 6) / 60.0;
    if (p[0] == 'S' || p[0] == 's') lat = -lat;
    double lon = field_atof(p + 11, 3) + field_atof(p + 14, 6) / 60.0;
    if (p[10] == 'W' || p[10] == 'w') lon = -lon;
    unit->lat = lat;
    unit->lon = lon;
    unit->alt = field_atoi(p + 20, 6);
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

EVTLST_T* ring_lookup(EVTLST_T* cur, uint16_t evt_no, uint16_t strm) {
    for (EVTLST_T* e = cur->nxt; e != cur; e = e->nxt)
        if (is_event(e, evt_no, strm)) return e;
    return nullptr;
}

// Frees the channel records of the event (their files already closed).
void free_channels(EVTLST_T* evt) {
    CHNLST_T* c = evt->chn;
    if (c == nullptr) return;
    c->prv->nxt = nullptr;   // the ring becomes a list
    while (c != nullptr) {
        CHNLST_T* next = c->nxt;
        Chn_file_close(c);
        delete c;
        c = next;
    }
    evt->chn = nullptr;
}

// Unlinks the event from its unit's ring and frees it; the unit's current
// event becomes the previous one (null when it was alone).
void unlink_free(EVTLST_T* evt) {
    UNIT_T* unit = evt->unit;
    if (evt->nxt == evt) {
        unit->evt = nullptr;
    } else {
        evt->prv->nxt = evt->nxt;
        evt->nxt->prv = evt->prv;
        unit->evt = evt->prv;
    }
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

    EVTLST_T* evt = nullptr;
    if (cur == nullptr) {
        evt = evt_create(unit, evt_no, strm);
        ring_insert_after<EVTLST_T>(nullptr, evt);
    } else if (is_event(cur, evt_no, strm)) {
        evt = cur;
    } else if ((evt = ring_lookup(cur, evt_no, strm)) == nullptr) {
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
    if (all_blank(pkt + EH_LINK, 6)) {
        evt->smp_rate = stof(text + EH_RATE, 4);
        std::memcpy(evt->trg_type, pkt + EH_TRG_TYPE, 4);
    } else {
        // Second family of units: 8-character rate, no trigger type.
        evt->smp_rate = stof(text + EH_RATE, 8);
        std::memcpy(evt->trg_type, "MIM ", 4);
    }
    evt->trg_type[4] = '\0';

    const int bank = (pkt[PKT_FLAGS] & FLAG_BANK1) ? 1 : 0;
    copy_time(evt->time_trg, pkt + EH_TIME_TRG);
    copy_time(evt->time_first, pkt + EH_TIME_FIRST);
    copy_bank(evt->chn_info[bank], pkt);

    UNIT_T* unit = evt->unit;
    if (pkt[EH_STN] != ' ') {
        std::memcpy(unit->station, pkt + EH_STN, 4);
        unit->station[4] = static_cast<char>(pkt[EH_STN_EXT]);
        unit->station[5] = '\0';
    }
    std::memcpy(evt->station, unit->station, sizeof evt->station);

    if (pkt[EH_POSITION] != ' ' && pkt[EH_POSITION] != 0) take_position(unit, pkt);
}

void Evt_remove(EVTLST_T* evt) {
    if (evt->chn != nullptr) {
        CHNLST_T* c = evt->chn;
        do {
            Sac_data_close(c);
            c = c->nxt;
        } while (c != evt->chn);
        free_channels(evt);
    }
    unlink_free(evt);
}

void Evt_close_files(EVTLST_T* evt) {
    if (evt == nullptr || evt->chn == nullptr) return;
    CHNLST_T* c = evt->chn;
    do {
        if (c->fp != nullptr) Chn_file_close(c);
        c = c->nxt;
    } while (c != evt->chn);
}

void Evt_discard(EVTLST_T* evt) {
    free_channels(evt);
    unlink_free(evt);
}

void Evt_finish_files(EVTLST_T* evt, const std::string& failed) {
    if (evt->chn == nullptr) return;
    CHNLST_T* c = evt->chn;
    do {
        if (!failed.empty() && c->name == failed)
            Chn_file_close(c);
        else
            Sac_data_close(c);
        c = c->nxt;
    } while (c != evt->chn);
}

}  // namespace pk
