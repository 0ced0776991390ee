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
// The file is read once, at start (or at the first look-up of a new FileIni),
// into memory, and only when it is a regular file of at most INI_MAX_BYTES: a
// device, FIFO or folder is refused, as a read of /dev/zero or of a FIFO
// would never end, and so is a larger file (a station file is a few
// kilobytes; gigabytes would only fill the memory).  Every
// look-up then works on that copy exactly as a reader of the file would:
// offsets in the copy are file offsets, the unit record keeps the offset of
// its section header (ini_first) so that channel reads go straight to it,
// and a table of the section headers, made in the same pass that loads the
// file, spares a new unit the walk from the start of the file.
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

#include <sys/stat.h>

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "console_text.h"
#include "file_open.h"
#include "records.h"
#include "run_settings.h"
#include "sensor_catalogue.h"

namespace pk {

const char IniKeyUnit[INI_KEYS_UNIT][INI_KEY_SIZE] = {
    "DASType",     "Altitude",   "Latitude",   "Longitude",  "Network", "NetSEED", "Station",
    "Orientation", "StatDASCnt", "StatChnCnt", "CosGeology", "CosNet",  "CosStn",  "Location",
};

const char IniKeyChn[INI_KEYS_CHN][INI_KEY_SIZE] = {
    "ChnFSA",   "ChnRes",      "ChnBand",   "ChnType",     "ChnAxis",    "ChnSnsMake", "ChnSnsModel",
    "ChnSnsSN", "ChnSnsFSA",   "ChnSnsVPU", "ChnSnsFreq",  "ChnSnsDamp", "ChnLat",     "ChnLon",
    "ChnAlt",   "ChnAzm",      "ChnDepth",  "ChnDip",      "ChnNZNP",    "ChnZero",    "ChnPole",
    "ChnNorm",  "ChnSeisComp", "ChnStnChn", "ChnLocation",
};

namespace {

// Rows of IniKeyUnit.
enum UnitKey {
    KEY_DAS_TYPE,
    KEY_ALTITUDE,
    KEY_LATITUDE,
    KEY_LONGITUDE,
    KEY_NETWORK,
    KEY_NET_SEED,
    KEY_STATION,
    KEY_ORIENTATION,
    KEY_DAS_CNT,
    KEY_CHN_CNT,
    KEY_GEOLOGY,
    KEY_COS_NET,
    KEY_COS_STN,
    KEY_LOCATION,
};

// Rows of IniKeyChn.
enum ChnKey {
    KEY_FSA,
    KEY_RES,
    KEY_BAND,
    KEY_TYPE,
    KEY_AXIS,
    KEY_SNS_MAKE,
    KEY_SNS_MODEL,
    KEY_SNS_SN,
    KEY_SNS_FSA,
    KEY_SNS_VPU,
    KEY_SNS_FREQ,
    KEY_SNS_DAMP,
    KEY_LAT,
    KEY_LON,
    KEY_ALT,
    KEY_AZM,
    KEY_DEPTH,
    KEY_DIP,
    KEY_NZNP,
    KEY_ZERO,
    KEY_POLE,
    KEY_NORM,
    KEY_SEIS_COMP,
    KEY_STN_CHN,
    KEY_CHN_LOCATION,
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

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when `text` (NUL-terminated) stands in `line` at `pos`, ignoring case.
bool starts_with_nocase(std::string_view line, std::size_t pos, const char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i, ++pos) {
        if (pos >= line.size() || ascii_lower(line[pos]) != ascii_lower(text[i])) {
            return false;
        }
    }
    return true;
}

// First key (its name from `skip` on) that begins `line` at `pos`; -1 if none.
int find_key(std::string_view line, std::size_t pos, const char (*keys)[INI_KEY_SIZE], int count,
             std::size_t skip) {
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
std::optional<std::string> key_value(std::string_view line) {
    std::size_t pos = line.find('=');
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    pos = line.find_first_not_of(";\r\n", pos + 1);
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t end = line.find_first_of(";\r\n", pos);
    if (end == std::string_view::npos) {
        end = line.size();
    }
    while (pos < end && line[pos] == ' ') {
        ++pos;
    }
    return std::string(line.substr(pos, end - pos));
}

// atoi's reading of the value, kept to the low bits of the field type T.
template <typename T>
T int_value(const std::string& value) {
    const long number = std::strtol(value.c_str(), nullptr, 10);
    return static_cast<T>(static_cast<unsigned long>(number));
}

double real_value(const std::string& value) { return std::strtod(value.c_str(), nullptr); }

// A coordinate key: the first number in the section wins, 0 included; a
// value that holds no (finite) number is no value and leaves the field open.
void first_number(std::optional<double>& field, const std::string& value) {
    if (field) return;
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && std::isfinite(v)) field = v;
}

// The first N-1 characters of the value, NUL-terminated, in a fixed field.
template <std::size_t N>
void copy_text(char (&field)[N], const std::string& value) {
    std::memset(field, 0, N);
    value.copy(field, N - 1);
}

// The file as the readers see it: taken once for the FileIni it was loaded
// for.  A read error while loading keeps what was read before it; the
// readers then stop there as a reader of the file would stop at the error.
struct IniCopy {
    enum State { MISSING, REFUSED, TOO_LARGE, UNOPENABLE, LOADED };
    bool taken = false;
    std::string path;  // the FileIni this copy was taken for
    State state = MISSING;
    std::string text;         // the bytes of the file
    bool read_error = false;  // reading failed after `text`
    // Offset of the first header line of each section, by the header's six
    // characters in lower case, as a walk from the start of the file meets it.
    std::unordered_map<std::string, std::size_t> headers;
};

IniCopy Ini;

// The file is read as a 100-byte line buffer reads it: a line of up to 99
// characters comes whole; a longer one comes in pieces of 99 characters,
// each handled as a line of its own (so the tail of a long line is examined
// as a line too, as INI files written for this format expect).  The piece is
// handed out without its LF, and `pos` moves past it (and past its LF).
// False at the end of the text when nothing was left, and when the text
// ends in a read error (the piece begun before the error is not handled).
constexpr std::size_t kLinePiece = 99;

bool read_line(const IniCopy& f, std::size_t& pos, std::string_view& line) {
    const std::size_t n = f.text.size();
    line = {};
    if (pos >= n) return false;
    const char* start = f.text.data() + pos;
    const std::size_t avail = std::min(n - pos, kLinePiece);
    if (const void* nl = std::memchr(start, '\n', avail)) {
        line = std::string_view(start, static_cast<std::size_t>(static_cast<const char*>(nl) - start));
        pos += line.size() + 1;
        return true;
    }
    line = std::string_view(start, avail);
    pos += avail;
    if (avail == kLinePiece) return true;
    return !f.read_error;
}

// The line as both readers handle it: a byte order mark on the first line
// is skipped, and the line is text up to its first NUL, as a C string is.
std::string_view as_text(std::string_view line, std::size_t pos) {
    if (pos == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    const std::size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    return line;
}

std::string header_key(std::string_view line) {
    std::string key(line.substr(0, HEADER_LEN));
    for (char& c : key) c = ascii_lower(c);
    return key;
}

void index_headers(IniCopy& f) {
    std::size_t pos = 0;
    std::string_view line;
    for (;;) {
        const std::size_t at = pos;
        if (!read_line(f, pos, line)) break;
        line = as_text(line, at);
        if (line.size() >= HEADER_LEN && line[0] == '[') f.headers.emplace(header_key(line), at);
    }
}

bool regular_file(const struct stat& st) { return S_ISREG(st.st_mode); }

IniCopy::State load(IniCopy& f) {
    if (!fexist(f.path)) return IniCopy::MISSING;
    struct stat st {};
    if (::stat(f.path.c_str(), &st) == 0 && !regular_file(st)) return IniCopy::REFUSED;
    IniFile file(fopen_pk(f.path, "r"));
    if (!file) return IniCopy::UNOPENABLE;
    if (::fstat(fileno(file.get()), &st) != 0 || !regular_file(st)) return IniCopy::REFUSED;
    if (static_cast<std::uint64_t>(st.st_size) > INI_MAX_BYTES) return IniCopy::TOO_LARGE;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        f.text.append(block, got);
        // A file that grows while it is read is held to the same bound.
        if (f.text.size() > INI_MAX_BYTES) {
            f.text = std::string();
            return IniCopy::TOO_LARGE;
        }
    }
    f.read_error = std::ferror(file.get()) != 0;
    index_headers(f);
    return IniCopy::LOADED;
}

const IniCopy& ini_copy() {
    if (!Ini.taken || Ini.path != FileIni) Ini_load();
    return Ini;
}

bool fits_position(std::size_t pos) {
    return pos <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

// Finds the section header of unit_id from offset `first` of the INI text on
// and stores its offset back into `first`; then hands each line of the
// section to `on_line`.  `last` (if given) receives the offset where reading
// stopped.  Returns true when the section was found.
template <typename OnLine>
bool read_section(uint16_t unit_id, int32_t& first, int32_t* last, OnLine on_line) {
    const IniCopy& f = ini_copy();
    if (f.state == IniCopy::MISSING || f.state == IniCopy::REFUSED || f.state == IniCopy::TOO_LARGE) {
        return false;
    }
    if (f.state == IniCopy::UNOPENABLE) {
        std::printf("\nWARNING: Unable to open the INI file %s", Shown_name(FileIni).c_str());
        return false;
    }
    char header[16];
    std::snprintf(header, sizeof header, "[%04hX]", unit_id);
    if (first < 0) {
        std::printf("\nWARNING: Unable to set position within the INI file %s", Shown_name(FileIni).c_str());
        return false;
    }
    std::size_t pos = static_cast<std::size_t>(first);
    if (pos == 0) {
        // From the start of the file the walk would meet the first header
        // of the section, or run to the end when there is none.
        const auto it = f.headers.find(header_key(header));
        pos = it != f.headers.end() ? it->second : f.text.size();
    }
    bool found = false;
    std::string_view line;
    for (;;) {
        const std::size_t at = pos;
        if (!read_line(f, pos, line)) {
            break;
        }
        line = as_text(line, at);
        if (!found) {
            if (line.size() >= HEADER_LEN && starts_with_nocase(line, 0, header)) {
                found = true;
                if (fits_position(at)) {
                    first = static_cast<int32_t>(at);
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
        *last = fits_position(pos) ? static_cast<int32_t>(pos) : std::numeric_limits<int32_t>::max();
    }
    return found;
}

void apply_unit_key(UNIT_T& unit, int key, const std::string& value) {
    switch (key) {
        case KEY_ALTITUDE: first_number(unit.ini_pos.alt, value); break;
        case KEY_LATITUDE: first_number(unit.ini_pos.lat, value); break;
        case KEY_LONGITUDE: first_number(unit.ini_pos.lon, value); break;
        case KEY_STATION:  // right-aligned in five characters, cut to five
            std::snprintf(unit.station, sizeof unit.station, "%*.*s", 5, 5, value.c_str());
            unit.ini_station = value;  // kept apart: the event header overrides unit.station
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
        case KEY_GEOLOGY: copy_text(unit.geology, value); break;
        case KEY_COS_STN: unit.cos_stn = int_value<uint16_t>(value); break;
        // Codes for SEED readers (--sac-metadata): the first value in the
        // section, kept whole (the writers cut it to their field).
        case KEY_NETWORK:
            if (!unit.network && !value.empty()) unit.network = value;
            break;
        case KEY_LOCATION:
            if (!unit.location && !value.empty()) unit.location = value;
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
        // The codes are also kept apart from the event header's, which
        // override these fields (the SEED identity prefers the station file).
        case KEY_BAND: chn.band = chn.ini_seed.band = value[0]; break;
        case KEY_TYPE: chn.type = chn.ini_seed.type = ascii_upper(value[0]); break;
        case KEY_AXIS: chn.axis = chn.ini_seed.axis = value[0]; break;
        case KEY_CHN_LOCATION: chn.ini_seed.location = value; break;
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
int channel_number(std::string_view line, std::size_t& suffix) {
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

void chn_line(CHNLST_T& chn, std::string_view line) {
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

void unit_line(UNIT_T& unit, std::string_view line) {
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
                        [unit](std::string_view line) { unit_line(*unit, line); })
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
    return read_section(chn->unit_id, first, nullptr, [chn](std::string_view line) { chn_line(*chn, line); })
               ? 1
               : 0;
}

bool Ini_load() {
    Ini = IniCopy{};
    Ini.taken = true;
    Ini.path = FileIni;
    Ini.state = load(Ini);
    return Ini.state != IniCopy::REFUSED && Ini.state != IniCopy::TOO_LARGE;
}

bool Ini_too_large() { return Ini.taken && Ini.state == IniCopy::TOO_LARGE; }

void Ini_reset() { Ini = IniCopy{}; }

}  // namespace pk

namespace pk {

namespace {

// The unit keys the archive outputs check in every section before a run: a
// SEED network or location code has at most two characters.  ChnLocation
// is checked for every channel number.
const char ArchiveKeys[2][INI_KEY_SIZE] = {"Network", "Location"};
constexpr const char* ChnLocationStem = "Location";

// Keys whose values are read as numbers (atof, atoi).  Ini_non_finite finds
// a value of one of them that reads as a number that is not finite: one that
// would reach an output (a SAC header, the StationXML, the unit dump) as
// infinite or as not a number, or as a made-up integer for "1e999".
constexpr UnitKey NumberUnitKeys[] = {KEY_ALTITUDE, KEY_LATITUDE, KEY_LONGITUDE, KEY_ORIENTATION,
                                      KEY_DAS_CNT,  KEY_CHN_CNT,  KEY_COS_STN};
constexpr ChnKey NumberChnKeys[] = {KEY_FSA,      KEY_RES,      KEY_SNS_SN, KEY_SNS_FSA, KEY_SNS_VPU,
                                    KEY_SNS_FREQ, KEY_SNS_DAMP, KEY_AZM,    KEY_DEPTH,   KEY_DIP};

template <typename Key, std::size_t N>
bool listed(const Key (&keys)[N], int key) {
    for (const Key k : keys)
        if (k == key) return true;
    return false;
}

std::string trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

// The key of an archive line as written before its "=" ("Network",
// "Ch4Location"); empty when the line holds none.
std::string archive_key(std::string_view line) {
    if (find_key(line, 0, ArchiveKeys, 2, 0) < 0) {
        std::size_t suffix = 0;
        if (!starts_with_nocase(line, 0, "ch") || channel_number(line, suffix) < 1 ||
            !starts_with_nocase(line, suffix, ChnLocationStem))
            return {};
    }
    return trimmed(line.substr(0, line.find('=')));
}

// Walks every section: on_header(header line), then on_line(line) for each
// line of its body while on_header said so.
template <typename OnHeader, typename OnLine>
void walk_sections(OnHeader on_header, OnLine on_line) {
    const IniCopy& f = ini_copy();
    if (f.state != IniCopy::LOADED) return;
    std::size_t pos = 0;
    std::string_view line;
    bool in_section = false;
    for (;;) {
        const std::size_t at = pos;
        if (!read_line(f, pos, line)) break;
        line = as_text(line, at);
        if (line.starts_with('[')) {
            in_section = on_header(line);
            continue;
        }
        if (in_section) on_line(line);
    }
}

// The section header as messages name it ("[9F12]").
std::string section_name(std::string_view header_line) {
    return trimmed(header_line.substr(0, std::min(header_line.size(), HEADER_LEN)));
}

// True when the line is a key line of a number key (unit or channel key, as
// the readers match them) whose value reads as a number that is not finite.
bool non_finite_number(std::string_view line) {
    int key = -1;
    bool number_key = false;
    if (starts_with_nocase(line, 0, "ch")) {
        std::size_t suffix = 0;
        if (channel_number(line, suffix) >= 1)
            key = find_key(line, suffix, IniKeyChn, INI_KEYS_CHN, CHN_KEY_STEM);
        number_key = key >= 0 && listed(NumberChnKeys, key);
    }
    if (key < 0) {
        key = find_key(line, 0, IniKeyUnit, INI_KEYS_UNIT, 0);
        number_key = key >= 0 && listed(NumberUnitKeys, key);
    }
    if (!number_key) return false;
    const auto value = key_value(line);
    if (!value) return false;
    char* end = nullptr;
    const double v = std::strtod(value->c_str(), &end);
    return end != value->c_str() && !std::isfinite(v);
}

// Walks the sections up to the first body line for which found(line) is
// true and stores its section's header ("[9F12]") in `section`.  False when
// no line is.
template <typename Found>
bool first_section_line(std::string& section, Found found) {
    std::string header;
    bool hit = false;
    walk_sections(
        [&](std::string_view line) {
            header = section_name(line);
            return !hit;
        },
        [&](std::string_view line) {
            if (hit || !found(line)) return;
            section = header;
            hit = true;
        });
    return hit;
}

}  // namespace

std::string Ini_site(uint16_t unit_id) {
    char header[16];
    std::snprintf(header, sizeof header, "[%04hX]", unit_id);
    std::string site;
    bool seen = false;
    walk_sections(
        [&](std::string_view line) {
            // The first section of the unit counts, as for the other keys.
            const bool mine = !seen && line.size() >= HEADER_LEN && starts_with_nocase(line, 0, header);
            if (mine) {
                seen = true;
                site = trimmed(line.substr(HEADER_LEN));
            }
            return mine;
        },
        [](std::string_view) {});
    return site;
}

bool Ini_long_code(std::string& section, std::string& key, std::string& value) {
    return first_section_line(section, [&](std::string_view line) {
        const std::string k = archive_key(line);
        if (k.empty()) return false;
        const auto v = key_value(line);
        if (!v || trimmed(*v).size() <= 2) return false;
        key = k;
        value = trimmed(*v);
        return true;
    });
}

bool Ini_non_finite(std::string& section, std::string& key, std::string& value) {
    return first_section_line(section, [&](std::string_view line) {
        if (!non_finite_number(line)) return false;
        key = trimmed(line.substr(0, line.find('=')));
        value = trimmed(*key_value(line));
        return true;
    });
}

}  // namespace pk
