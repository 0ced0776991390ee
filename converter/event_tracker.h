// Open events of a unit, keyed by event number and data stream.
#pragma once

#include <cstdint>
#include <string>

#include "channel_output.h"

namespace pk {

struct UNIT_T;
struct EVTLST_T;

// The event of an EH, ET or DT packet of the unit (its event number and
// data stream, bytes 16-18), created when new; becomes the unit's current
// event.  Takes the header fields of EH/ET packets and checks the packet
// sequence.  Never returns null (no memory: status 255).
EVTLST_T* Evt_find(UNIT_T* unit, const uint8_t* pkt);
// Takes the fields of an EH or ET packet into the event and its unit.
void Evt_info(EVTLST_T* evt, const uint8_t* pkt);
// Finishes every channel's output files (why tells the writers what ended),
// frees the channels, unlinks the event from its unit's ring and frees it.
void Evt_remove(EVTLST_T* evt, Output_end why = Output_end::event);
// Closes the open output files of the event's channels without finishing them.
void Evt_close_files(EVTLST_T* evt);
// Finishes the output files of every channel of the event as its end would
// (SAC: final header; a file whose write failed is cut back to the samples
// it holds); the records stay.  Used when the run is ended early.
void Evt_finish_files(EVTLST_T* evt);
// Like Evt_remove, but the output files are only closed, not finished.  Used to
// forget a conversion (tests).
void Evt_discard(EVTLST_T* evt);

}  // namespace pk
