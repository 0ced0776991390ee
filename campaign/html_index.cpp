/*
 * Turns a finished catalog into the text of one HTML page, without changing the catalog or
 * touching a file. index_page writes the head and a line of totals, then passes one stream through
 * the table writers, whose call order is the order on the page. Catalog text is escaped at the
 * moment it is written, and paths are percent-encoded, which leaves no quote, "&" or "<" in them,
 * so they go into attributes as they are. The duplicate check of event_flags serves both the
 * events table and the list of things needing attention.
 */
#include "html_index.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <sstream>

#include "look_plot.h"

namespace look {

// Works character by character, so the "&" of an entity just written is not escaped again: "a<b&c"
// gives "a&lt;b&amp;c". Bytes from 0x80 up pass unchanged, which keeps UTF-8 names whole. Pass
// plain text only; text already escaped would be escaped twice.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // Control characters have no place in a page; show them as "?".
                out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
        }
    }
    return out;
}

// Expects a path not yet encoded, since "%" itself becomes "%25". "#", "?" and ":" are encoded
// too, so a file name cannot start a fragment or a query, or be read as a URL scheme.
std::string url_path(std::string_view rel_path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : rel_path) {
        // Where char is signed, a byte above 0x7F would be negative and c >> 4 would index before
        // the table.
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += ch;
        } else {
            // Two hex digits, high half first: a space (0x20) becomes "%20", and a two-byte UTF-8
            // letter becomes two such groups.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

// The format must take exactly one double. Text beyond 63 characters is cut to fit the buffer.
std::string number(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Tables take the page's width and wrap their cells; a table that still
// does not fit scrolls inside its own box, so the page never needs a
// horizontal scroll bar.  Event pictures take the width of their row; a
// click opens the picture whole.
const char* STYLE =
    "body{font-family:'DejaVu Sans',sans-serif;font-size:14px;margin:1em}"
    ".box{overflow-x:auto;max-width:100%;margin-bottom:2em}"
    "table{border-collapse:collapse;width:calc(100% - 2px)}"
    "table.days{width:auto}"
    "th,td{border:1px solid #bbb;padding:3px 6px;vertical-align:top}"
    "th{background:#eee}td.n{text-align:right;font-family:monospace}td.f{overflow-wrap:anywhere;min-width:"
    "12em}"
    "td.t,a.d{white-space:nowrap}"
    "tr.pic td{padding:4px 0 14px 0;border-top:none}"
    "img.full{display:block;width:100%;max-width:1330px;height:auto}"
    "img.thumb{display:block;width:260px;max-width:100%;height:auto}"
    ".warn{color:#c00;font-weight:bold}img{border:1px solid #ccc}";

// Compares the channels of one event pair by pair; a < b takes each pair once and keeps a channel
// from matching itself. All five identity fields must agree, so the same component from another
// unit is no duplicate. Returns an empty string when there is nothing to flag.
std::string event_flags(const Catalog& cat, const EventEntry& ev) {
    std::string flags = ev.no_trailer ? "no trailer" : "";
    // A set, because three copies of one channel make three matching pairs but should be named
    // once.
    std::set<std::string> twice;
    for (size_t a : ev.channels)
        for (size_t b : ev.channels)
            if (a < b && cat.channels[a].info.component == cat.channels[b].info.component &&
                cat.channels[a].info.station == cat.channels[b].info.station &&
                cat.channels[a].info.unit == cat.channels[b].info.unit &&
                cat.channels[a].info.network == cat.channels[b].info.network &&
                cat.channels[a].info.location == cat.channels[b].info.location)
                twice.insert(cat.channels[a].component_text());
    // Gives for example "no trailer; converted more than once: HHZ". flags_table searches for this
    // wording, so change both together.
    for (const auto& c : twice) flags += (flags.empty() ? "" : "; ") + ("converted more than once: " + c);
    return flags;
}

// Each event takes two table rows, its data and then its picture. The picture cell spans all seven
// columns, so colspan must follow the header when a column is added or removed.
void events_table(std::ostream& o, const Catalog& cat) {
    o << "<h2 id=\"events\">Events</h2>\n<div class=\"box\"><table class=\"events\">\n"
         "<tr><th>time (UTC)</th><th>station</th><th>unit</th><th>channels</th><th>duration</th>"
         "<th>folder</th><th>flags</th></tr>\n";
    for (const auto& ev : cat.events) {
        std::string comps;
        // ev.channels holds indices into cat.channels, not the channels themselves.
        for (size_t k : ev.channels) comps += (comps.empty() ? "" : ", ") + cat.channels[k].component_text();
        const std::string pic = url_path(ev.picture);
        o << "<tr><td class=\"t\">" << html_escape(utc_text(ev.start)) << "</td><td>"
          << html_escape(ev.station) << "</td><td>" << html_escape(ev.unit) << "</td><td>"
          << ev.channels.size() << ": " << html_escape(comps) << "</td><td class=\"n\">"
          << html_escape(duration_text(ev.end - ev.start)) << "</td><td>" << html_escape(ev.folder)
          << "</td><td class=\"warn\">" << html_escape(event_flags(cat, ev)) << "</td></tr>\n"
          << "<tr class=\"pic\"><td colspan=\"7\"><a href=\"" << pic << "\"><img class=\"full\" src=\"" << pic
          << "\" loading=\"lazy\" alt=\"event picture\"></a></td></tr>\n";
    }
    o << "</table></div>\n";
}

// link_prefix applies to the SAC links alone; picture paths are used as the catalog gives them,
// relative to the page.
void channels_table(std::ostream& o, const Catalog& cat, const std::string& link_prefix) {
    // A channel knows its day plots by picture path only. This map leads from that path back to
    // the day, so that the link can show a date.
    std::map<std::string, double> day_of;
    for (const auto& d : cat.day_plots) day_of[d.picture] = d.day;
    o << "<h2 id=\"channels\">Channels</h2>\n<div class=\"box\"><table class=\"channels\">\n"
         "<tr><th>SAC file</th><th>station</th><th>component</th><th>start (UTC)</th><th>NPTS</th>"
         "<th>DELTA</th><th>min</th><th>max</th><th>mean</th><th>std</th><th>warnings</th>"
         "<th>event, day plots</th></tr>\n";
    for (const auto& ch : cat.channels) {
        const auto& s = ch.stats;
        std::string warn;
        for (const auto& w : ch.warnings) warn += (warn.empty() ? "" : "; ") + w;
        // The prefix is encoded along with the path, but "../" consists of kept characters and
        // comes through unchanged: "../a b.SAC" becomes "../a%20b.SAC". ch.event, used at the end
        // of the row, must be a valid index into cat.events.
        o << "<tr><td class=\"f\"><a href=\"" << url_path(link_prefix + ch.rel) << "\">"
          << html_escape(ch.rel) << "</a></td><td>" << html_escape(ch.station_or_unit()) << "</td><td>"
          << html_escape(ch.component_text()) << "</td><td class=\"t\">"
          << html_escape(utc_text(ch.info.start)) << "</td><td class=\"n\">" << ch.info.npts
          << "</td><td class=\"n\">" << number("%.6g", ch.info.delta) << "</td><td class=\"n\">"
          << number("%.1f", s.min()) << "</td><td class=\"n\">" << number("%.1f", s.max())
          << "</td><td class=\"n\">" << number("%.4f", s.mean()) << "</td><td class=\"n\">"
          << number("%.4f", s.stddev()) << "</td><td class=\"warn\">" << html_escape(warn)
          << "</td><td><a href=\"" << url_path(cat.events[ch.event].picture) << "\">event</a>";
        for (const auto& d : ch.day_plots) {
            const auto it = day_of.find(d);
            // A plot missing from the catalog's list still gets its link, labelled with its path
            // instead of a date.
            o << " <a class=\"d\" href=\"" << url_path(d) << "\">"
              << html_escape(it == day_of.end() ? d : date_text(it->second)) << "</a>";
        }
        o << "</td></tr>\n";
    }
    o << "</table></div>\n";
}

void skipped_table(std::ostream& o, const Catalog& cat) {
    // With no skipped files the heading is left out as well. The events and channels tables, in
    // contrast, are written even when empty.
    if (cat.skipped.empty()) return;
    o << "<h2 id=\"skipped\">Files not shown</h2>\n<div class=\"box\"><table "
         "class=\"skipped\">\n<tr><th>file</th><th>reason</th></tr>\n";
    for (const auto& s : cat.skipped)
        o << "<tr><td class=\"f\">" << html_escape(s.rel) << "</td><td class=\"warn\">" << html_escape(s.why)
          << "</td></tr>\n";
    o << "</table></div>\n";
}

// Day plots sorted by station, channel and day, each a small picture that
// opens the whole one.
void day_plots_table(std::ostream& o, const Catalog& cat) {
    // Nothing is sorted here: the rows follow the order of cat.day_plots, so the catalog must
    // already hold them sorted.
    if (cat.day_plots.empty()) return;
    o << "<h2 id=\"days\">Day plots</h2>\n<div class=\"box\"><table class=\"days\">\n"
         "<tr><th>station</th><th>channel</th><th>unit</th><th>day (UTC)</th><th>day plot</th></tr>\n";
    for (const auto& d : cat.day_plots) {
        // The small picture and the link use the same file; the style sheet alone scales it down,
        // so no separate thumbnail is needed.
        const std::string pic = url_path(d.picture);
        o << "<tr><td>" << html_escape(d.station) << "</td><td>" << html_escape(d.component) << "</td><td>"
          << html_escape(d.unit) << "</td><td class=\"t\">" << html_escape(date_text(d.day))
          << "</td><td><a href=\"" << pic << "\"><img class=\"thumb\" src=\"" << pic
          << "\" loading=\"lazy\" alt=\"day plot\"></a></td></tr>\n";
    }
    o << "</table></div>\n";
}

// What needs a look first: events the recording ended inside, channels
// converted more than once, files that could not be read.
void flags_table(std::ostream& o, const Catalog& cat) {
    // Rows are gathered first, as plain text, because only afterwards is it known whether the
    // heading is needed. Escaping waits until they are written, so it happens once.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& ev : cat.events) {
        const std::string what =
            utc_text(ev.start) + " " + ev.station + (ev.unit.empty() ? "" : " unit " + ev.unit);
        if (ev.no_trailer) rows.emplace_back("event without trailer", what);
        std::string flags = event_flags(cat, ev);
        const auto at = flags.find("converted more than once: ");
        // 26 is the length of the text searched for. In "no trailer; converted more than once:
        // HHZ" it is found at 12, so the part from 38 on, "HHZ", is kept.
        if (at != std::string::npos)
            rows.emplace_back("channel converted more than once", what + ": " + flags.substr(at + 26));
    }
    // Skipped files come first, then channels with a warning that begins with "unreadable: ".
    // Those 12 characters are dropped from the row, and other warnings appear only in the channels
    // table.
    for (const auto& s : cat.skipped) rows.emplace_back("file not read", s.rel + ": " + s.why);
    for (const auto& ch : cat.channels)
        for (const auto& w : ch.warnings)
            if (w.rfind("unreadable: ", 0) == 0)
                rows.emplace_back("file not read to its end", ch.rel + ": " + w.substr(12));
    if (rows.empty()) return;
    o << "<h2 id=\"flags\">Needs attention</h2>\n<div class=\"box\"><table class=\"flags\">\n"
         "<tr><th>what</th><th>where</th></tr>\n";
    for (const auto& [kind, what] : rows)
        o << "<tr><td class=\"warn\">" << html_escape(kind) << "</td><td>" << html_escape(what)
          << "</td></tr>\n";
    o << "</table></div>\n";
}

}  // namespace

// The title is plain text and is escaped for both places it appears in. STYLE goes in unescaped,
// as style sheet text must, so it may not contain a closing style tag.
std::string index_page(const Catalog& cat, const std::string& title, const std::string& link_prefix) {
    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
         "content=\"width=device-width\">\n<title>Quick look: "
      << html_escape(title) << "</title>\n<style>" << STYLE
      << "</style>\n</head>\n<body>\n<h1>Quick look: " << html_escape(title) << "</h1>\n<p>"
      << cat.events.size() << " events, " << cat.channels.size() << " channels, " << cat.skipped.size()
      << " files not shown.</p>\n";
    // The flags come first so that problems are seen before the long tables.
    flags_table(o, cat);
    events_table(o, cat);
    channels_table(o, cat, link_prefix);
    day_plots_table(o, cat);
    skipped_table(o, cat);
    o << "</body>\n</html>\n";
    return o.str();
}

}  // namespace look
