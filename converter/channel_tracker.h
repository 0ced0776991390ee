// Channels of an event: records, sample times, continuity, rate estimate and
// the opening of their SAC files.
#pragma once

#include <cstddef>
#include <cstdint>

struct EVTLST_T;
struct CHNLST_T;

// Most SAC files kept open before one of the same event is closed to make
// room for another (the count may reach one more).
inline constexpr uint16_t CHN_OPEN_MAX = 32;
// Stream buffer of an open SAC file (about 33 are open at most).
inline constexpr size_t SAC_STREAM_BUFFER = 32 * 1024;

// The channel of a DT packet of the event, created when new; notes gaps and
// overlaps in `sign`, estimates the rate while the event has none, and opens
// (or creates, with its first header) the channel's SAC file.
CHNLST_T* Chn_find(EVTLST_T* evt, const uint8_t* pkt);
// A new record filled with defaults, INI keys and event-header details, with
// its unique file path; not linked into the event's ring.  time = the time
// string of the channel's first packet.  No memory: status 40.
CHNLST_T* Chn_create(EVTLST_T* evt, uint16_t channel, uint16_t event_num, uint16_t stream,
                     const char* time);
// The event header's per-channel details into the record.
void Chn_ehet(CHNLST_T* chn);
// Opens the file with mode if it is not open; returns file_open.
int Chn_file_open(CHNLST_T* chn, const char* mode);
// Closes the file if open and keeps N_opn_fls right.
void Chn_file_close(CHNLST_T* chn);
// Dumps the record on the console and waits for Enter.
void Chn_show(const CHNLST_T* chn);
