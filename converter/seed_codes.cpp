#include "seed_codes.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "records.h"
#include "run_settings.h"
#include "unit_registry.h"

namespace pk {

namespace {

constexpr const char Default_axis[] = "ZNEZNE";  // orientation of channel c: c mod 6

bool is_code(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Text without leading and trailing blanks, up to a NUL.
std::string trimmed(const char* text, size_t width) {
    std::string s(text, strnlen(text, width));
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Whether the sensor's corner period is 10 s or longer: from the natural
// frequency of the sensor catalogue when known; unknown sensors count as
// broadband.
bool corner_long(const CHNLST_T* chn) { return !(chn->sns_freq > 0.1); }

}  // namespace

char Seed_band_code(double rate, bool long_corner) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return 'H';
    if (rate >= 1000.0) return long_corner ? 'F' : 'G';
    if (rate >= 250.0) return long_corner ? 'C' : 'D';
    if (rate >= 80.0) return long_corner ? 'H' : 'E';
    if (rate >= 10.0) return long_corner ? 'B' : 'S';
    if (rate > 1.0) return 'M';
    if (rate >= 0.3) return 'L';    // about 1
    if (rate >= 0.03) return 'V';   // about 0.1
    if (rate >= 0.001) return 'U';  // about 0.01
    if (rate >= 0.0001) return 'R';
    if (rate >= 0.00001) return 'P';
    if (rate >= 0.000001) return 'T';
    return 'Q';
}

SEED_ID_T Chn_seed_id(const CHNLST_T* chn) {
    SEED_ID_T id;
    const UNIT_T* unit = chn->unit;
    if (unit != nullptr) {
        id.network = unit->network.value_or("");
        id.location = unit->location.value_or("");
        id.station = trimmed(unit->station, sizeof unit->station - 1);
    }
    if (id.station.empty()) {
        char text[8];
        std::snprintf(text, sizeof text, "%05hX", chn->unit_id);
        id.station = text;
    }
    const double rate = chn->evt != nullptr ? static_cast<double>(chn->evt->smp_rate) : 0.0;
    char code[4] = {};
    code[0] = is_code(chn->band) ? upper(chn->band) : Seed_band_code(rate, corner_long(chn));
    code[1] = is_code(chn->type) ? upper(chn->type) : 'H';
    code[2] = is_code(chn->axis) ? upper(chn->axis) : Default_axis[chn->channel % 6];
    id.made_up = !is_code(chn->band) || !is_code(chn->type) || !is_code(chn->axis);
    id.channel = code;
    return id;
}

ORIENTATION_T Chn_orientation(const CHNLST_T* chn, char orientation_code) {
    ORIENTATION_T axis;
    switch (upper(orientation_code)) {
        case 'Z': axis = {0.0, -90.0}; break;
        case 'N': axis = {0.0, 0.0}; break;
        case 'E': axis = {90.0, 0.0}; break;
        default: break;
    }
    if (chn->azimuth) axis.azimuth = *chn->azimuth;
    if (chn->dip) axis.dip = *chn->dip;
    return axis;
}

void Chn_seed_announce(CHNLST_T* chn) {
    if (chn->seed_announced || !Log_on || chn->unit == nullptr || Fatal_in_progress()) return;
    const SEED_ID_T id = Chn_seed_id(chn);
    if (!id.made_up) return;
    chn->seed_announced = true;
    if (chn->unit->log_fp == nullptr && chn->unit->log_name.empty()) return;  // the unit has no log
    FILE* log = Unit_file_reopen(chn->unit, Unit_file::log);
    if (log == nullptr) return;
    const double rate = chn->evt != nullptr ? static_cast<double>(chn->evt->smp_rate) : 0.0;
    std::fprintf(log,
                 "\r\nStream %u channel %u: no SEED channel code in the station file or event header;"
                 " the files carry %s (band code for %.4f samples per second)\r\n",
                 static_cast<unsigned>(chn->stream) + 1, static_cast<unsigned>(chn->channel) + 1,
                 id.channel.c_str(), rate);
}

}  // namespace pk
