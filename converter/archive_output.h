// The archive outputs of pk_sac: every channel's samples into a miniSEED
// archive (--mseed DIR, --mseed-record BYTES) and every unit and channel seen
// into a StationXML document (--stationxml FILE).  One writer of the
// channel writers' table (channel_output) serves both.
//
// Process-wide, for the run: the archive, its worker threads and the
// stations seen so far (Archive_start sets them up, Archive_end writes the
// StationXML document).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mseed_records.h"

namespace pk {

struct CHNLST_T;
struct SAMPLE_BLOCK_T;
struct UNIT_T;
enum class Output_end;

// SEED codes of a channel: those of the SAC headers with --sac-metadata
// (Chn_seed_id) cut to SEED's lengths, NET XX when the station file gives
// none.  `fallback` tells that the channel code was made up.
MseedCodes Archive_codes(const CHNLST_T* chn, bool& net_missing, bool& fallback);
// The nominal rate of a channel: the event's rate, a whole number when it
// is within 0.5 % of one (rates estimated from packet times wander).
double Archive_rate(float event_rate);

// Before any file is written (the main log included): refuses a station
// file whose Network, Location or ChnLocation value is longer than two
// characters (status 2, naming the section and the key), an archive folder
// that neither exists nor can be made in its parent folder, or that cannot
// be written (status 10), a StationXML document whose folder is missing or
// cannot be written (status 10) or that names a folder (status 2).  Nothing
// when neither option is given.
void Archive_check();
// At the start of the conversion: opens the archive folder (status 20 when
// it cannot be made after all).
void Archive_start();
// At the end of the input: the StationXML document is written (status 22
// when it cannot be).
void Archive_end();

// Writer functions of the channel writers' table.
bool Archive_in_use();
bool Archive_open(CHNLST_T* chn);
void Archive_ready(CHNLST_T* chn);
void Archive_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block);
int Archive_finish(CHNLST_T* chn, Output_end why);

// A channel's state of the archive outputs (held by the channel record).
struct ARCHIVE_OUT_T;
struct ArchiveOutDeleter {
    void operator()(ARCHIVE_OUT_T* out) const;
};
using ArchiveOut = std::unique_ptr<ARCHIVE_OUT_T, ArchiveOutDeleter>;

}  // namespace pk
