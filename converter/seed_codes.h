// The SEED identity NET.STA.LOC.CHA of a source, as SEED readers (and SAC
// readers that follow SEED) want it.  A source is what one channel number
// of one data stream of one recording unit records, over every event of the
// run.  Its identity is decided once, at its first record, and then used
// by the archive, the StationXML document and the SAC headers under
// --sac-metadata alike.
//
// Every part comes from the station file first, then from the event header,
// and is made up only where neither gives it:
//   NET  the section's Network; made up XX.
//   STA  the section's Station (its first five characters, SEED's length);
//        else the event header's station name; made up: the unit ID in
//        five hexadecimal digits (09F12).
//   LOC  the channel's ChnLocation (Ch4Location=10); else the section's
//        Location; made up: empty for the first stream's first sensor
//        group, else two characters, the stream counted from 0 and the
//        sensor group (channels 1-3 are group 0, 4-6 group 1, ...; 0 when
//        the channel code is not made up), as base-36 digits: "01" for
//        channels 4-6 of stream 1, "10" for channels 1-3 of stream 2.
//   CHA  band, instrument and orientation letters, each from ChnBand,
//        ChnType, ChnAxis, else the event header's channel code, else made
//        up: band from the sample rate (Seed_band_code), instrument H,
//        orientation Z, N, E by the channel number (1 Z, 2 N, 3 E, 4 Z, ...).
// The made-up parts depend only on the unit's station file, the stream and
// channel numbers and the rate, so the same recording gets the same names
// in any run and any order of a campaign, and no two sources of a unit
// whose codes are made up share a name.  Codes are upper-cased; characters
// other than letters and digits are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pk {

struct CHNLST_T;

// Where a part of an identity comes from.
enum class Seed_from : uint8_t { station_file, event_header, made_up };

struct SEED_ID_T {
    std::string network;
    std::string station;
    std::string location;  // may be empty
    std::string channel;   // three characters, e.g. "HHZ"
    Seed_from network_from = Seed_from::made_up;
    Seed_from station_from = Seed_from::made_up;
    Seed_from location_from = Seed_from::made_up;
    bool location_of_channel = false;  // from ChnLocation, not the unit's Location
    Seed_from code_from[3] = {Seed_from::made_up, Seed_from::made_up, Seed_from::made_up};
    bool made_up = false;  // some letter of channel is made up

    // NET.STA.LOC.CHA
    std::string name() const;
};

// The identity the station file, the event header and the rate give the
// channel's source now (nothing is kept).
SEED_ID_T Seed_id_make(const CHNLST_T* chn, double rate);

// The identity of the channel's source for the run.  Decided at the first
// call for the source while its event's rate is known and kept from then on
// (before that, what Seed_id_make gives now).  When it is decided and
// another source already holds the name, the source is refused: a message
// on the console and in its unit log names both sources, the name and the
// keys that set it, and the run will end with Exit_name_clash.  A later
// call to which the event header (or the rate) gives another name says so
// once in the unit log; the name stays.
SEED_ID_T Chn_seed_id(const CHNLST_T* chn);
// True when the channel's source was refused for a name another source
// holds (its samples stay out of the archive outputs).
bool Chn_seed_refused(const CHNLST_T* chn);
// Forgets every identity (a new conversion in the same process).
void Seed_ids_reset();

// SEED band code of a sample rate: corner_long tells whether the sensor's
// corner period is 10 s or longer (broadband: F, C, H, B) or shorter (G, D,
// E, S).  Below 10 samples per second the corner does not matter
// (M, L, V, U, R, P, T, Q).  No usable rate gives H.
char Seed_band_code(double rate, bool corner_long);

// A channel's orientation in SEED's convention: azimuth in degrees east of
// north, dip in degrees down from horizontal (a vertical sensor whose
// positive motion is up has dip -90).  The station file's ChnAzm and ChnDip
// where given, else the default of the channel code's orientation letter
// (Z: 0 and -90, N: 0 and 0, E: 90 and 0); none where neither is known.
struct ORIENTATION_T {
    std::optional<double> azimuth;
    std::optional<double> dip;
};
ORIENTATION_T Chn_orientation(const CHNLST_T* chn, char orientation_code);

// Says once per channel in its unit's log (when logging is on) that its
// channel code was made up, and which one the files carry (the SAC headers
// with --sac-metadata, the archive outputs with --mseed or --stationxml).
void Chn_seed_announce(CHNLST_T* chn);

}  // namespace pk
