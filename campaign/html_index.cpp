#include "html_index.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <fstream>
#include <sstream>

#include "look_plot.h"

namespace look {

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

std::string url_path(std::string_view rel_path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : rel_path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

std::string number(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

const char* STYLE =
    "body{font-family:'DejaVu Sans',sans-serif;font-size:14px;margin:1em}"
    "table{border-collapse:collapse;margin-bottom:2em}"
    "th,td{border:1px solid #bbb;padding:3px 6px;vertical-align:top}"
    "th{background:#eee}td.n{text-align:right;font-family:monospace}td.t{white-space:nowrap}"
    ".warn{color:#c00;font-weight:bold}img{border:1px solid #ccc}";

void events_table(std::ostream& o, const Catalog& cat) {
    o << "<h2 id=\"events\">Events</h2>\n<table class=\"events\">\n"
         "<tr><th>time (UTC)</th><th>station</th><th>unit</th><th>channels</th><th>duration</th>"
         "<th>folder</th><th>picture</th></tr>\n";
    for (const auto& ev : cat.events) {
        std::string comps;
        for (size_t k : ev.channels) comps += (comps.empty() ? "" : ", ") + cat.channels[k].component_text();
        const std::string pic = url_path(ev.picture);
        o << "<tr><td class=\"t\">" << html_escape(utc_text(ev.start)) << "</td><td>"
          << html_escape(ev.station) << "</td><td>" << html_escape(ev.unit) << "</td><td>"
          << ev.channels.size() << ": " << html_escape(comps) << "</td><td class=\"n\">"
          << html_escape(duration_text(ev.end - ev.start)) << "</td><td>" << html_escape(ev.folder)
          << "</td><td><a href=\"" << pic << "\"><img src=\"" << pic
          << "\" width=\"480\" loading=\"lazy\" alt=\"event picture\"></a></td></tr>\n";
    }
    o << "</table>\n";
}

void channels_table(std::ostream& o, const Catalog& cat, const std::string& link_prefix) {
    o << "<h2 id=\"channels\">Channels</h2>\n<table class=\"channels\">\n"
         "<tr><th>SAC file</th><th>station</th><th>component</th><th>start (UTC)</th><th>NPTS</th>"
         "<th>DELTA</th><th>min</th><th>max</th><th>mean</th><th>std</th><th>warnings</th>"
         "<th>pictures</th></tr>\n";
    for (const auto& ch : cat.channels) {
        const auto& s = ch.stats;
        std::string warn;
        for (const auto& w : ch.warnings) warn += (warn.empty() ? "" : "; ") + w;
        o << "<tr><td><a href=\"" << url_path(link_prefix + ch.rel) << "\">" << html_escape(ch.rel)
          << "</a></td><td>" << html_escape(ch.station_or_unit()) << "</td><td>"
          << html_escape(ch.component_text()) << "</td><td class=\"t\">"
          << html_escape(utc_text(ch.info.start)) << "</td><td class=\"n\">" << ch.info.npts
          << "</td><td class=\"n\">" << number("%.6g", ch.info.delta) << "</td><td class=\"n\">"
          << number("%.1f", s.min()) << "</td><td class=\"n\">" << number("%.1f", s.max())
          << "</td><td class=\"n\">" << number("%.4f", s.mean()) << "</td><td class=\"n\">"
          << number("%.4f", s.stddev()) << "</td><td class=\"warn\">" << html_escape(warn)
          << "</td><td><a href=\"" << url_path(cat.events[ch.event].picture) << "\">event</a>";
        for (const auto& d : ch.day_plots) o << " <a href=\"" << url_path(d) << "\">day plot</a>";
        o << "</td></tr>\n";
    }
    o << "</table>\n";
}

void skipped_table(std::ostream& o, const Catalog& cat) {
    if (cat.skipped.empty()) return;
    o << "<h2 id=\"skipped\">Files not shown</h2>\n<table "
         "class=\"skipped\">\n<tr><th>file</th><th>reason</th></tr>\n";
    for (const auto& s : cat.skipped)
        o << "<tr><td>" << html_escape(s.rel) << "</td><td class=\"warn\">" << html_escape(s.why)
          << "</td></tr>\n";
    o << "</table>\n";
}

void day_plots_list(std::ostream& o, const Catalog& cat) {
    bool any = false;
    std::set<std::string> seen;
    for (const auto& ch : cat.channels)
        for (const auto& d : ch.day_plots) {
            if (!seen.insert(d).second) continue;
            if (!any) o << "<h2 id=\"days\">Day plots</h2>\n<ul class=\"days\">\n";
            any = true;
            o << "<li><a href=\"" << url_path(d) << "\">"
              << html_escape(ch.station_or_unit() + " " + ch.component_text() + ": " + d) << "</a></li>\n";
        }
    if (any) o << "</ul>\n";
}

}  // namespace

bool write_index(const std::filesystem::path& html, const Catalog& cat, const std::string& title,
                 const std::string& link_prefix) {
    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Quick look: "
      << html_escape(title) << "</title>\n<style>" << STYLE
      << "</style>\n</head>\n<body>\n<h1>Quick look: " << html_escape(title) << "</h1>\n<p>"
      << cat.events.size() << " events, " << cat.channels.size() << " channels, " << cat.skipped.size()
      << " files not shown.</p>\n";
    events_table(o, cat);
    channels_table(o, cat, link_prefix);
    day_plots_list(o, cat);
    skipped_table(o, cat);
    o << "</body>\n</html>\n";
    std::ofstream out(html, std::ios::binary);
    out << o.str();
    return bool(out.flush());
}

}  // namespace look
