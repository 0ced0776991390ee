// Station INI file: one section per recording unit, unit keys and channel keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pk {

struct UNIT_T;
struct CHNLST_T;

inline constexpr int INI_KEYS_UNIT = 14;
inline constexpr int INI_KEYS_CHN = 25;
inline constexpr int INI_KEY_SIZE = 12;

// Key names as written in the file, in the order they are tried.  Channel
// keys begin with "Chn"; in the file the "n" is the channel number (Ch3FSA).
extern const char IniKeyUnit[INI_KEYS_UNIT][INI_KEY_SIZE];
extern const char IniKeyChn[INI_KEYS_CHN][INI_KEY_SIZE];

// Fills the unit fields and the section positions ini_first and ini_last
// from the unit's section of FileIni (if that file exists).  Returns 1 when
// the section was found, else 0.
int Unit_ini(UNIT_T* unit);
// Fills the channel fields from the channel keys of its unit's section and
// keeps the unit's ini_first.  Returns 1 when the section was found, else 0.
int Chn_ini(CHNLST_T* chn);

// Reads FileIni into memory, once: every later look-up works on that copy.
// False when FileIni names something that is not a regular file (a device,
// FIFO, socket or folder) or is larger than INI_MAX_BYTES, which is refused:
// look-ups then find nothing, as for a missing file.  A look-up made for another FileIni than the one
// loaded loads that one first.
bool Ini_load();
// Largest station file taken (64 MiB).
inline constexpr unsigned long long INI_MAX_BYTES = 64ull << 20;
// True when the file loaded last was refused for being larger than
// INI_MAX_BYTES (Ini_load then returned false).
bool Ini_too_large();
// Forgets the copy (the next look-up loads FileIni again).
void Ini_reset();

// The text after a unit's section header line, blanks around it cut: the
// site of the StationXML ("north vault" in "[9F12] north vault").  The
// first section of the unit counts, as for its keys.
std::string Ini_site(uint16_t unit_id);
// The first Network, Location or ChnLocation value (Ch4Location) of any
// section that is longer than SEED's two characters: the section's header
// ("[9F12]"), the key as written before its "=" and the value.  False when
// none is.
bool Ini_long_code(std::string& section, std::string& key, std::string& value);
// The first key line of any section whose key is read as a number (a
// position, depth, azimuth, dip, gain or sensor value, or a unit count) and
// whose value reads as a number that is not finite ("inf", "nan", "1e999"):
// its section header ("[9F12]"), the key as written ("Ch2Depth") and the
// value.  False when there is none.
bool Ini_non_finite(std::string& section, std::string& key, std::string& value);

}  // namespace pk
