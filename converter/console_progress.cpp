/*
 * Shows the conversion's progress on stdout, as a row per packet or as a running megabyte count,
 * depending on Verbose. The loop prints the heading once, then calls one row function for each
 * packet of a known type before it raises Blk_cnt. Blk_cnt and Verbose are only read here.
 */
#include "console_progress.h"

#include <cstdio>
#include <string>

#include "console_text.h"
#include "records.h"
#include "run_counters.h"
#include "run_settings.h"

namespace pk {

namespace {

// A packet is 1024 bytes, so 1024 of them make one megabyte.
constexpr uint32_t PACKETS_PER_MEG = 1024;

// Number of the packet in hand, counted from 1.
unsigned long packet_no() { return static_cast<unsigned long>(Blk_cnt) + 1; }

// The packet's type letters as the console may show them.
std::string letters(const uint8_t* pkt) { return Printable(reinterpret_cast<const char*>(pkt), 2); }

}  // namespace

void Con_heading() {
    if (Verbose) {
        std::printf("\r\n\n  Block     Type      Unit      Event     Stream    Channel   Trg   Rate");
        // No line end follows, so the first packet's row overwrites this one.
        std::printf("\r\n\n      0       -          -          -          -          -     -      -");
    } else {
        std::printf("\r\n\nMeg:     0");
    }
}

void Con_meg() {
    // Blk_cnt counts the packets already finished: packet 2049 arrives with 2048 and shows 2. A
    // multiple that falls on a packet of unknown type is passed over.
    if (Blk_cnt % PACKETS_PER_MEG == 0)
        std::printf("\rMeg: %5u", static_cast<unsigned>(static_cast<uint16_t>(Blk_cnt / PACKETS_PER_MEG)));
}

void Con_eh_et(const char* code, const EVTLST_T* evt) {
    if (!Verbose) return Con_meg();
    std::printf("\r%07lu       %.2s      %04hX       %04u          %02u         -    %3.3s  %.4f",
                packet_no(), code, evt->unit_id, static_cast<unsigned>(evt->evt_no),
                static_cast<unsigned>(evt->strm) + 1, Printable(evt->trg_type, 3).c_str(),
                static_cast<double>(evt->smp_rate));
}

void Con_dt(const UNIT_T* unit, const CHNLST_T* chn) {
    if (!Verbose) return Con_meg();
    // This row stops short of the Trg column, so the trigger type and rate of the last EH or ET
    // row stay on screen.
    std::printf("\r%07lu       DT      %04hX       %04u         %02u         %02u   ", packet_no(),
                unit->unit_id, static_cast<unsigned>(chn->event_num), static_cast<unsigned>(chn->stream) + 1,
                static_cast<unsigned>(chn->channel) + 1);
}

void Con_unit(const uint8_t* pkt, const UNIT_T* unit) {
    if (!Verbose) return Con_meg();
    std::printf("\r%07lu       %2.2s      %04hX          -          -          -   ", packet_no(),
                letters(pkt).c_str(), unit->unit_id);
}

void Con_plain(const uint8_t* pkt) {
    if (!Verbose) return Con_meg();
    std::printf("\r%07lu       %2.2s         -          -          -          -   ", packet_no(),
                letters(pkt).c_str());
}

// The caller decodes evt_no from the packet itself, as no event is looked up for NH and NT.
void Con_nh_nt(const char* code, const UNIT_T* unit, uint16_t evt_no) {
    if (!Verbose) return Con_meg();
    std::printf("\r%07lu       %.2s      %04hX       %04u          -          -    ", packet_no(), code,
                unit->unit_id, static_cast<unsigned>(evt_no));
}

}  // namespace pk
