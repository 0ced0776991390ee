// Records shared across the converter: recording units, their open events,
// the channel descriptions taken from event headers, the channels of an event
// and the rows of the sensor catalogue.
//
// Units, events and channels each form a circular doubly linked ring
// (prv/nxt, walked through the helpers of ring.h) reached through a current
// pointer: the registry's current unit, a unit's `evt`, an event's `chn`.  Fixed-size text fields hold their
// text followed by a NUL; paths are std::string so that no path is ever cut.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive_output.h"
#include "file_budget.h"
#include "ring.h"

namespace pk {

struct EVTLST_T;
struct CHNLST_T;

// A position, each coordinate unknown (none) until a source gives it: 0 is
// a value (the equator, the Greenwich meridian, sea level).
struct POSITION_T {
    std::optional<double> lat;  // degrees, south negative
    std::optional<double> lon;  // degrees, west negative
    std::optional<double> alt;  // metres
};

// One recording unit (DAS); created on first sight, never freed.
struct UNIT_T {
    UNIT_T* prv = nullptr;
    UNIT_T* nxt = nullptr;
    EVTLST_T* evt = nullptr;  // current event; null when the unit has none open
    FILE* log_fp = nullptr;   // unit log while open; null while closed
    FILE* qcc_fp = nullptr;   // unit QC file while open; null while closed
    int32_t ini_first = 0;    // file position of the unit's INI section
    int32_t ini_last = -1;    // where reading of the section ended
    uint16_t unit_id = 0;     // 0 in a packet is stored as 0xFFFF
    uint16_t orientation = 0;
    POSITION_T ini_pos;  // station file: the first value of each key in the section
    POSITION_T eh_pos;   // the latest event header that carries a position
    uint16_t das_cnt = 0;
    uint16_t chn_cnt = 0;
    uint16_t cos_stn = 0;
    std::string log_name;                 // path of the unit log file
    std::string qcc_name;                 // path of the unit QC file
    char station[6] = {};                 // 5 characters
    char geology[41] = {};                // up to 40 characters
    std::optional<std::string> network;   // station file "Network"
    std::optional<std::string> location;  // station file "Location"
    // Station file "Station" as written (the last one); `station` above is
    // overridden by event headers, this is not (seed_codes prefers it).
    std::optional<std::string> ini_station;
    FILE_SLOT_T log_slot;  // places of the two files in the open-file budget
    FILE_SLOT_T qcc_slot;
};

// Per-channel text of one bank (16 channels) of an event header or trailer.
struct CHNINFO_T {
    char bit_wght[16 * 8];
    char tru_wght[16 * 8];
    char gain[16];
    char res[16];
    char fsv[16];
    char seed_id[16 * 4];
    char sfsv[16];
    char svpu[16 * 6];
    char units[16];
};

// Time string: 16 digits YYYYDDDHHMMSSmmm and a NUL; empty = no time yet.
using TIMSTR_T = char[17];

// One open event of a unit.
struct EVTLST_T {
    EVTLST_T* prv = nullptr;
    EVTLST_T* nxt = nullptr;
    CHNLST_T* chn = nullptr;  // channel that received the latest data packet
    UNIT_T* unit = nullptr;
    uint16_t unit_id = 0;
    uint16_t evt_no = 0;    // event number; with strm, the key of the event
    uint16_t seq = 0;       // sequence number of the latest packet; 0 = none
    uint16_t strm = 0;      // data stream of the event's packets
    uint8_t bad = 0;        // a break in the packet sequence was seen
    uint8_t eh_seen = 0;    // a bank-0 header arrived, or a rate was estimated
    float smp_rate = 0.0f;  // samples per second; 0 = unknown
    // smp_rate is the estimate from the channels' packet times: no header
    // of the event has given one yet (the archive holds samples until one
    // does or the event ends).
    uint8_t rate_estimated = 0;
    TIMSTR_T time_first = {};
    TIMSTR_T time_last = {};
    TIMSTR_T time_trg = {};
    char trg_type[5] = {};  // 4 characters
    char station[6] = {};   // 5 characters; five blanks = none
    CHNINFO_T chn_info[2] = {};
};

// One output file of a channel: its stream (null while closed), the
// stream's buffer while it is open, its full path and its place in the
// open-file budget.  A channel holds one per writer (channel_output).
struct CHN_FILE_T {
    FILE* fp = nullptr;
    std::vector<char> buffer;
    std::string name;
    // The name was just found free (no file made under it yet): the file is
    // created without testing the name again.
    bool name_free = false;
    FILE_SLOT_T slot;
};

// The SEED codes the station file gives a channel (ChnBand, ChnType,
// ChnAxis, ChnLocation); 0 / none where it gives none.  Kept apart from the
// channel's band, type and axis, which the event header overrides.
struct CHN_SEED_KEYS_T {
    char band = 0;
    char type = 0;
    char axis = 0;
    std::optional<std::string> location;
};

// One channel of one event, with its output files.
struct CHNLST_T {
    CHNLST_T* prv = nullptr;
    CHNLST_T* nxt = nullptr;
    EVTLST_T* evt = nullptr;
    UNIT_T* unit = nullptr;
    double qcc_sum = 0.0;
    double qcc_sq_sum = 0.0;
    double qcc_min = 0.0;
    double qcc_max = 0.0;
    uint32_t qcc_min_ndx = 0;
    uint32_t qcc_max_ndx = 0;
    uint32_t cnt = 0;       // samples handed to the writers
    uint32_t trash = 0;     // samples still to discard at the start
    uint32_t decoded = 0;   // samples decoded for the channel, written or not
    int8_t continuity = 0;  // latest packet against the expected time: 0 on time, -1 early, 1 late
    int32_t last = 0;       // last sample of the previous Steim packet; 0 = none
    uint16_t unit_id = 0;
    uint16_t event_num = 0;
    uint16_t seq = 0;
    uint16_t stream = 0;   // counted from 0
    uint16_t channel = 0;  // counted from 0
    uint8_t bits = 0;
    uint8_t gain_ndx = 0;
    TIMSTR_T smpl_time_nxt = {};
    TIMSTR_T smpl_time_1st = {};
    TIMSTR_T smpl_time_prv = {};
    char seis_comp[5] = {};
    char sns_make[31] = {};
    char sns_model[15] = {};
    int32_t sns_sn = 0;
    char band = 0;
    char type = 0;
    char axis = 0;
    CHN_SEED_KEYS_T ini_seed;
    bool seed_announced = false;  // the made-up channel code is in the unit log
    uint16_t sns_ndx = 0;
    double sns_freq = 0.0;
    double sns_damp = 0.0;
    double sns_fsa = 0.0;
    double sns_vpu = 0.0;
    double tbw = 0.0;
    double fsa = 0.0;
    POSITION_T pos;  // the unit's position when the channel was created (Unit_position)
    // Station file keys (ChnDepth, ChnAzm, ChnDip): the last one in the
    // section; none without the key.
    std::optional<double> depth;
    std::optional<uint16_t> azimuth;
    std::optional<int16_t> dip;
    CHN_FILE_T sac;           // the SAC file
    ArchiveOut archive;       // miniSEED and StationXML outputs (archive_output)
    CHN_FILE_T archive_file;  // never opened: the archive outputs keep their own files
};

// One row of the sensor catalogue.
struct SENSOR_T {
    char make[31];
    char model[15];
    char short_name[16];
    double freq;
    double damp;
    double vpu;
    double fsa;
};

// Where a unit is: for each coordinate the station file's value, else the
// event header's, else none.  This is the one place that says which source
// wins.
inline POSITION_T Unit_position(const UNIT_T& unit) {
    return {unit.ini_pos.lat ? unit.ini_pos.lat : unit.eh_pos.lat,
            unit.ini_pos.lon ? unit.ini_pos.lon : unit.eh_pos.lon,
            unit.ini_pos.alt ? unit.ini_pos.alt : unit.eh_pos.alt};
}

}  // namespace pk
