// Output directories and unique SAC file names.
//
// A channel's file goes to DirOut, under up to two levels of date and time
// subdirectories taken from the channel's first packet time T
// (YYYYDDDHHMMSSmmm), and is named
//   T "_" name-part "_" stream+1 "_" channel+1 (hex) ".sac"
// with a letter in the 25th character when an earlier file holds the name.
//
// Paths are std::string: however long DirOut is, the full path is kept whole
// and never cut; a path the file system refuses shows when the file is
// opened, with the path in the message.
#include "output_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fatal.h"
#include "output_dir.h"
#include "records.h"
#include "run_settings.h"

namespace pk {

namespace {

constexpr size_t TIME_LEN = 16;
constexpr size_t NAME_PART_LEN = 5;
constexpr size_t UNIQUE_POS = 24;  // the 25th character of the file name
constexpr int N_CANDIDATES = 25;   // the name as formed, then the letters A to X

// A character that may stand in a file name as it is: printable ASCII other
// than the blank and the directory separators.  Station names come from the
// packets and the INI file; nothing in them may move a file elsewhere.
bool safe_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != '/' && c != '\\';
}

std::string made_safe(std::string s) {
    for (char& c : s)
        if (!safe_char(c)) c = '_';
    return s;
}

// The 16 characters of the first packet time; a short field (never formed
// so by the packet reader) is padded with zeros so that every name keeps
// its layout.
std::string time_text(const char* t) {
    std::string s(t, strnlen(t, TIME_LEN));
    s.resize(TIME_LEN, '0');
    return made_safe(s);
}

std::string sub_dirs(const std::string& t, uint16_t option) {
    const char* y = t.c_str();
    const char* s = Dir_sep;
    char buf[64];
    switch (option) {
        case 0: return "";
        case 1: std::snprintf(buf, sizeof buf, "%4.4s_%3.3s%s", y, y + 4, s); break;
        case 2: std::snprintf(buf, sizeof buf, "%4.4s_%3.3s%s%2.2s%s", y, y + 4, s, y + 7, s); break;
        case 3:
            std::snprintf(buf, sizeof buf, "%4.4s_%3.3s%s%2.2s_%2.2s%s", y, y + 4, s, y + 7, y + 9, s);
            break;
        default:  // 4; the command line allows nothing deeper
            std::snprintf(buf, sizeof buf, "%4.4s_%3.3s%s%2.2s_%2.2s_%2.2s%s", y, y + 4, s, y + 7, y + 9,
                          y + 11, s);
            break;
    }
    return buf;
}

// No station: an empty text or exactly five blanks (what an event holds
// until a header names its station).  A shorter run of blanks is a station
// text like any other.
bool no_station(const char* s, size_t len) {
    return len == 0 || (len == NAME_PART_LEN && std::memcmp(s, "     ", NAME_PART_LEN) == 0);
}

// Five characters: the station right-aligned, blanks and unsafe characters
// as "_"; the unit ID in hexadecimal when there is no station or the unit ID
// is asked for.
std::string name_part(const char* station, uint16_t unit_id) {
    const size_t len = station != nullptr ? strnlen(station, NAME_PART_LEN) : 0;
    char buf[16];
    if (Name_option != 0 || no_station(station, len)) {
        std::snprintf(buf, sizeof buf, "%05hX", unit_id);
        return buf;
    }
    const std::string text(station, len);
    std::snprintf(buf, sizeof buf, "%*.*s", int(NAME_PART_LEN), int(NAME_PART_LEN), text.c_str());
    return made_safe(buf);
}

std::string file_name(const std::string& t, const std::string& part, uint16_t stream, uint16_t channel) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4.4s%3.3s%2.2s%2.2s%2.2s%3.3s_%s_%01u_%01X", t.c_str(), t.c_str() + 4,
                  t.c_str() + 7, t.c_str() + 9, t.c_str() + 11, t.c_str() + 13, part.c_str(),
                  unsigned(stream) + 1, unsigned(channel) + 1);
    return buf;
}

[[noreturn]] void no_unique_name() {
    shut_down(Exit_no_unique_name, "", 0, "\n\nERROR!!!!!\n   Unable to create an unique filename.");
}

}  // namespace

void Chn_name_make(CHNLST_T* chn) {
    const EVTLST_T* evt = chn->evt;
    const std::string t = time_text(chn->smpl_time_1st);
    // The output folder itself is never made here: it existed at start, and
    // one that has been removed ends the run rather than writing into
    // nothing.  The levels below it are made and entered through its
    // descriptor, never through a link.
    if (!Out_dir_held()) shut_down(Exit_no_output_dir, DirOut);
    Out_dir_removed_check();
    const std::string levels = sub_dirs(t, Path_option);
    const Dir_fd dir = Out_levels(levels, true);

    const uint16_t unit_id = evt != nullptr ? evt->unit_id : chn->unit_id;
    const std::string part = name_part(evt != nullptr ? evt->station : nullptr, unit_id);
    std::string name = file_name(t, part, chn->stream, chn->channel);

    for (int k = 0; k < N_CANDIDATES; ++k) {
        if (k > 0) name[UNIQUE_POS] = Spec_char[k - 1];
        const std::string file = name + Fn_ext_chn;
        struct stat st {};
        // A link, even a dangling one, takes the name.  A level that could
        // not be made takes none: the file's open names the failure.
        if (!dir || ::fstatat(dir.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            chn->sac.name = DirOut + levels + file;
            chn->sac.name_free = static_cast<bool>(dir);
            return;
        }
    }
    no_unique_name();
}

}  // namespace pk
