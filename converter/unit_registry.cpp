// Registry of recording units.  The units form a ring reached through the
// current unit, the unit of the latest packet of a known type; an index by
// unit ID finds a unit without walking the ring.  A unit's log and QC files
// are created when the unit is first met and stay open until the end of the
// input: a switch of units closes nothing.  Only the open-file budget closes
// one earlier, to make room, never those of the current unit; it is reopened
// in append mode when it is needed again.
#include "unit_registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <initializer_list>
#include <string>

#include "event_tracker.h"
#include "fatal.h"
#include "file_budget.h"
#include "ini_reader.h"
#include "log_file.h"
#include "output_check.h"
#include "output_clash.h"
#include "packet.h"
#include "primitives.h"
#include "qcc_file.h"
#include "records.h"
#include "run_counters.h"
#include "run_settings.h"

namespace pk {

namespace {

UNIT_T* Cur_unit = nullptr;
// Every unit by its ID (0 is never an ID: it is read as 0xFFFF).
UNIT_T* Unit_index[0x10000] = {};

enum { KIND_LOG = 0, KIND_QCC = 1 };

uint16_t packet_unit_id(const uint8_t* pkt) {
    const uint16_t id = be16(pkt + PKT_UNIT);
    return id == 0 ? uint16_t{0xFFFF} : id;
}

// True when path names the file open as fp (same device and inode).
bool same_file(const std::string& path, FILE* fp) {
    struct stat a {}, b {};
    if (fp == nullptr || ::stat(path.c_str(), &a) != 0 || ::fstat(fileno(fp), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Path of a unit file: DirOut + "ID" + four hex digits + extension.  When
// that is the run's main file of the same kind (an input named like
// "ID1234.pas"), two streams would write one file and spoil both: the unit's
// file takes the name with "-unit" before the extension, shown on the
// console.  The choice depends only on the names, so a second run finds the
// same unit file again.
std::string unit_file_name(uint16_t unit_id, int kind) {
    const bool log = kind == KIND_LOG;
    const char* ext = log ? Fn_ext_log : Fn_ext_qcc;
    const std::string& main_path = log ? FileLog : FileQcc;
    FILE* main_fp = log ? FdLog : FdQcc;
    char id[8];
    std::snprintf(id, sizeof id, "ID%04hX", unit_id);
    const std::string path = DirOut + id + ext;
    const bool main_on = log ? Log_on != 0 : Qcc_on != 0;
    if (!main_on || (path != main_path && !same_file(path, main_fp))) return path;
    const std::string other = DirOut + id + "-unit" + ext;
    std::printf("\nUnit %04hX %s file is '%s': '%s' is the run's main %s file.", unit_id,
                log ? "log" : "QC", other.c_str(), path.c_str(), log ? "log" : "QC");
    return other;
}

void close_stream(UNIT_T* unit, int kind) {
    const bool log = kind == KIND_LOG;
    FILE*& fp = log ? unit->log_fp : unit->qcc_fp;
    uint8_t& open_flag = log ? unit->log_open : unit->qcc_open;
    FILE_SLOT_T& slot = log ? unit->log_slot : unit->qcc_slot;
    int err = 0;
    if (fp != nullptr) err = Out_close(fp);
    fp = nullptr;
    open_flag = 0;
    File_slot_release(&slot);
    if (err != 0 && !Fatal_in_progress())
        shut_down(Exit_write_error, log ? unit->log_name : unit->qcc_name, err);
}

void close_log_for_room(FILE_SLOT_T* slot) { close_stream(static_cast<UNIT_T*>(slot->owner), KIND_LOG); }
void close_qcc_for_room(FILE_SLOT_T* slot) { close_stream(static_cast<UNIT_T*>(slot->owner), KIND_QCC); }

// Opens (creating or continuing) the unit's file of the kind, in the budget.
void open_stream(UNIT_T* unit, int kind) {
    Files_make_room();
    if (kind == KIND_LOG) {
        unit->log_fp = open_file(unit->log_name);
        unit->log_open = 1;
        File_slot_hold(&unit->log_slot, unit, close_log_for_room);
        unit->log_slot.pinned = unit == Cur_unit;
    } else {
        unit->qcc_fp = open_file(unit->qcc_name);
        unit->qcc_open = 1;
        File_slot_hold(&unit->qcc_slot, unit, close_qcc_for_room);
        unit->qcc_slot.pinned = unit == Cur_unit;
    }
}

// The current unit's files are never closed to make room; a unit that stops
// being current leaves them as its most recently used files.
void pin(UNIT_T* u, bool on) {
    if (u == nullptr) return;
    for (FILE_SLOT_T* s : {&u->log_slot, &u->qcc_slot}) {
        if (!on) File_slot_touch(s);
        s->pinned = on;
    }
}

void make_current(UNIT_T* u) {
    pin(Cur_unit, false);
    Cur_unit = u;
    pin(u, true);
}

// u becomes the current unit; a file of it closed to make room is reopened
// for appending (no new file header).
void switch_to(UNIT_T* u) {
    make_current(u);
    if (Log_on && !u->log_open) open_stream(u, KIND_LOG);
    if (Qcc_on && !u->qcc_open) open_stream(u, KIND_QCC);
}

UNIT_T* unit_create(uint16_t id) {
    UNIT_T* u = new (std::nothrow) UNIT_T{};
    if (u == nullptr) shut_down(Exit_no_memory, "UNIT_T");
    u->unit_id = id;
    u->ini_last = -1;
    std::snprintf(u->station, sizeof u->station, "%05hX", id);
    Unit_ini(u);
    // Inserted right after the current unit; current before its files are
    // created, so that making room for them never closes them.
    ring_insert_after(Cur_unit, u);
    Unit_index[id] = u;
    make_current(u);
    if (Log_on) Unit_file_create(u, KIND_LOG);
    if (Qcc_on) Unit_file_create(u, KIND_QCC);
    return u;
}

}  // namespace

UNIT_T* Unit_find(const uint8_t* pkt) {
    const uint16_t id = packet_unit_id(pkt);
    if (UNIT_T* u = Unit_index[id]) {
        if (u != Cur_unit) switch_to(u);
        return u;
    }
    return unit_create(id);
}

void Unit_file_create(UNIT_T* unit, int kind) {
    if (kind == KIND_LOG) {
        unit->log_name = unit_file_name(unit->unit_id, KIND_LOG);
        Input_clash_check(unit->log_name);
        open_stream(unit, KIND_LOG);
        Log_fhdr(unit->log_fp);
    } else {
        unit->qcc_name = unit_file_name(unit->unit_id, KIND_QCC);
        Input_clash_check(unit->qcc_name);
        open_stream(unit, KIND_QCC);
        Qcc_fhdr(unit->qcc_fp);
    }
}

void Unit_file_close(UNIT_T* unit, int kind) {
    if (kind == KIND_LOG) {
        if (unit->log_open || unit->log_fp != nullptr) close_stream(unit, KIND_LOG);
        // The SAC files of the unit's current event go with its log; they
        // are reopened for appending when the event gets data again.
        if (unit->evt != nullptr && unit->evt->chn != nullptr) Evt_close_files(unit->evt);
    } else {
        if (unit->qcc_open || unit->qcc_fp != nullptr) close_stream(unit, KIND_QCC);
    }
}

FILE* Unit_qcc(UNIT_T* unit) {
    if (unit->qcc_fp == nullptr)
        open_stream(unit, KIND_QCC);
    else
        File_slot_touch(&unit->qcc_slot);
    return unit->qcc_fp;
}

UNIT_T* Unit_current() { return Cur_unit; }

void Unit_registry_finish(const std::string& failed) {
    if (Cur_unit == nullptr) return;
    UNIT_T* u = Cur_unit;
    do {
        if (EVTLST_T* const start = u->evt) {
            EVTLST_T* e = start;
            do {
                Evt_finish_files(e, failed);
                e = e->nxt;
            } while (e != start);
        }
        close_stream(u, KIND_LOG);
        close_stream(u, KIND_QCC);
        u = u->nxt;
    } while (u != Cur_unit);
}

void Unit_registry_reset() {
    if (Cur_unit != nullptr) {
        Cur_unit->prv->nxt = nullptr;   // the ring becomes a list
        for (UNIT_T* u = Cur_unit; u != nullptr;) {
            while (u->evt != nullptr) Evt_discard(u->evt);
            if (u->log_fp != nullptr) std::fclose(u->log_fp);
            if (u->qcc_fp != nullptr) std::fclose(u->qcc_fp);
            File_slot_release(&u->log_slot);
            File_slot_release(&u->qcc_slot);
            Unit_index[u->unit_id] = nullptr;
            UNIT_T* next = u->nxt;
            delete u;
            u = next;
        }
    }
    Cur_unit = nullptr;
    N_opn_fls = 0;
    Files_budget_reset();
}

}  // namespace pk
