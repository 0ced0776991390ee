/*
 * Opens and closes the buffered stream behind a channel's output file, and prints a channel record
 * for inspection. An open stream, its buffer, its slot in the open-file budget and the N_opn_fls
 * count belong together: Chn_file_open sets them up and Chn_file_end takes them down. Making room
 * for one file may close another through the slot's callback, so a writer has to ask for its file
 * again before using the stream.
 */
#include "channel_file.h"

#include <cstdio>
#include <stdio_ext.h>
#include <string>
#include <type_traits>

#include "console_text.h"
#include "fatal.h"
#include "file_budget.h"
#include "file_open.h"
#include "output_dir.h"
#include "output_check.h"
#include "records.h"
#include "run_counters.h"
#include "sensor_catalogue.h"

namespace pk {

namespace {

// The budget closes the least recently used file to make room.
void close_for_room(FILE_SLOT_T* slot) { Chn_file_close(*static_cast<CHN_FILE_T*>(slot->owner)); }

}  // namespace

// A file may come here again after the budget has closed it, so the caller's mode decides whether
// its earlier content survives: a mode of "w" would truncate it. A failed open leaves the counter
// and the budget untouched.
bool Chn_file_open(CHN_FILE_T& file, const char* mode) {
    if (file.fp != nullptr) return true;
    Files_make_room();
    file.fp = Out_fopen(file.name, mode);
    // The buffer size is chosen before this file takes its slot: with 63 files held it gets 64 kB,
    // with 64 held 32 kB.
    if (file.fp != nullptr) {
        // A larger buffer than the default block: samples reach the disk a
        // few dozen packets at a time.  It lives until the stream is closed.
        file.buffer.resize(Files_held() < SAC_LARGE_BUFFERS ? SAC_STREAM_BUFFER_LARGE : SAC_STREAM_BUFFER);
        // setvbuf has to come before any other operation on the stream, and the stream keeps using
        // this memory, so the buffer must not be resized while the file is open.
        std::setvbuf(file.fp, file.buffer.data(), _IOFBF, file.buffer.size());
        // Only the conversion's own thread uses the stream: no lock around
        // each call once archive workers run beside it.
        __fsetlocking(file.fp, FSETLOCKING_BYCALLER);
        ++N_opn_fls;
        File_slot_hold(&file.slot, &file, close_for_room);
    }
    return file.fp != nullptr;
}

// May be called for a file that is not open: the slot is released all the same, the counter stays
// as it is and the result is 0.
int Chn_file_end(CHN_FILE_T& file) {
    int err = 0;
    const bool was_open = file.fp != nullptr;
    if (was_open) {
        // Closing flushes what is still buffered, so the buffer may be emptied only afterwards.
        err = Out_close(file.fp);
        file.fp = nullptr;
        file.buffer = {};
    }
    File_slot_release(&file.slot);
    if (was_open && N_opn_fls > 0) --N_opn_fls;
    return err;
}

bool Chn_file_close(CHN_FILE_T& file) {
    const int err = Chn_file_end(file);
    // With the run already ending, shut_down is not entered a second time from here.
    if (err != 0 && !Fatal_in_progress()) shut_down(Exit_write_error, file.name, err);
    return err == 0;
}

// Only reads the record. The event and unit pointers are printed but not followed, so they may be
// null; chn itself must not be.
void Chn_show(const CHNLST_T* chn) {
    const auto ptr = [](const void* p) { return p; };
    // Texts from packets and the INI file, as the console may show them.
    const auto shown = [](const auto& text) {
        // Taking the text by reference keeps a char array's type, so sizeof gives its full width;
        // a plain char pointer would give the pointer's size instead.
        if constexpr (std::is_same_v<std::decay_t<decltype(text)>, std::string>)
            return Printable(text.c_str(), text.size());
        else
            return Printable(text, sizeof text);
    };
    const unsigned gain_ndx = chn->gain_ndx;
    // An index of 16 or more prints a gain of 0 instead of indexing the table.
    const double gain = gain_ndx < 16 ? static_cast<double>(Gain_info[gain_ndx]) : 0.0;
    const char* sensor = chn->sns_ndx < SENSOR_ROWS ? Sensor[chn->sns_ndx].short_name : "";

    std::printf("\nChan structure (%04hX):", chn->unit_id);
    std::printf("\n   Ptrs chan prv =  %p", ptr(chn->prv));
    std::printf("\n             nxt =  %p", ptr(chn->nxt));
    std::printf("\n             evt =  %p", ptr(chn->evt));
    std::printf("\n            unit =  %p", ptr(chn->unit));
    std::printf("\n   chn file open =  %u", static_cast<unsigned>(chn->sac.fp != nullptr));
    std::printf("\n            name = '%s'", shown(chn->sac.name).c_str());
    std::printf("\n             ptr =  %p", ptr(chn->sac.fp));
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
    // The cast keeps a negative value to 32 bits: -1 prints as 4294967295.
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
    // Unknown values show as 0, as they always have in this dump.
    std::printf("\n   position  Lat =  %lg", chn->pos.lat.value_or(0.0));
    std::printf("\n             Lon =  %lg", chn->pos.lon.value_or(0.0));
    std::printf("\n             Alt =  %lg", chn->pos.alt.value_or(0.0));
    std::printf("\n           depth =  %lg", chn->depth.value_or(0.0));
    std::printf("\n         azimuth =  %u", static_cast<unsigned>(chn->azimuth.value_or(0)));
    std::printf("\n             dip =  %d", static_cast<int>(chn->dip.value_or(0)));
    std::printf("\n");
    any_key();
}

}  // namespace pk
