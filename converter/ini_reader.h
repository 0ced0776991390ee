// Station INI file: one section per recording unit, unit keys and channel keys.
#pragma once

struct UNIT_T;
struct CHNLST_T;

// Fills the unit fields from its section of FileIni (if that file exists).
int Unit_ini(UNIT_T* unit);
// Fills the channel fields from the channel keys of its unit's section.
int Chn_ini(CHNLST_T* chn);
