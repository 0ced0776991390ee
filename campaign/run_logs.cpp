#include "run_logs.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <istream>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "sac_input.h"

namespace look {

namespace fs = std::filesystem;

namespace {

// Head lines are short; longer lines (hex dumps, listings) are skipped in
// pieces of this size, so that a damaged log cannot take much memory.
constexpr std::streamsize LINE_BYTES = 512;

struct HeadLine {
    bool header = false;  // EH, else ET
    std::string unit;
    unsigned number = 0;
    double time = 0.0;
};

bool parse_head_line(const std::string& line, HeadLine& h) {
    if (line.size() < 3 || (line.compare(0, 3, "EH ") != 0 && line.compare(0, 3, "ET ") != 0)) return false;
    h.header = line[1] == 'H';
    int yy = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (std::sscanf(line.c_str() + 3, "%2d:%3d:%2d:%2d:%2d.%3d", &yy, &day, &hour, &minute, &second, &msec) !=
        6)
        return false;
    const auto u = line.find(" U:"), e = line.find(" E:");
    if (u == std::string::npos || e == std::string::npos || line.size() < e + 7 || line.size() < u + 7)
        return false;
    h.unit = line.substr(u + 3, 4);
    unsigned n = 0;
    if (std::sscanf(line.c_str() + e + 3, "%4u", &n) != 1) return false;
    h.number = n;
    if (day < 1 || day > 366 || hour > 23 || minute > 59 || second > 60 || yy < 0) return false;
    // Two-digit years as the recorders write them: 70-99 are 1970-1999.
    h.time = utc_seconds(yy < 70 ? 2000 + yy : 1900 + yy, day, hour, minute, second, msec);
    return true;
}

}  // namespace

std::vector<OpenEvent> events_without_trailer_in(std::istream& log) {
    // Open events by unit and number, in the order their headers came.
    std::map<std::pair<std::string, unsigned>, double> open;
    std::string line;
    char buf[LINE_BYTES];
    while (log.getline(buf, LINE_BYTES) || log.gcount() > 0) {
        const bool whole = !log.fail();
        const bool delimited = whole && !log.eof();  // the newline was read and counted
        line.assign(buf, size_t(std::max<std::streamsize>(0, log.gcount() - (delimited ? 1 : 0))));
        if (!whole) {
            // The rest of a long line is not a head line.
            log.clear();
            log.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        HeadLine h;
        if (!parse_head_line(line, h)) continue;
        const auto key = std::make_pair(h.unit, h.number);
        if (h.header)
            open.emplace(key, h.time);  // a continued header keeps the first time
        else
            open.erase(key);
    }
    std::vector<OpenEvent> out;
    for (const auto& [key, time] : open) out.push_back({key.first, key.second, time});
    return out;
}

std::vector<OpenEvent> events_without_trailer(const fs::path& folder) {
    std::set<std::tuple<std::string, unsigned, double>> seen;
    std::vector<OpenEvent> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->path().extension() != ".pkl" || !it->is_regular_file(e2)) continue;
        std::ifstream log(it->path(), std::ios::binary);
        for (const auto& ev : events_without_trailer_in(log))
            if (seen.emplace(ev.unit, ev.number, ev.time).second) out.push_back(ev);
    }
    return out;
}

}  // namespace look
