// Open events of a unit, keyed by event number.
#pragma once

#include <cstdint>

struct UNIT_T;
struct EVTLST_T;

EVTLST_T* Evt_find(UNIT_T* unit, const uint8_t* pkt);
void Evt_info(EVTLST_T* evt, const uint8_t* pkt);
void Evt_remove(EVTLST_T* evt);
void Evt_close_files(EVTLST_T* evt);
