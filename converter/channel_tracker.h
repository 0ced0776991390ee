// Channels of an event: records, sample times, continuity, rate estimate and
// the opening of their SAC files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pk {

struct EVTLST_T;
struct CHNLST_T;

// Stream buffer of an open SAC file (the open-file budget bounds how many
// are open at once).
inline constexpr size_t SAC_STREAM_BUFFER = 32 * 1024;

// The channel of a DT packet of the event, created when new; notes gaps and
// overlaps in `sign`, estimates the rate while the event has none, and opens
// (or creates, with its first header) the channel's SAC file, which stays
// open until the event ends or the open-file budget needs room.
CHNLST_T* Chn_find(EVTLST_T* evt, const uint8_t* pkt);
// A new record filled with defaults, INI keys and event-header details, with
// its unique file path; not linked into the event's ring.  time = the time
// string of the channel's first packet.  No memory: status 40.
CHNLST_T* Chn_create(EVTLST_T* evt, uint16_t channel, uint16_t event_num, uint16_t stream,
                     const char* time);
// The event header's per-channel details into the record.
void Chn_ehet(CHNLST_T* chn);
// Opens the file with mode if it is not open (making room in the open-file
// budget first); returns file_open.
int Chn_file_open(CHNLST_T* chn, const char* mode);
// Closes the file if open and keeps N_opn_fls right.  A write that failed
// before or while closing ends the run with code 22; while the run is being
// ended already, false tells it instead (the file keeps the header it has).
bool Chn_file_close(CHNLST_T* chn);
// Dumps the record on the console and waits for Enter.
void Chn_show(const CHNLST_T* chn);

}  // namespace pk
