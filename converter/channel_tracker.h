// Channels of an event: records, sample times, continuity, rate estimate and
// the opening of their SAC files.
#pragma once

#include <cstdint>

struct EVTLST_T;
struct CHNLST_T;

CHNLST_T* Chn_find(EVTLST_T* evt, const uint8_t* pkt);
CHNLST_T* Chn_create(EVTLST_T* evt, uint16_t channel, uint16_t event_num, uint16_t stream,
                     const char* time);
void Chn_ehet(CHNLST_T* chn);
int Chn_file_open(CHNLST_T* chn, const char* mode);
void Chn_file_close(CHNLST_T* chn);
void Chn_show(const CHNLST_T* chn);
