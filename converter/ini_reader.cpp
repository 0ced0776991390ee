// Station INI file readers.
//
// The file holds one section per recording unit, headed by the unit ID as
// four hexadecimal digits in brackets ("[9A12]", any case, anything after
// the sixth character ignored) and ending at the next line that starts with
// "[".  A key line starts in the first column with a key name, matched as a
// case-insensitive prefix in table order; its value follows the first "=",
// after any ";", CR or LF right behind the "=", and runs to the next ";",
// CR or LF, less its leading blanks.  Numbers are read as atoi/atof read
// them; integers keep the low bits that fit their field.
//
// Both readers open the file afresh on every call; the unit record keeps the
// offset of its section header (ini_first) so that channel reads go straight
// to it.
//
// Lines are read as a 100-byte line buffer reads them: a line longer than
// 99 characters comes in pieces of 99, each handled as a line of its own.
// A line is handled as text: whatever follows a NUL byte in it is not
// looked at.  A read error ends the reading silently, as the end of the
// file does; what was read before it stays applied.
//
// Choices made here:
// - A key line without a value (no "=", or nothing but ";", CR or LF after
//   it) sets nothing.  A value of blanks only is a value: it is empty once
//   its leading blanks are removed, and applied so.
// - A UTF-8 byte order mark at the start of the file is skipped, so that a
//   section header on the first line of a file saved with one is found.
// - Offsets beyond the range of the unit record's 32-bit positions are not
//   stored in ini_first (channel reads then search from the start of the
//   file); ini_last is held at the largest value that fits.
#include "ini_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "file_open.h"
#include "records.h"
#include "run_settings.h"
#include "sensor_catalogue.h"

const char IniKeyUnit[INI_KEYS_UNIT][INI_KEY_SIZE] = {
    "DASType",     "Altitude",   "Latitude",   "Longitude",  "Network", "NetSEED", "Station",
    "Orientation", "StatDASCnt", "StatChnCnt", "CosGeology", "CosNet",  "CosStn",
};

const char IniKeyChn[INI_KEYS_CHN][INI_KEY_SIZE] = {
    "ChnFSA",      "ChnRes",    "ChnBand",   "ChnType",   "ChnAxis",    "ChnSnsMake",
    "ChnSnsModel", "ChnSnsSN",  "ChnSnsFSA", "ChnSnsVPU", "ChnSnsFreq", "ChnSnsDamp",
    "ChnLat",      "ChnLon",    "ChnAlt",    "ChnAzm",    "ChnDepth",   "ChnDip",
    "ChnNZNP",     "ChnZero",   "ChnPole",   "ChnNorm",   "ChnSeisComp", "ChnStnChn",
};

namespace {

// Rows of IniKeyUnit.
enum UnitKey {
    KEY_DAS_TYPE, KEY_ALTITUDE, KEY_LATITUDE, KEY_LONGITUDE, KEY_NETWORK, KEY_NET_SEED,
    KEY_STATION, KEY_ORIENTATION, KEY_DAS_CNT, KEY_CHN_CNT, KEY_GEOLOGY, KEY_COS_NET,
    KEY_COS_STN,
};

// Rows of IniKeyChn.
enum ChnKey {
    KEY_FSA, KEY_RES, KEY_BAND, KEY_TYPE, KEY_AXIS, KEY_SNS_MAKE, KEY_SNS_MODEL, KEY_SNS_SN,
    KEY_SNS_FSA, KEY_SNS_VPU, KEY_SNS_FREQ, KEY_SNS_DAMP, KEY_LAT, KEY_LON, KEY_ALT, KEY_AZM,
    KEY_DEPTH, KEY_DIP, KEY_NZNP, KEY_ZERO, KEY_POLE, KEY_NORM, KEY_SEIS_COMP, KEY_STN_CHN,
};

// Letters of the channel keys that the file replaces by the channel number.
constexpr std::size_t CHN_KEY_STEM = 3;
// "[%04hX]": bracket, four hexadecimal digits, bracket.
constexpr std::size_t HEADER_LEN = 6;
constexpr uint16_t SENSOR_CATCH_ALL = SENSOR_ROWS - 1;

struct FileCloser {
    void operator()(FILE* fp) const { std::fclose(fp); }
};
using IniFile = std::unique_ptr<FILE, FileCloser>;

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when `text` (NUL-terminated) stands in `line` at `pos`, ignoring case.
bool starts_with_nocase(const std::string& line, std::size_t pos, const char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i, ++pos) {
        if (pos >= line.size() || ascii_lower(line[pos]) != ascii_lower(text[i])) {
            return false;
        }
    }
    return true;
}

// First key (its name from `skip` on) that begins `line` at `pos`; -1 if none.
int find_key(const std::string& line, std::size_t pos, const char (*keys)[INI_KEY_SIZE],
             int count, std::size_t skip) {
    for (int k = 0; k < count; ++k) {
        if (starts_with_nocase(line, pos, keys[k] + skip)) {
            return k;
        }
    }
    return -1;
}

// The value of a key line.  A line without "=", or with nothing but ";",
// CR and LF after it, has no value and sets nothing.  Otherwise the value
// runs from the first other character to the next ";", CR or LF, without its
// leading blanks: it may be empty ("Station=   ;x" gives an empty station,
// printed as five blanks), and it is applied as it is.
std::optional<std::string> key_value(const std::string& line) {
    std::size_t pos = line.find('=');
    if (pos == std::string::npos) {
        return std::nullopt;
    }
    pos = line.find_first_not_of(";\r\n", pos + 1);
    if (pos == std::string::npos) {
        return std::nullopt;
    }
    std::size_t end = line.find_first_of(";\r\n", pos);
    if (end == std::string::npos) {
        end = line.size();
    }
    while (pos < end && line[pos] == ' ') {
        ++pos;
    }
    return line.substr(pos, end - pos);
}

// atoi's reading of the value, kept to the low bits of the field type T.
template <typename T>
T int_value(const std::string& value) {
    const long number = std::strtol(value.c_str(), nullptr, 10);
    return static_cast<T>(static_cast<unsigned long>(number));
}

double real_value(const std::string& value) { return std::strtod(value.c_str(), nullptr); }

// The first N-1 characters of the value, NUL-terminated, in a fixed field.
template <std::size_t N>
void copy_text(char (&field)[N], const std::string& value) {
    std::memset(field, 0, N);
    value.copy(field, N - 1);
}

// The file is read as a 100-byte line buffer reads it: a line of up to 99
// characters comes whole; a longer one comes in pieces of 99 characters,
// each handled as a line of its own (so the tail of a long line is examined
// as a line too, as INI files written for this format expect).  The piece is
// returned without its LF.  False at end of file when nothing was read, and
// on a read error.
constexpr std::size_t kLinePiece = 99;

bool read_line(FILE* fp, std::string& line) {
    line.clear();
    int c = 0;
    while (line.size() < kLinePiece && (c = std::getc(fp)) != EOF) {
        if (c == '\n') {
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    if (line.size() == kLinePiece) {
        return true;
    }
    return !line.empty() && std::ferror(fp) == 0;
}

bool fits_position(long pos) { return pos >= 0 && pos <= std::numeric_limits<int32_t>::max(); }

// Opens FileIni, goes to `first` and finds the section header of unit_id,
// whose offset it stores back into `first`; then hands each line of the
// section to `on_line`.  `last` (if given) receives the offset where
// reading stopped.  Returns true when the section was found.
template <typename OnLine>
bool read_section(uint16_t unit_id, int32_t& first, int32_t* last, OnLine on_line) {
    if (!fexist(FileIni)) {
        return false;
    }
    IniFile file(fopen_pk(FileIni, "r"));
    if (!file) {
        std::printf("\nWARNING: Unable to open the INI file %s", FileIni.c_str());
        return false;
    }
    char header[16];
    std::snprintf(header, sizeof header, "[%04hX]", unit_id);
    if (std::fseek(file.get(), first, SEEK_SET) != 0) {
        std::printf("\nWARNING: Unable to set position within the INI file %s", FileIni.c_str());
        return false;
    }
    bool found = false;
    std::string line;
    for (;;) {
        const long pos = std::ftell(file.get());
        if (!read_line(file.get(), line)) {
            break;
        }
        if (pos == 0 && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
        }
        // The line is text up to its first NUL, as a C string is.
        line.resize(std::strlen(line.c_str()));
        if (!found) {
            if (line.size() >= HEADER_LEN && starts_with_nocase(line, 0, header)) {
                found = true;
                if (fits_position(pos)) {
                    first = static_cast<int32_t>(pos);
                }
            }
            continue;
        }
        if (line.starts_with('[')) {
            break;
        }
        on_line(line);
    }
    if (last != nullptr) {
        const long pos = std::ftell(file.get());
        *last = fits_position(pos) ? static_cast<int32_t>(pos)
                : pos < 0          ? -1
                                   : std::numeric_limits<int32_t>::max();
    }
    return found;
}

void apply_unit_key(UNIT_T& unit, int key, const std::string& value) {
    switch (key) {
    case KEY_ALTITUDE:
        if (unit.alt == 0.0) unit.alt = real_value(value);
        break;
    case KEY_LATITUDE:
        if (unit.lat == 0.0) unit.lat = real_value(value);
        break;
    case KEY_LONGITUDE:
        if (unit.lon == 0.0) unit.lon = real_value(value);
        break;
    case KEY_STATION:  // right-aligned in five characters, cut to five
        std::snprintf(unit.station, sizeof unit.station, "%*.*s", 5, 5, value.c_str());
        break;
    case KEY_ORIENTATION:
        if (unit.orientation == 0) unit.orientation = int_value<uint16_t>(value);
        break;
    case KEY_DAS_CNT:
        if (unit.das_cnt == 0) unit.das_cnt = int_value<uint16_t>(value);
        break;
    case KEY_CHN_CNT:
        if (unit.chn_cnt == 0) unit.chn_cnt = int_value<uint16_t>(value);
        break;
    case KEY_GEOLOGY:
        copy_text(unit.geology, value);
        break;
    case KEY_COS_STN:
        unit.cos_stn = int_value<uint16_t>(value);
        break;
    default:  // recognised, value not kept
        break;
    }
}

// Catalogue row for the channel's make and model; a channel with no sensor
// yet, or only the catch-all row, takes the row and the constants it left 0.
void apply_sensor(CHNLST_T& chn) {
    const uint16_t row = Sensor_find(&chn);
    if (chn.sns_ndx != 0 && chn.sns_ndx != SENSOR_CATCH_ALL) {
        return;
    }
    chn.sns_ndx = row;
    const SENSOR_T& sensor = Sensor[row];
    if (chn.sns_freq == 0.0) chn.sns_freq = sensor.freq;
    if (chn.sns_damp == 0.0) chn.sns_damp = sensor.damp;
    if (chn.sns_vpu == 0.0) chn.sns_vpu = sensor.vpu;
    if (chn.sns_fsa == 0.0) chn.sns_fsa = sensor.fsa;
}

void apply_chn_key(CHNLST_T& chn, int key, const std::string& value) {
    switch (key) {
    case KEY_FSA: chn.fsa = real_value(value); break;
    case KEY_RES: chn.bits = int_value<uint8_t>(value); break;
    case KEY_BAND: chn.band = value[0]; break;
    case KEY_TYPE: chn.type = ascii_upper(value[0]); break;
    case KEY_AXIS: chn.axis = value[0]; break;
    case KEY_SNS_MAKE:
        if (chn.sns_make[0] == '\0') copy_text(chn.sns_make, value);
        break;
    case KEY_SNS_MODEL:
        copy_text(chn.sns_model, value);
        apply_sensor(chn);
        break;
    case KEY_SNS_SN: chn.sns_sn = int_value<int32_t>(value); break;
    case KEY_SNS_FSA:
        if (chn.sns_fsa == 0.0) chn.sns_fsa = real_value(value);
        break;
    case KEY_SNS_VPU:
        if (chn.sns_vpu == 0.0) chn.sns_vpu = real_value(value);
        break;
    case KEY_SNS_FREQ:
        if (chn.sns_freq == 0.0) chn.sns_freq = real_value(value);
        break;
    case KEY_SNS_DAMP:
        if (chn.sns_damp == 0.0) chn.sns_damp = real_value(value);
        break;
    case KEY_AZM: chn.azimuth = int_value<uint16_t>(value); break;
    case KEY_DEPTH: chn.depth = real_value(value); break;
    case KEY_DIP: chn.dip = int_value<int16_t>(value); break;
    case KEY_SEIS_COMP: copy_text(chn.seis_comp, value); break;
    default:  // recognised, value not kept
        break;
    }
}

// Channel number written after "Ch": one or two digits (Ch7, Ch12, Ch07), or
// one letter for 10 and up (code minus 55: A is 10, a is 42).  0, also when
// neither stands there, matches no channel.  `suffix` receives the offset of
// the key text that follows the number.
int channel_number(const std::string& line, std::size_t& suffix) {
    std::size_t pos = 2;
    int number = 0;
    if (pos < line.size() && is_digit(line[pos])) {
        number = line[pos++] - '0';
        if (pos < line.size() && is_digit(line[pos])) {
            number = number * 10 + (line[pos++] - '0');
        }
    } else if (pos < line.size() && is_letter(line[pos])) {
        number = line[pos++] - 55;
    }
    suffix = pos;
    return number;
}

void chn_line(CHNLST_T& chn, const std::string& line) {
    if (!starts_with_nocase(line, 0, "ch")) {
        return;
    }
    std::size_t suffix = 0;
    const int number = channel_number(line, suffix);
    if (number < 1 || number - 1 != chn.channel) {
        return;
    }
    const int key = find_key(line, suffix, IniKeyChn, INI_KEYS_CHN, CHN_KEY_STEM);
    if (key < 0) {
        return;
    }
    if (const auto value = key_value(line)) {
        apply_chn_key(chn, key, *value);
    }
}

void unit_line(UNIT_T& unit, const std::string& line) {
    const int key = find_key(line, 0, IniKeyUnit, INI_KEYS_UNIT, 0);
    if (key < 0) {
        return;
    }
    if (const auto value = key_value(line)) {
        apply_unit_key(unit, key, *value);
    }
}

}  // namespace

// Returns 1 when the unit's section was found, else 0.
int Unit_ini(UNIT_T* unit) {
    if (unit == nullptr) {
        return 0;
    }
    return read_section(unit->unit_id, unit->ini_first, &unit->ini_last,
                        [unit](const std::string& line) { unit_line(*unit, line); })
               ? 1
               : 0;
}

// Returns 1 when the section of the channel's unit was found, else 0.  A
// channel without a unit record searches the whole file.
int Chn_ini(CHNLST_T* chn) {
    if (chn == nullptr) {
        return 0;
    }
    int32_t no_unit_first = 0;
    int32_t& first = chn->unit != nullptr ? chn->unit->ini_first : no_unit_first;
    return read_section(chn->unit_id, first, nullptr,
                        [chn](const std::string& line) { chn_line(*chn, line); })
               ? 1
               : 0;
}
