// The SEED identity of a channel, as SEED readers (and SAC readers that
// follow SEED) want it: network, station, location and a three-letter
// channel code (band, instrument, orientation).  Used by --sac-metadata.
#pragma once

#include <optional>
#include <string>

namespace pk {

struct CHNLST_T;

struct SEED_ID_T {
    std::string network;   // station file "Network"; empty when none
    std::string station;   // the unit's station name without blanks
    std::string location;  // station file "Location"; empty when none
    std::string channel;   // three characters, e.g. "HHZ"
    bool made_up = false;  // some of channel is the fallback below
};

// The identity of the channel.  The channel code is the channel's band,
// instrument and orientation codes (station file or event header), upper
// case.  When one is not known (blank, or not a letter or digit), the
// fallback takes its place: band code from the sample rate by the SEED
// rules (Seed_band_code), instrument H (high-gain seismometer),
// orientation the default of the channel number (Z, N, E, Z, N, E).
SEED_ID_T Chn_seed_id(const CHNLST_T* chn);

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
