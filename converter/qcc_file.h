// Quality-control files: per-channel minimum, maximum, range, mean and
// standard deviation of every event.  Lines end with "\r\n".
#pragma once

#include <cstdint>
#include <cstdio>

namespace pk {

struct UNIT_T;
struct EVTLST_T;
struct CHNLST_T;

void Qcc_fhdr(FILE* fp);
// Resets the running statistics of a channel.
void Qcc_init(CHNLST_T* chn);
// Writes the QC block of one event of the unit to fp, the unit's open QC
// stream, and, while it is open, to the main QC file FdQcc; the
// statistics are left as they are.  pkt is the event's final ET packet, or at
// the end of the input a buffer whose type letters are "XX" (event without a
// trailer: a note on the console and in the unit file).
void Qcc_store(FILE* fp, const UNIT_T* unit, EVTLST_T* evt, const uint8_t* pkt);

}  // namespace pk
