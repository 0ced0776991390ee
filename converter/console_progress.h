// Console progress of the conversion loop.  With Verbose one line per packet,
// each beginning with "\r" so that it overwrites the previous one; without
// Verbose a megabyte counter, rewritten once every 1024 packets.
#pragma once

#include <cstdint>

namespace pk {

struct UNIT_T;
struct EVTLST_T;
struct CHNLST_T;

// Heading printed when the loop starts.
void Con_heading();
// Without Verbose: "\rMeg: %5u" when Blk_cnt is a multiple of 1024.
void Con_meg();
// Lines of the packet in hand (Blk_cnt + 1 is its number); without Verbose
// each of them prints the megabyte counter instead.
void Con_eh_et(const char* code, const EVTLST_T* evt);                  // EH, ET
void Con_dt(const UNIT_T* unit, const CHNLST_T* chn);                   // DT
void Con_unit(const uint8_t* pkt, const UNIT_T* unit);                  // SH
void Con_plain(const uint8_t* pkt);                                     // SC DS CD OM AD DR FD
void Con_nh_nt(const char* code, const UNIT_T* unit, uint16_t evt_no);  // NH, NT

}  // namespace pk
