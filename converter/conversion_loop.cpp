// The conversion loop: reads the input packet by packet, routes every packet
// of a known type to its recording unit and, by type, to event and channel
// tracking, the sample decoders, the samples step and the logs; at the end of
// the input it finishes every event that is still open.
#include "conversion_loop.h"

#include <cstdio>

#include "channel_output.h"
#include "channel_samples.h"
#include "channel_tracker.h"
#include "console_progress.h"
#include "directory_listing.h"
#include "event_listing.h"
#include "event_tracker.h"
#include "fatal.h"
#include "file_budget.h"
#include "int_decoder.h"
#include "interrupt.h"
#include "log_file.h"
#include "output_check.h"
#include "output_dir.h"
#include "packet.h"
#include "packet_reader.h"
#include "param_listing.h"
#include "primitives.h"
#include "qcc_file.h"
#include "records.h"
#include "run_counters.h"
#include "run_settings.h"
#include "sample_buffer.h"
#include "steim_decoder.h"
#include "time_string.h"
#include "unit_registry.h"

namespace pk {

namespace {

// Packets between two looks at the output folder.
constexpr uint32_t PACKETS_PER_CHECK = 1024;

// The unit's log file when logging is on, else null.
FILE* unit_log(const UNIT_T* unit) { return Log_on ? unit->log_fp : nullptr; }

void log_text(FILE* fp, const char* text) {
    if (fp != nullptr) std::fputs(text, fp);
}

// Decodes the samples of a DT packet by its data-format byte and hands them
// to the samples step of the channel; an unknown format yields nothing.
void dt_samples(CHNLST_T* chn, const uint8_t* pkt) {
    switch (pkt[PKT_FORMAT]) {
        case 0x00:
        case 0x32:
        case 0x33: Buf_32(chn, pkt, Data_buf); break;
        case 0x01:
        case 0x16:
        case 0x17: Buf_16(chn, pkt, Data_buf); break;
        case 0x02:
        case 0x03:
        case 0xC0:
        case 0xC1: Buf_c0(chn, pkt, Data_buf); break;
        case 0xC2:
        case 0xC3: Buf_c2(chn, pkt, Data_buf); break;
        default: return;
    }
    // The count word is taken as unsigned 16-bit and never beyond the buffer.
    uint16_t count = static_cast<uint16_t>(Data_buf[0]);
    if (count > DATA_BUF_WORDS - 1) count = DATA_BUF_WORDS - 1;
    Chn_samples(chn, Data_buf + 1, count, Pkt_time_usec(pkt));
}

void handle_eh(UNIT_T* unit, const uint8_t* pkt) {
    EVTLST_T* evt = Evt_find(unit, pkt);
    if (!(pkt[PKT_FLAGS] & FLAG_BANK1)) evt->eh_seen = 1;
    Con_eh_et("EH", evt);
    if (FILE* log = unit_log(unit)) {
        log_eh_et(log, pkt);
        log_text(log, "\r\n");
    }
}

// A trailer with flags bit 2 clear ends its event.
void handle_et(UNIT_T* unit, const uint8_t* pkt) {
    EVTLST_T* evt = Evt_find(unit, pkt);
    Con_eh_et("ET", evt);
    if (FILE* log = unit_log(unit)) {
        log_eh_et(log, pkt);
        log_text(log, "\r\n");
    }
    if (pkt[PKT_FLAGS] & FLAG_BANK1) return;
    if (Qcc_on) Qcc_store(Unit_file_reopen(unit, Unit_file::qcc), unit, evt, pkt);
    Evt_remove(evt);
    // The event's QC block and log text are on disk once it has ended.
    Out_flush(unit->log_fp, unit->log_name);
    Out_flush(unit->qcc_fp, unit->qcc_name);
    Out_flush(FdQcc, FileQcc);
    Out_flush(FdLog, FileLog);
    Out_dir_removed_check();
}

void handle_dt(UNIT_T* unit, const uint8_t* pkt) {
    EVTLST_T* evt = Evt_find(unit, pkt);
    if (Log_dt) {
        if (FILE* log = unit_log(unit)) log_head(log, pkt, PT_DT, 0);
    }
    CHNLST_T* chn = Chn_find(evt, pkt);
    Con_dt(unit, chn);
    dt_samples(chn, pkt);
    Chn_outputs_check(chn);
}

// NH packets also open a section of the main QC file.
void handle_nh_nt(UNIT_T* unit, const uint8_t* pkt, int type) {
    const uint16_t evt_no = bcd2i(pkt + PKT_EVENT, 2);
    Con_nh_nt(type == PT_NH ? "NH" : "NT", unit, evt_no);
    if (FILE* log = unit_log(unit)) {
        log_nh_nt(log, pkt);
        log_text(log, "\r\n");
    }
    if (type == PT_NH && Qcc_on && FdQcc != nullptr) {
        log_text(FdQcc, "\r\n\r\n");
        log_head(FdQcc, pkt, PT_NH, 0);
        log_text(FdQcc, "\r\n                        Min          Max        Range");
        log_text(FdQcc, "         Mean       St Dev");
    }
}

// Parameter, directory and filter packets: a console line and their listing.
void handle_listed(UNIT_T* unit, const uint8_t* pkt, int type) {
    Con_plain(pkt);
    FILE* log = unit_log(unit);
    if (log == nullptr) return;
    switch (type) {
        case PT_SC: log_sc(log, pkt); break;
        case PT_DS: log_ds(log, pkt); break;
        case PT_CD: log_cd(log, pkt); break;
        case PT_OM: log_om(log, pkt); break;
        case PT_AD: log_ad(log, pkt); break;
        case PT_DR:
            log_dr(log, pkt);
            log_text(log, "\r\n");
            break;
        case PT_FD: log_fd(log, pkt); break;
        default: break;
    }
}

void dispatch(UNIT_T* unit, const uint8_t* pkt, int type) {
    switch (type) {
        case PT_EH: handle_eh(unit, pkt); break;
        case PT_ET: handle_et(unit, pkt); break;
        case PT_DT: handle_dt(unit, pkt); break;
        case PT_SH:
            // An SH packet of 24 bytes or fewer has no text; log_block's text
            // mode decides what to write for it.
            Con_unit(pkt, unit);
            if (FILE* log = unit_log(unit)) log_block(log, pkt, 4);
            break;
        case PT_NH:
        case PT_NT: handle_nh_nt(unit, pkt, type); break;
        default: handle_listed(unit, pkt, type); break;
    }
}

// QC blocks of the events still open, each with the pseudo-packet whose type
// letters "XX" tell that the trailer is missing.  A unit's QC file closed to
// make room is reopened for appending first.
void qcc_open_events(UNIT_T* first, const uint8_t* pseudo) {
    ring_for_each(first, [&](UNIT_T* u) {
        ring_for_each(u->evt, [&](EVTLST_T* e) {
            if (e->chn != nullptr) Qcc_store(Unit_file_reopen(u, Unit_file::qcc), u, e, pseudo);
        });
    });
}

// Removes every open event (finishing its SAC files) and closes the unit
// logs and QC files, so that the files open at the end never grow with the
// number of units.
void finish_units(UNIT_T* first) {
    ring_for_each(first, [](UNIT_T* u) {
        while (u->evt != nullptr) Evt_remove(u->evt, Output_end::run);
        Unit_file_close(u, Unit_file::log);
        Unit_file_close(u, Unit_file::qcc);
    });
}

void end_of_input(uint8_t* pkt) {
    pkt[PKT_TYPE] = 'X';
    pkt[PKT_TYPE + 1] = 'X';
    UNIT_T* cur = Unit_current();
    if (cur == nullptr) return;
    if (Qcc_on) qcc_open_events(cur, pkt);
    finish_units(cur);
}

}  // namespace

int pk_cvt() {
    uint8_t pkt[PKT_SIZE] = {};
    Con_heading();
    N_opn_fls = 0;
    Blk_cnt = 0;
    Files_budget_reset();

    // Blk_read gives 0 for every whole packet and 29 at the end of the input.
    while (Blk_read(pkt) == 0) {
        const int type = code_set(pkt);
        if (type != PT_NONE) {
            if (Log_on && FdLog != nullptr) log_head(FdLog, pkt, type, 0);
            UNIT_T* unit = Unit_find(pkt);
            if (type != PT_DT) {
                if (FILE* log = unit_log(unit)) log_head(log, pkt, type, 0);
            }
            dispatch(unit, pkt, type);
            // A write that failed in this packet ends the run now.
            Out_check(FdLog, FileLog);
            Out_check(FdQcc, FileQcc);
            Out_check(unit->log_fp, unit->log_name);
            Out_check(unit->qcc_fp, unit->qcc_name);
        }
        ++Blk_cnt;
        if (Interrupt_pending()) shut_down(Exit_aborted);
        // A removed output folder stops the run within a megabyte of input:
        // whatever is written after goes nowhere.
        if (Blk_cnt % PACKETS_PER_CHECK == 0) Out_dir_removed_check();
    }
    end_of_input(pkt);
    return Exit_done;
}

}  // namespace pk
