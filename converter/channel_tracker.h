// Channels of an event: records, sample times, continuity, rate estimate and
// when their outputs are opened (the writers are channel_output's).
#pragma once

#include <cstdint>

namespace pk {

struct EVTLST_T;
struct CHNLST_T;

// The channel of a DT packet of the event, created when new; notes gaps and
// overlaps in `sign` (and the channel's `continuity`), estimates the rate
// while the event has none, and has the channel's writers get their files
// ready (opened, or created with a first header), which stay open until the
// event ends or the open-file budget needs room.
CHNLST_T* Chn_find(EVTLST_T* evt, const uint8_t* pkt);
// A new record filled with defaults, INI keys and event-header details, with
// its unique file path; not linked into the event's ring.  time = the time
// string of the channel's first packet.  No memory: status 40.
CHNLST_T* Chn_create(EVTLST_T* evt, uint16_t channel, uint16_t event_num, uint16_t stream, const char* time);
// At the end of an event whose rate neither a header nor the estimate gave:
// the -R rate, when the command line gives one (the SAC headers and the
// archive then take it).
void Evt_rate_settle(EVTLST_T* evt);
// The event header's per-channel details into the record.
void Chn_ehet(CHNLST_T* chn);

}  // namespace pk
