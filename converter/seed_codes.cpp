/*
 * Works out the network, station, location and channel codes of a recording source and keeps them
 * fixed for the run. Seed_id_make derives an identity from the current state without storing it,
 * while Chn_seed_id stores the first one made with a known rate and returns that from then on. The
 * stored identities and the names already taken sit in one process-wide pair of maps, which
 * Seed_ids_reset empties. A second source arriving at a taken name keeps its identity but is
 * marked refused, so callers should ask Chn_seed_refused after Chn_seed_id.
 */
#include "seed_codes.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "console_text.h"
#include "fatal.h"
#include "records.h"
#include "run_settings.h"
#include "unit_registry.h"

namespace pk {

namespace {

constexpr const char Default_axis[] = "ZNE";  // made-up orientation of channel c: c mod 3
constexpr unsigned GROUP_SIZE = 3;            // channels of one sensor group
constexpr const char Digits36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The cast matters: isalnum and toupper are undefined for negative values other than EOF, which a
// plain char above 127 can be.
bool is_code(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Upper-case letters and digits of text, the rest dropped.
std::string seed_text(const std::string& text) {
    std::string out;
    for (char c : text)
        if (is_code(c)) out += upper(c);
    return out;
}

// A 16-bit ID has at most four hexadecimal digits, so the width of five always puts a zero in
// front: 0x9F12 becomes 09F12.
std::string unit_text(uint16_t unit_id) {
    char text[8];
    std::snprintf(text, sizeof text, "%05hX", unit_id);
    return text;
}

// Whether the sensor's corner period is 10 s or longer: from the natural
// frequency of the sensor catalogue when known; unknown sensors count as
// broadband.
bool corner_long(const CHNLST_T* chn) { return !(chn->sns_freq > 0.1); }

// One letter of the channel code: the station file's, else the channel's
// own field (the event header's where it gave one), else the made-up one.
char code_letter(char ini, char field, char made, Seed_from& from) {
    // A candidate that is not a letter or digit, such as a zero byte or a blank, counts as not
    // given and the next one is tried. The origin is noted in `from`, which later decides whether
    // the whole code counts as made up.
    if (is_code(ini)) {
        from = Seed_from::station_file;
        return upper(ini);
    }
    if (is_code(field)) {
        from = Seed_from::event_header;
        return upper(field);
    }
    from = Seed_from::made_up;
    return made;
}

// Stream and channel count from 0. Channel 4 of stream 1 is group 4 / 3 = 1, giving "11" with a
// made-up code but "10" when the code was given, as the group is then taken as 0.
std::string made_up_location(uint16_t stream, uint16_t channel, bool code_made_up) {
    const unsigned group = code_made_up ? channel / GROUP_SIZE : 0;
    if (stream == 0 && group == 0) return "";
    return {Digits36[stream % 36], Digits36[group % 36]};
}

void set_station(SEED_ID_T& id, const CHNLST_T* chn) {
    const UNIT_T* unit = chn->unit;
    if (unit != nullptr && unit->ini_station) {
        // The station file's name in the five characters the unit record
        // takes of it (SEED's length), so that every output carries one name.
        id.station = seed_text(unit->ini_station->substr(0, sizeof unit->station - 1));
        id.station_from = Seed_from::station_file;
    }
    // Tests the cleaned text, not whether a name was given: a station name made only of dropped
    // characters ends up empty and falls through to the next source.
    if (id.station.empty() && unit != nullptr) {
        // The bounded length keeps the read inside the field even if it has no terminating zero.
        id.station = seed_text(std::string(unit->station, strnlen(unit->station, sizeof unit->station - 1)));
        id.station_from = Seed_from::event_header;
    }
    if (id.station.empty()) {
        id.station = unit_text(chn->unit_id);
        id.station_from = Seed_from::made_up;
    }
}

void set_location(SEED_ID_T& id, const CHNLST_T* chn) {
    // Unlike the station, a location given in the station file is kept even when it is empty after
    // cleaning, since an empty location is a valid code.
    if (chn->ini_seed.location) {
        id.location = seed_text(*chn->ini_seed.location);
        id.location_from = Seed_from::station_file;
        id.location_of_channel = true;
    } else if (chn->unit != nullptr && chn->unit->location) {
        id.location = seed_text(*chn->unit->location);
        id.location_from = Seed_from::station_file;
    } else {
        // Reads id.made_up, so the channel letters must have been settled before this call.
        id.location = made_up_location(chn->stream, chn->channel, id.made_up);
    }
}

// ---- the run's identities ------------------------------------------------

struct Source {
    // The three numbers together are the map key, ordered by unit, then stream, then channel.
    uint16_t unit;
    uint16_t stream;
    uint16_t channel;
    auto operator<=>(const Source&) const = default;
};

struct Fixed {
    SEED_ID_T id;
    bool refused = false;
    std::string told;  // the other name the unit log was last told of
};

struct Identities {
    // References to entries of a std::map survive later insertions, which lets callers hold a
    // Fixed while the map is used again.
    std::map<Source, Fixed> fixed;
    std::map<std::string, Source> holders;  // name -> the source that holds it
};
Identities& identities() {
    static Identities ids;
    return ids;
}

Source source_of(const CHNLST_T* chn) { return {chn->unit_id, chn->stream, chn->channel}; }

// Returns 0 without an event, which the callers treat as a rate not yet known.
double rate_of(const CHNLST_T* chn) {
    return chn->evt != nullptr ? static_cast<double>(chn->evt->smp_rate) : 0.0;
}

// Adds 1 to the stream and channel, so stream 0 channel 3 of unit 0x9F12 reads "unit 9F12 stream 1
// channel 4".
std::string source_text(const Source& s) {
    char text[64];
    std::snprintf(text, sizeof text, "unit %04X stream %u channel %u", static_cast<unsigned>(s.unit),
                  static_cast<unsigned>(s.stream) + 1, static_cast<unsigned>(s.channel) + 1);
    return text;
}

// What set each part of the identity: the station-file keys with their
// values, then the parts the event header gave and those made up.
std::string keys_text(const SEED_ID_T& id, const Source& s) {
    std::string file, header, made;
    const auto add = [](std::string& list, const std::string& item) {
        list += (list.empty() ? "" : " ") + item;
    };
    // Only station-file parts show their value. A typical result is "station file Station=ABC;
    // made up Network Location Ch4Band Ch4Type Ch4Axis".
    const auto part = [&](Seed_from from, const std::string& key, const std::string& value) {
        if (from == Seed_from::station_file) add(file, key + "=" + value);
        if (from == Seed_from::event_header) add(header, key);
        if (from == Seed_from::made_up) add(made, key);
    };
    const std::string ch = "Ch" + std::to_string(s.channel + 1);
    part(id.network_from, "Network", id.network);
    part(id.station_from, "Station", id.station);
    part(id.location_from, id.location_of_channel ? ch + "Location" : "Location", id.location);
    const char* const letter_keys[3] = {"Band", "Type", "Axis"};
    for (int k = 0; k < 3; ++k) part(id.code_from[k], ch + letter_keys[k], std::string(1, id.channel[k]));
    std::string text;
    if (!file.empty()) text = "station file " + file;
    if (!header.empty()) text += (text.empty() ? "" : "; ") + std::string("event header ") + header;
    if (!made.empty()) text += (text.empty() ? "" : "; ") + std::string("made up ") + made;
    return text;
}

// The name is held by another source: the clash is said and the run's
// ending raised.
void refuse(Fixed& f, const Source& s, const Source& holder, UNIT_T* unit) {
    Identities& ids = identities();
    f.refused = true;
    // The holder already has its entry in `fixed`, because a name is registered only after its
    // source's identity was stored, so the lookup here inserts nothing.
    const std::string text = "Name clash: " + source_text(s) + " and " + source_text(holder) + " both get " +
                             f.id.name() + " (" + source_text(s) + ": " + keys_text(f.id, s) + "; " +
                             source_text(holder) + ": " + keys_text(ids.fixed[holder].id, holder) + "); " +
                             source_text(s) +
                             " is left out of the archive outputs: give it its own code in the station file"
                             " (ChnLocation, ChnBand, ChnType, ChnAxis)";
    std::printf("\r\nERROR: %s", Shown_name(text).c_str());
    Unit_log_note(unit, text);
    Exit_status_raise(Exit_name_clash);
}

// A name the source would get now that differs from its fixed one is said
// once in the unit log.
void tell_change(Fixed& f, const CHNLST_T* chn, const Source& s) {
    const std::string now = Seed_id_make(chn, rate_of(chn)).name();
    // Only the latest differing name is remembered: a source that would become B, B and then C
    // gets two notes, one for each change.
    if (now == f.id.name() || now == f.told) return;
    f.told = now;
    Unit_log_note(chn->unit, "The event header or the rate now name " + source_text(s) + " " + now +
                                 "; its files keep " + f.id.name() + ", the name fixed at its first record");
}

}  // namespace

std::string SEED_ID_T::name() const { return network + "." + station + "." + location + "." + channel; }

char Seed_band_code(double rate, bool long_corner) {
    // Written as a negated comparison so that NaN is caught here as well as zero and negative
    // rates.
    if (!(rate > 0.0) || !std::isfinite(rate)) return 'H';
    if (rate >= 1000.0) return long_corner ? 'F' : 'G';
    if (rate >= 250.0) return long_corner ? 'C' : 'D';
    if (rate >= 80.0) return long_corner ? 'H' : 'E';
    if (rate >= 10.0) return long_corner ? 'B' : 'S';
    // The bands are tested from high to low, so each line needs only its lower limit. This one
    // excludes its limit: 5 samples per second gives M, but exactly 1 gives L.
    if (rate > 1.0) return 'M';
    if (rate >= 0.3) return 'L';    // about 1
    if (rate >= 0.03) return 'V';   // about 0.1
    if (rate >= 0.001) return 'U';  // about 0.01
    if (rate >= 0.0001) return 'R';
    if (rate >= 0.00001) return 'P';
    if (rate >= 0.000001) return 'T';
    return 'Q';
}

SEED_ID_T Seed_id_make(const CHNLST_T* chn, double rate) {
    SEED_ID_T id;
    if (chn->unit != nullptr && chn->unit->network) {
        id.network = seed_text(*chn->unit->network);
        id.network_from = Seed_from::station_file;
    } else {
        id.network = "XX";
    }
    set_station(id, chn);
    // Four zeroed bytes for three letters, so the array is already terminated when it is assigned
    // to the string.
    char code[4] = {};
    code[0] =
        code_letter(chn->ini_seed.band, chn->band, Seed_band_code(rate, corner_long(chn)), id.code_from[0]);
    code[1] = code_letter(chn->ini_seed.type, chn->type, 'H', id.code_from[1]);
    code[2] = code_letter(chn->ini_seed.axis, chn->axis, Default_axis[chn->channel % 3], id.code_from[2]);
    id.channel = code;
    // One made-up letter is enough to mark the whole code. This has to come before set_location,
    // which chooses the sensor group by it.
    for (Seed_from from : id.code_from) id.made_up = id.made_up || from == Seed_from::made_up;
    set_location(id, chn);
    return id;
}

// A source already fixed gets its stored identity back whatever its channel now says; a difference
// is only logged.
SEED_ID_T Chn_seed_id(const CHNLST_T* chn) {
    Identities& ids = identities();
    const Source s = source_of(chn);
    if (auto at = ids.fixed.find(s); at != ids.fixed.end()) {
        tell_change(at->second, chn, s);
        return at->second.id;
    }
    const double rate = rate_of(chn);
    // Nothing is stored without a usable rate, because the band letter may depend on it and would
    // otherwise stay fixed on the fallback H.
    if (!(rate > 0.0)) return Seed_id_make(chn, rate);  // decided once the rate is known
    Fixed& f = ids.fixed[s];
    f.id = Seed_id_make(chn, rate);
    // try_emplace leaves an existing entry alone, so the first source to take a name keeps it. The
    // later one is still stored in `fixed`, so the clash is reported once and not at every call.
    const auto [holder, added] = ids.holders.try_emplace(f.id.name(), s);
    if (!added) refuse(f, s, holder->second, chn->unit);
    return f.id;
}

// Also false for a source whose identity is not yet fixed, so the answer counts only after
// Chn_seed_id ran with a known rate.
bool Chn_seed_refused(const CHNLST_T* chn) {
    const auto at = identities().fixed.find(source_of(chn));
    return at != identities().fixed.end() && at->second.refused;
}

void Seed_ids_reset() { identities() = Identities{}; }

ORIENTATION_T Chn_orientation(const CHNLST_T* chn, char orientation_code) {
    ORIENTATION_T axis;
    switch (upper(orientation_code)) {
        case 'Z': axis = {0.0, -90.0}; break;
        case 'N': axis = {0.0, 0.0}; break;
        case 'E': axis = {90.0, 0.0}; break;
        default: break;
    }
    // Azimuth and dip are replaced separately: a Z channel with only a dip of -80 in the station
    // file gets azimuth 0 and dip -80. For other letters, a value not given there stays empty.
    if (chn->azimuth) axis.azimuth = *chn->azimuth;
    if (chn->dip) axis.dip = *chn->dip;
    return axis;
}

void Chn_seed_announce(CHNLST_T* chn) {
    if (chn->seed_announced || !Log_on || chn->unit == nullptr || Fatal_in_progress()) return;
    // This call may itself fix the identity and report a clash, not just look it up.
    const SEED_ID_T id = Chn_seed_id(chn);
    if (!id.made_up) return;
    // Set before the log is looked for, so a unit without a log, or one whose log cannot be
    // opened, is not tried again for this channel.
    chn->seed_announced = true;
    if (chn->unit->log_fp == nullptr && chn->unit->log_name.empty()) return;  // the unit has no log
    FILE* log = Unit_file_reopen(chn->unit, Unit_file::log);
    if (log == nullptr) return;
    std::fprintf(log,
                 "\r\nStream %u channel %u: no SEED channel code in the station file or event header;"
                 " the files carry %s (band code for %.4f samples per second)\r\n",
                 static_cast<unsigned>(chn->stream) + 1, static_cast<unsigned>(chn->channel) + 1,
                 id.channel.c_str(), rate_of(chn));
}

}  // namespace pk
