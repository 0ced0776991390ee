// Registry of recording units.  The units form a ring reached through the
// current unit, the unit of the latest packet of a known type.  To keep few
// files open only the current unit has its log and QC files open; a packet of
// another unit closes them and reopens that unit's files in append mode.
#include "unit_registry.h"

#include <cstdio>
#include <new>
#include <string>

#include "event_tracker.h"
#include "fatal.h"
#include "ini_reader.h"
#include "log_file.h"
#include "output_clash.h"
#include "packet.h"
#include "primitives.h"
#include "qcc_file.h"
#include "records.h"
#include "run_counters.h"
#include "run_settings.h"

namespace {

UNIT_T* Cur_unit = nullptr;

enum { KIND_LOG = 0, KIND_QCC = 1 };

uint16_t packet_unit_id(const uint8_t* pkt) {
    const uint16_t id = be16(pkt + PKT_UNIT);
    return id == 0 ? uint16_t{0xFFFF} : id;
}

// Path of a unit file: DirOut + "ID" + four hex digits + extension.
std::string unit_file_name(uint16_t unit_id, const char* ext) {
    char id[8];
    std::snprintf(id, sizeof id, "ID%04hX", unit_id);
    return DirOut + id + ext;
}

UNIT_T* ring_lookup(uint16_t id) {
    if (Cur_unit == nullptr) return nullptr;
    UNIT_T* u = Cur_unit;
    do {
        if (u->unit_id == id) return u;
        u = u->nxt;
    } while (u != Cur_unit);
    return nullptr;
}

// The packet's unit is u, which is not the current unit: the current unit's
// files are closed and u's reopened for appending (no new file header).
void switch_to(UNIT_T* u) {
    if (Qcc_on) Unit_file_close(Cur_unit, KIND_QCC);
    if (Log_on) Unit_file_close(Cur_unit, KIND_LOG);
    if (Log_on && !u->log_open) {
        u->log_fp = open_file(u->log_name);
        u->log_open = 1;
    }
    if (Qcc_on && !u->qcc_open) {
        u->qcc_fp = open_file(u->qcc_name);
        u->qcc_open = 1;
    }
    Cur_unit = u;
}

UNIT_T* unit_create(uint16_t id) {
    UNIT_T* u = new (std::nothrow) UNIT_T{};
    if (u == nullptr) shut_down(40, "UNIT_T");
    u->unit_id = id;
    u->ini_last = -1;
    std::snprintf(u->station, sizeof u->station, "%05hX", id);
    Unit_ini(u);
    if (Log_on) Unit_file_create(u, KIND_LOG);
    if (Qcc_on) Unit_file_create(u, KIND_QCC);

    // Inserted right after the current unit, whose files are closed only
    // now that the new unit's files exist.
    ring_insert_after(Cur_unit, u);
    if (Cur_unit != nullptr) {
        if (Log_on) Unit_file_close(Cur_unit, KIND_LOG);
        if (Qcc_on) Unit_file_close(Cur_unit, KIND_QCC);
    }
    Cur_unit = u;
    return u;
}

void close_stream(FILE*& fp, uint8_t& open_flag) {
    if (fp != nullptr) std::fclose(fp);
    fp = nullptr;
    open_flag = 0;
}

}  // namespace

UNIT_T* Unit_find(const uint8_t* pkt) {
    const uint16_t id = packet_unit_id(pkt);
    if (UNIT_T* u = ring_lookup(id)) {
        if (u != Cur_unit) switch_to(u);
        return u;
    }
    return unit_create(id);
}

void Unit_file_create(UNIT_T* unit, int kind) {
    if (kind == KIND_LOG) {
        unit->log_name = unit_file_name(unit->unit_id, Fn_ext_log);
        Input_clash_check(unit->log_name);
        unit->log_fp = open_file(unit->log_name);
        unit->log_open = 1;
        Log_fhdr(unit->log_fp);
    } else {
        unit->qcc_name = unit_file_name(unit->unit_id, Fn_ext_qcc);
        Input_clash_check(unit->qcc_name);
        unit->qcc_fp = open_file(unit->qcc_name);
        unit->qcc_open = 1;
        Qcc_fhdr(unit->qcc_fp);
    }
}

void Unit_file_close(UNIT_T* unit, int kind) {
    if (kind == KIND_LOG) {
        if (unit->log_open || unit->log_fp != nullptr) close_stream(unit->log_fp, unit->log_open);
        // The SAC files of the unit's current event go with its log; they
        // are reopened for appending when the event gets data again.
        if (unit->evt != nullptr && unit->evt->chn != nullptr) Evt_close_files(unit->evt);
    } else {
        if (unit->qcc_open || unit->qcc_fp != nullptr) close_stream(unit->qcc_fp, unit->qcc_open);
    }
}

UNIT_T* Unit_current() { return Cur_unit; }

void Unit_registry_reset() {
    if (Cur_unit != nullptr) {
        Cur_unit->prv->nxt = nullptr;   // the ring becomes a list
        for (UNIT_T* u = Cur_unit; u != nullptr;) {
            while (u->evt != nullptr) Evt_discard(u->evt);
            close_stream(u->log_fp, u->log_open);
            close_stream(u->qcc_fp, u->qcc_open);
            UNIT_T* next = u->nxt;
            delete u;
            u = next;
        }
    }
    Cur_unit = nullptr;
    N_opn_fls = 0;
}
