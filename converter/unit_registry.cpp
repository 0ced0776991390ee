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

#include "console_text.h"
#include "event_tracker.h"
#include "fatal.h"
#include "file_budget.h"
#include "ini_reader.h"
#include "log_file.h"
#include "main_files.h"
#include "output_check.h"
#include "output_dir.h"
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

// The stream, its place in the open-file budget and the path of a unit's
// file of one kind.
struct Unit_stream {
    FILE*& fp;
    FILE_SLOT_T& slot;
    std::string& name;
};

Unit_stream stream_of(UNIT_T* unit, Unit_file kind) {
    if (kind == Unit_file::log) return {unit->log_fp, unit->log_slot, unit->log_name};
    return {unit->qcc_fp, unit->qcc_slot, unit->qcc_name};
}

uint16_t packet_unit_id(const uint8_t* pkt) {
    const uint16_t id = be16(pkt + PKT_UNIT);
    return id == 0 ? uint16_t{0xFFFF} : id;
}

// True when path names the file open as fp (same device and inode).
bool same_file(const std::string& path, FILE* fp) {
    struct stat a {
    }, b{};
    if (fp == nullptr || ::stat(path.c_str(), &a) != 0 || ::fstat(fileno(fp), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Path of a unit file: DirOut + "ID" + four hex digits + extension.  When
// that is the run's main file of the same kind (an input named like
// "ID1234.pas"), two streams would write one file and spoil both: the unit's
// file takes the name with "-unit" before the extension, shown on the
// console.  The choice depends only on the names, so a second run finds the
// same unit file again.
std::string unit_file_name(uint16_t unit_id, Unit_file kind) {
    const bool log = kind == Unit_file::log;
    const char* ext = log ? Fn_ext_log : Fn_ext_qcc;
    FILE* main_fp = log ? FdLog : FdQcc;
    char id[8];
    std::snprintf(id, sizeof id, "ID%04hX", unit_id);
    const std::string path = DirOut + id + ext;
    const bool main_on = log ? Log_on != 0 : Qcc_on != 0;
    // The main file's first name counts too (it may have taken another one,
    // an earlier run's main file holding the first): the choice stays the
    // same from run to run.
    if (!main_on || (!Main_file_name(path, log) && !same_file(path, main_fp))) return path;
    const std::string other = DirOut + id + "-unit" + ext;
    std::printf("\nUnit %04hX %s file is '%s': '%s' is the run's main %s file.", unit_id, log ? "log" : "QC",
                Shown_name(other).c_str(), Shown_name(path).c_str(), log ? "log" : "QC");
    return other;
}

void close_stream(UNIT_T* unit, Unit_file kind) {
    const Unit_stream s = stream_of(unit, kind);
    int err = 0;
    if (s.fp != nullptr) err = Out_close(s.fp);
    s.fp = nullptr;
    File_slot_release(&s.slot);
    if (err != 0 && !Fatal_in_progress()) shut_down(Exit_write_error, s.name, err);
}

void close_log_for_room(FILE_SLOT_T* slot) {
    close_stream(static_cast<UNIT_T*>(slot->owner), Unit_file::log);
}
void close_qcc_for_room(FILE_SLOT_T* slot) {
    close_stream(static_cast<UNIT_T*>(slot->owner), Unit_file::qcc);
}

// Opens (creating or continuing) the unit's file of the kind, in the budget,
// relative to the output folder (a removed folder ends the run).
void open_stream(UNIT_T* unit, Unit_file kind) {
    Files_make_room();
    const Unit_stream s = stream_of(unit, kind);
    if (!Fatal_in_progress()) Out_dir_removed_check();
    s.fp = Out_fopen(s.name, "a+b");
    if (s.fp == nullptr) shut_down(Exit_open_error, s.name);
    File_slot_hold(&s.slot, unit, kind == Unit_file::log ? close_log_for_room : close_qcc_for_room);
    s.slot.pinned = unit == Cur_unit;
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
    if (Log_on) Unit_file_reopen(u, Unit_file::log);
    if (Qcc_on) Unit_file_reopen(u, Unit_file::qcc);
}

UNIT_T* unit_create(uint16_t id) {
    UNIT_T* u = new (std::nothrow) UNIT_T{};
    if (u == nullptr) shut_down(Exit_no_memory, "UNIT_T");
    // From the first unit on, a fatal ending finishes the units' work.
    Fatal_set_finish(Unit_registry_finish);
    u->unit_id = id;
    u->ini_last = -1;
    std::snprintf(u->station, sizeof u->station, "%05hX", id);
    Unit_ini(u);
    // Inserted right after the current unit; current before its files are
    // created, so that making room for them never closes them.
    ring_insert_after(Cur_unit, u);
    Unit_index[id] = u;
    make_current(u);
    if (Log_on) Unit_file_create(u, Unit_file::log);
    if (Qcc_on) Unit_file_create(u, Unit_file::qcc);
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

void Unit_file_create(UNIT_T* unit, Unit_file kind) {
    const Unit_stream s = stream_of(unit, kind);
    s.name = unit_file_name(unit->unit_id, kind);
    Input_clash_check(s.name);
    open_stream(unit, kind);
    if (kind == Unit_file::log)
        Log_fhdr(s.fp);
    else
        Qcc_fhdr(s.fp);
}

FILE* Unit_file_reopen(UNIT_T* unit, Unit_file kind) {
    const Unit_stream s = stream_of(unit, kind);
    if (s.fp == nullptr)
        open_stream(unit, kind);
    else
        File_slot_touch(&s.slot);
    return s.fp;
}

void Unit_log_note(UNIT_T* unit, const std::string& text) {
    if (unit == nullptr || !Log_on || Fatal_in_progress()) return;
    if (unit->log_fp == nullptr && unit->log_name.empty()) return;  // the unit has no log
    FILE* log = Unit_file_reopen(unit, Unit_file::log);
    if (log != nullptr) std::fprintf(log, "\r\n%s\r\n", text.c_str());
}

void Unit_file_close(UNIT_T* unit, Unit_file kind) {
    if (stream_of(unit, kind).fp != nullptr) close_stream(unit, kind);
    // The SAC files of the unit's current event go with its log; they are
    // reopened for appending when the event gets data again.
    if (kind == Unit_file::log) Evt_close_files(unit->evt);
}

UNIT_T* Unit_current() { return Cur_unit; }

void Unit_registry_finish() {
    ring_for_each(Cur_unit, [&](UNIT_T* u) {
        ring_for_each(u->evt, [&](EVTLST_T* e) { Evt_finish_files(e); });
        close_stream(u, Unit_file::log);
        close_stream(u, Unit_file::qcc);
    });
}

void Unit_registry_reset() {
    ring_drain(Cur_unit, [](UNIT_T* u) {
        while (u->evt != nullptr) Evt_discard(u->evt);
        if (u->log_fp != nullptr) std::fclose(u->log_fp);
        if (u->qcc_fp != nullptr) std::fclose(u->qcc_fp);
        File_slot_release(&u->log_slot);
        File_slot_release(&u->qcc_slot);
        Unit_index[u->unit_id] = nullptr;
        delete u;
    });
    Cur_unit = nullptr;
    N_opn_fls = 0;
    Files_budget_reset();
}

}  // namespace pk
