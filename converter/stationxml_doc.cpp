/*
 * Converts station and channel descriptions to FDSN StationXML text and back, and merges two sets
 * of them. For output, stationxml_text sorts copies of the stations and drives one Writer through
 * networks, stations and channels; stationxml_write puts the text in a temporary file and renames
 * it over the target. For input, stationxml_read walks the libxml2 tree and reads numbers through
 * Numbers, which keeps the first fault. An unknown position is written as 0 and named in a comment
 * element, by which the reader turns that 0 back into no value. stationxml_merge works on
 * descriptions in memory, so it belongs between reading and writing.
 */
#include "stationxml_doc.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <tuple>

namespace pk {

namespace {

constexpr const char* NAMESPACE = "http://www.fdsn.org/xml/station/1";
constexpr const char* SCHEMA_VERSION = "1.2";
constexpr const char* SOURCE = "seismo tool chest pk_sac";
// Ties the writer to the reader: unknown_comment puts this text before the element names and
// unknown_names finds the comment by it. With a changed text, the zeros in documents already
// written would be read as real positions.
constexpr const char* UNKNOWN_PREFIX = "Unknown, written as 0:";
// An SxmlTime counts microseconds from 1970-01-01T00:00:00 UTC; this is one second in that unit.
constexpr int64_t SECOND = 1000000;

// ---- Values as text --------------------------------------------------------

// Shortest text that reads back as the same double.
std::string number(double v) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room. to_chars writes no NUL, hence the string is built
    // from the end pointer.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day is the last day of its year. 1970-01-01
    // becomes year 1969 with month index 10: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    // Integer division rounds towards zero; taking off 399 first makes it round down for negative
    // years. Year -1 gives era -1 and yoe 399, so yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // The steps of days_from_civil in reverse: back to a day count from 0000-03-01, then era, year
    // of era, day of the March-based year, month and day.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. Day 1460 of an era is the 29 February that
    // ends its fourth year: (1460 - 1) / 365 = 3, where 1460 / 365 would already give the next
    // year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// xs:dateTime in UTC with microseconds: 2026-12-18T03:14:44.123456Z.
std::string date_time(SxmlTime t) {
    int64_t days = t / (86400 * SECOND);
    int64_t rest = t % (86400 * SECOND);
    // The remainder of a negative time is negative, so one day is borrowed. For t = -1 the rest
    // becomes 86399999999 and the day -1, which prints as 1969-12-31T23:59:59.999999Z.
    if (rest < 0) {
        rest += 86400 * SECOND;
        --days;
    }
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civil_from_days(days, y, m, d);
    const int64_t secs = rest / SECOND;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(y),
                  m, d, static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                  static_cast<long long>(secs % 60), static_cast<long long>(rest % SECOND));
    return buf;
}

// Reads what date_time writes, and also times without a fraction, without a zone or with an
// offset. On a false return `t` may already have been changed, so it counts only when the result
// is true.
bool parse_date_time(const std::string& s, SxmlTime& t) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, se = 0;
    int used = 0;
    // %n stores how many characters were read but does not count in the result, so 6 means that
    // all six numbers were found; `used` is where a fraction or zone may begin.
    if (std::sscanf(s.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &se, &used) != 6)
        return false;
    int64_t micro = 0;
    size_t at = static_cast<size_t>(used);
    if (at < s.size() && s[at] == '.') {
        // The weight of the first decimal in microseconds: ".5" gives 500000 and ".123456" gives
        // 123456. After six digits the scale is 0, so further ones are read past but add nothing.
        int64_t scale = 100000;
        for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
            micro += (s[at] - '0') * scale;
            scale /= 10;
        }
    }
    // A second of 60, a leap second, is accepted and counts as the first second of the next
    // minute: 23:59:60 becomes 00:00:00 of the following day.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
    t = ((days_from_civil(y, mo, d) * 24 + h) * 60 + mi) * 60 * SECOND + se * SECOND + micro;
    // Then nothing (UTC taken), Z, or an offset from UTC: +hh:mm or -hh:mm.
    const std::string zone = s.substr(at);
    if (zone.empty() || zone == "Z") return true;
    unsigned zh = 0, zm = 0;
    int zone_used = 0;
    // The 5 characters used must be all that follows the sign, so a zone with trailing text is
    // refused.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
        std::sscanf(zone.c_str() + 1, "%2u:%2u%n", &zh, &zm, &zone_used) != 2 || zone_used != 5 || zh > 14 ||
        zm > 59)
        return false;
    const int64_t offset = (static_cast<int64_t>(zh) * 60 + zm) * 60 * SECOND;
    // Local time is ahead of UTC for a plus sign, so the offset is taken off: 01:00:00+02:00 is
    // 23:00:00Z of the day before.
    t += zone[0] == '+' ? -offset : offset;
    return true;
}

// Text as XML 1.0 takes it: valid UTF-8 is kept, any other byte (text in
// another encoding) becomes U+FFFD and a control character a blank.  The
// writer escapes markup characters itself.
std::string xml_text(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        // The lead byte tells the length of the sequence: 110xxxxx two bytes, 1110xxxx three,
        // 11110xxx four. A length of 0 marks a byte that cannot begin a character, such as a stray
        // continuation byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = len > 0 && i + len <= in.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(in[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not text.
        static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // `least` is indexed by the length and holds the smallest code point that needs it. The
        // bytes C0 AF decode to 0x2F, below the 0x80 that two bytes start at, and are refused.
        // Testing `ok` first keeps length 0 from counting as text.
        ok = ok && cp >= least[len] && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF && cp != 0xFFFE &&
             cp != 0xFFFF;
        if (!ok) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so that the text after it is kept: E9 followed by "ab"
            // looks like a three-byte sequence, fails, and gives U+FFFD and then "ab".
            ++i;
        } else if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') {
            out += ' ';
            ++i;
        } else {
            out.append(in, i, len);
            i += len;
        }
    }
    return out;
}

// ---- Values the schema accepts ----------------------------------------------

// The values a number element takes: finite, from lo to hi, hi itself
// excluded when `below` (the schema's maxExclusive).
struct Range {
    double lo;
    double hi;
    bool below = false;
};
constexpr double HUGE_NUMBER = std::numeric_limits<double>::max();
constexpr Range LATITUDE{-90, 90, true};
constexpr Range LONGITUDE{-180, 180};
constexpr Range AZIMUTH{0, 360, true};
constexpr Range DIP{-90, 90};
// Shuts out only the infinities and NaN.
constexpr Range ANY_NUMBER{-HUGE_NUMBER, HUGE_NUMBER};

// A NaN compares false with everything and so is in no range.
bool in_range(double v, Range r) { return v >= r.lo && (r.below ? v < r.hi : v <= r.hi); }

// A value outside the range becomes unknown; it is not moved to the nearest limit, which would
// give a false position.
std::optional<double> within(std::optional<double> v, Range r) {
    if (v && in_range(*v, r)) return v;
    return std::nullopt;
}

// An azimuth is a direction: 360 and -90 name the directions 0 and 270 do,
// which is how the schema, taking 0 up to 360 excluded, wants them.
std::optional<double> direction(std::optional<double> azimuth) {
    if (!azimuth || !std::isfinite(*azimuth)) return std::nullopt;
    // fmod keeps the sign of its first argument: -90 stays -90 and becomes 270 below, 720.5
    // becomes 0.5.
    double a = std::fmod(*azimuth, 360.0);
    if (a < 0.0) a += 360.0;
    // A tiny negative angle such as -1e-20 rounds to exactly 360 when 360 is added, which the
    // range excludes, so it is turned into 0.
    return within(a >= 360.0 ? 0.0 : a, AZIMUTH);
}

// ---- Writing -----------------------------------------------------------------

// The text writer of one document; the first failed call is remembered and
// every later call does nothing.
class Writer {
public:
    // buffer_ has to be declared before w_, because members are initialised in that order and the
    // text writer is created on the buffer. If either cannot be made, ok_ stays false and the
    // calls below do nothing.
    Writer() : buffer_(xmlBufferCreate()), w_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr) {
        ok_ = w_ != nullptr;
        if (ok_) {
            check(xmlTextWriterSetIndent(w_, 1));
            check(xmlTextWriterSetIndentString(w_, BAD_CAST "  "));
        }
    }
    ~Writer() {
        // The writer goes first: freeing it may still flush output into the buffer.
        if (w_) xmlFreeTextWriter(w_);
        if (buffer_) xmlBufferFree(buffer_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void start_document() { check(ok_ ? xmlTextWriterStartDocument(w_, "1.0", "UTF-8", nullptr) : -1); }
    void end_document() { check(ok_ ? xmlTextWriterEndDocument(w_) : -1); }
    void start(const char* name) { check(ok_ ? xmlTextWriterStartElement(w_, BAD_CAST name) : -1); }
    void end() { check(ok_ ? xmlTextWriterEndElement(w_) : -1); }
    void attribute(const char* name, const std::string& value) {
        // xml_text turns a NUL byte into a blank as well, so c_str() hands over the whole value
        // and not just the part before a NUL.
        check(ok_ ? xmlTextWriterWriteAttribute(w_, BAD_CAST name, BAD_CAST xml_text(value).c_str()) : -1);
    }
    void element(const char* name, const std::string& value) {
        check(ok_ ? xmlTextWriterWriteElement(w_, BAD_CAST name, BAD_CAST xml_text(value).c_str()) : -1);
    }
    // A number that is not finite is no xs:double a reader takes: the
    // document is not made (the callers leave out what they cannot give).
    void element(const char* name, double value) {
        if (!std::isfinite(value)) {
            // Noted apart from ok_ so that stationxml_text can tell a bad value from a failure in
            // libxml2. With ok_ cleared, the call below writes nothing.
            non_finite_ = true;
            ok_ = false;
        }
        element(name, number(value));
    }
    bool ok() const { return ok_; }
    bool non_finite() const { return non_finite_; }
    // Complete only after end_document, which closes the open elements and flushes the writer into
    // the buffer. After a failure the text is empty, never a part of a document.
    std::string text() const {
        return ok_ ? std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                                 static_cast<size_t>(xmlBufferLength(buffer_)))
                   : std::string();
    }

private:
    // The libxml2 writer calls return a byte count, or -1 on failure; 0 is no error.
    void check(int rc) {
        if (rc < 0) ok_ = false;
    }
    xmlBufferPtr buffer_;
    xmlTextWriterPtr w_;
    bool ok_ = false;
    bool non_finite_ = false;
};

// Writes for example "Unknown, written as 0: Latitude Depth". The names must be spelled exactly as
// the elements are, since Numbers looks them up by element name, and hold no blank, since the
// reader splits the list at blanks.
void unknown_comment(Writer& w, const std::vector<const char*>& names) {
    if (names.empty()) return;
    std::string text = UNKNOWN_PREFIX;
    for (const char* n : names) text += std::string(" ") + n;
    w.start("Comment");
    w.element("Value", text);
    w.end();
}

void extent(Writer& w, SxmlTime first, SxmlTime last) {
    w.start("DataAvailability");
    w.start("Extent");
    w.attribute("start", date_time(first));
    w.attribute("end", date_time(last));
    w.end();
    w.end();
}

// The schema fixes the order of the child elements, so the calls here cannot be rearranged:
// comment, data extent, position, orientation, sample rate, sensor, data logger, response.
void write_channel(Writer& w, const SxmlStation& st, const SxmlChannel& ch) {
    // The station's value stands in only when the channel has none. A channel value that is out of
    // range is not replaced by the station's but counts as unknown.
    const auto lat = within(ch.latitude ? ch.latitude : st.latitude, LATITUDE);
    const auto lon = within(ch.longitude ? ch.longitude : st.longitude, LONGITUDE);
    const auto elev = ch.elevation ? ch.elevation : st.elevation;
    std::vector<const char*> unknown;
    if (!lat) unknown.push_back("Latitude");
    if (!lon) unknown.push_back("Longitude");
    if (!elev) unknown.push_back("Elevation");
    if (!ch.depth) unknown.push_back("Depth");
    w.start("Channel");
    w.attribute("code", ch.code);
    w.attribute("startDate", date_time(ch.first));
    w.attribute("endDate", date_time(ch.last));
    w.attribute("locationCode", ch.location);
    unknown_comment(w, unknown);
    extent(w, ch.first, ch.last);
    w.element("Latitude", lat.value_or(0.0));
    w.element("Longitude", lon.value_or(0.0));
    w.element("Elevation", elev.value_or(0.0));
    w.element("Depth", ch.depth.value_or(0.0));
    // Azimuth and Dip are optional in the schema, so an unknown one is simply left out and needs
    // no 0 or comment.
    if (const auto az = direction(ch.azimuth)) w.element("Azimuth", *az);
    if (const auto dip = within(ch.dip, DIP)) w.element("Dip", *dip);
    w.element("SampleRate", ch.sample_rate);
    if (!ch.sensor_make.empty() || !ch.sensor_model.empty() || !ch.sensor_serial.empty()) {
        w.start("Sensor");
        if (!ch.sensor_make.empty()) w.element("Manufacturer", ch.sensor_make);
        if (!ch.sensor_model.empty()) w.element("Model", ch.sensor_model);
        if (!ch.sensor_serial.empty()) w.element("SerialNumber", ch.sensor_serial);
        w.end();
    }
    if (!ch.recorder.empty()) {
        w.start("DataLogger");
        w.element("Type", "Recorder");
        w.element("SerialNumber", ch.recorder);
        w.end();
    }
    // The sensitivity in counts per unit; one that is not finite (a sensor
    // value of the recording's event header that reads as "inf", or a
    // quotient beyond the range of a double) is not known.
    const double sensitivity = ch.volts_per_unit && ch.volts_per_count && *ch.volts_per_count != 0.0
                                   ? *ch.volts_per_unit / *ch.volts_per_count
                                   : std::numeric_limits<double>::quiet_NaN();
    // With 2.4 volts per unit and 0.000002 volts per count this is 1200000 counts per unit.
    // Without both values, or with 0 volts per count, the quotient is NaN and no Response is
    // written.
    if (std::isfinite(sensitivity)) {
        w.start("Response");
        w.start("InstrumentSensitivity");
        // Ten significant digits: more than the station file's values carry,
        // fewer than the division's rounding shows.
        char value[32];
        std::snprintf(value, sizeof value, "%.10g", sensitivity);
        // Passed as a string so that the ten digits stay as they are; the overload for double
        // would write the shortest exact form instead.
        w.element("Value", std::string(value));
        w.element("Frequency", ch.sensitivity_frequency);
        w.start("InputUnits");
        w.element("Name", ch.acceleration ? "m/s**2" : "m/s");
        w.end();
        w.start("OutputUnits");
        w.element("Name", "count");
        w.end();
        w.end();
        w.end();
    }
    w.end();
}

// Needs at least one channel, since the front one starts the search for the time span;
// stationxml_text drops stations without channels beforehand.
void write_station(Writer& w, const SxmlStation& st) {
    SxmlTime first = st.channels.front().first;
    SxmlTime last = st.channels.front().last;
    for (const SxmlChannel& ch : st.channels) {
        first = std::min(first, ch.first);
        last = std::max(last, ch.last);
    }
    const auto lat = within(st.latitude, LATITUDE);
    const auto lon = within(st.longitude, LONGITUDE);
    std::vector<const char*> unknown;
    if (!lat) unknown.push_back("Latitude");
    if (!lon) unknown.push_back("Longitude");
    if (!st.elevation) unknown.push_back("Elevation");
    w.start("Station");
    w.attribute("code", st.code);
    w.attribute("startDate", date_time(first));
    w.attribute("endDate", date_time(last));
    unknown_comment(w, unknown);
    extent(w, first, last);
    w.element("Latitude", lat.value_or(0.0));
    w.element("Longitude", lon.value_or(0.0));
    w.element("Elevation", st.elevation.value_or(0.0));
    w.start("Site");
    // The schema demands a site name, so the code fills in for an unknown one; read_station turns
    // a name equal to the code back into an empty one.
    w.element("Name", st.site.empty() ? st.code : st.site);
    w.end();
    for (const SxmlChannel& ch : st.channels) write_channel(w, st, ch);
    w.end();
}

// The keys are tuples of references: they must be used while the station or channel they were made
// from is still there and unmoved.
auto station_key(const SxmlStation& s) { return std::tie(s.network, s.code); }
auto channel_key(const SxmlChannel& c) { return std::tie(c.location, c.code, c.first, c.last); }

// ---- Reading -------------------------------------------------------------------

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Compares the name without its namespace prefix. The element test also passes over the blank text
// nodes that indentation leaves between elements.
bool named(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name);
}
const xmlNode* child(const xmlNode* n, const char* name) {
    for (const xmlNode* c = n->children; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}
// Gives empty text both for a missing node and for an empty one; callers that must tell these
// apart test the node itself. The content is a copy made by libxml2, to be released with xmlFree.
std::string text_of(const xmlNode* n) {
    if (!n) return {};
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}
// A missing attribute reads as empty, like one that is present but empty; has_attr tells them
// apart.
std::string attr(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, BAD_CAST name);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}
// Names listed in the "unknown" comment of a node.
std::vector<std::string> unknown_names(const xmlNode* n) {
    std::vector<std::string> names;
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (!named(c, "Comment")) continue;
        const std::string v = text_of(child(c, "Value"));
        // True when the value does not begin with the prefix: rfind from position 0 can match only
        // there. Other comments are skipped this way.
        if (v.rfind(UNKNOWN_PREFIX, 0) != 0) continue;
        std::istringstream in(v.substr(std::strlen(UNKNOWN_PREFIX)));
        for (std::string w; in >> w;) names.push_back(w);
    }
    return names;
}

// An xs:double written out as digits: sign, digits with an optional point,
// optional exponent.  The schema's INF and NaN are numbers too, but not
// finite ones, which a document of this tool chest never holds.
bool decimal_text(const std::string& s) {
    // Guards strtod, which would also take "inf", "nan" and hexadecimal numbers. "-.5e3" and "5."
    // pass; ".", "1e" and "1.0x" do not.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

// The number elements of one station or channel, read as the schema takes
// them.  The first fault is kept in `error`, naming the element and where it
// is; the values read after it do not count.
class Numbers {
public:
    // `error` is kept by reference and shared with the caller. It must be empty at the start,
    // since ok() takes any text in it as a fault.
    Numbers(const xmlNode* node, std::string where, std::string& error)
        : node_(node), where_(std::move(where)), unknown_(unknown_names(node)), error_(error) {}

    // The number of child element `name`: absent (a fault when `required`)
    // or named in the node's "unknown" comment gives none.
    std::optional<double> get(const char* name, Range r, bool required) {
        return get_in(node_, name, r, required);
    }
    // Like get, but for a number deeper down, such as the Value inside InstrumentSensitivity; the
    // unknown names still come from the station or channel node.
    std::optional<double> get_in(const xmlNode* parent, const char* name, Range r, bool required) {
        const xmlNode* e = child(parent, name);
        if (!e) {
            if (required) fault(std::string("no ") + name);
            return std::nullopt;
        }
        const std::string text = collapsed(text_of(e));
        const bool decimal = decimal_text(text);
        const double v = decimal ? std::strtod(text.c_str(), nullptr) : 0.0;
        // Well-formed digits can still be beyond a double: "1e999" becomes infinity and is refused
        // here.
        if (!decimal || !std::isfinite(v)) {
            fault(std::string(name) + " '" + text + "' is not a finite number");
        } else if (!in_range(v, r)) {
            fault(std::string(name) + " " + text + " is out of its range");
        }
        // Looked up last, so that an element named as unknown must still hold a valid number; its
        // 0 is then dropped.
        if (std::find(unknown_.begin(), unknown_.end(), name) != unknown_.end()) return std::nullopt;
        return v;
    }
    void fault(const std::string& what) {
        // Later faults are ignored, so the message names the first one found.
        if (error_.empty()) error_ = where_ + ": " + what;
    }
    bool ok() const { return error_.empty(); }

private:
    // The text as xs:double reads it: blanks and line ends around it dropped.
    static std::string collapsed(const std::string& s) {
        const size_t a = s.find_first_not_of(" \t\r\n");
        if (a == std::string::npos) return {};
        return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
    }
    const xmlNode* node_;
    std::string where_;
    std::vector<std::string> unknown_;
    std::string& error_;
};

bool has_attr(const xmlNode* n, const char* name) { return xmlHasProp(n, BAD_CAST name) != nullptr; }

// Reads on after a fault, since the first message is kept anyway; `ch` counts only when the result
// is true.
bool read_channel(const xmlNode* n, const std::string& station, SxmlChannel& ch, std::string& error) {
    ch.code = attr(n, "code");
    ch.location = attr(n, "locationCode");
    Numbers num(n, "channel " + ch.code + " of station " + station, error);
    // Tests for the attributes and not for their text, because an empty location code is a valid
    // one.
    if (!has_attr(n, "code") || !has_attr(n, "locationCode")) num.fault("no code or location code");
    if (!parse_date_time(attr(n, "startDate"), ch.first) || !parse_date_time(attr(n, "endDate"), ch.last))
        num.fault("no start or end date");
    ch.latitude = num.get("Latitude", LATITUDE, true);
    ch.longitude = num.get("Longitude", LONGITUDE, true);
    ch.elevation = num.get("Elevation", ANY_NUMBER, true);
    ch.depth = num.get("Depth", ANY_NUMBER, true);
    ch.azimuth = num.get("Azimuth", AZIMUTH, false);
    ch.dip = num.get("Dip", DIP, false);
    ch.sample_rate = num.get("SampleRate", ANY_NUMBER, false).value_or(0.0);
    if (const xmlNode* s = child(n, "Sensor")) {
        ch.sensor_make = text_of(child(s, "Manufacturer"));
        ch.sensor_model = text_of(child(s, "Model"));
        ch.sensor_serial = text_of(child(s, "SerialNumber"));
    }
    if (const xmlNode* d = child(n, "DataLogger")) ch.recorder = text_of(child(d, "SerialNumber"));
    const xmlNode* r = child(n, "Response");
    const xmlNode* sens = r ? child(r, "InstrumentSensitivity") : nullptr;
    if (sens) {
        // Kept as the counts per unit it is: volts per count of 1.
        ch.volts_per_unit = num.get_in(sens, "Value", ANY_NUMBER, true);
        // With 1 volt per count, write_channel divides back to the same sensitivity, so reading
        // and writing again does not change it.
        ch.volts_per_count = 1.0;
        ch.sensitivity_frequency = num.get_in(sens, "Frequency", ANY_NUMBER, true).value_or(1.0);
        const xmlNode* in = child(sens, "InputUnits");
        ch.acceleration = text_of(in ? child(in, "Name") : nullptr) == "m/s**2";
    }
    return num.ok();
}

bool read_station(const xmlNode* n, const std::string& network, SxmlStation& st, std::string& error) {
    st.network = network;
    st.code = attr(n, "code");
    Numbers num(n, "station " + st.code, error);
    if (!has_attr(n, "code")) num.fault("no code");
    st.latitude = num.get("Latitude", LATITUDE, true);
    st.longitude = num.get("Longitude", LONGITUDE, true);
    st.elevation = num.get("Elevation", ANY_NUMBER, true);
    const xmlNode* site = child(n, "Site");
    if (!site || !child(site, "Name")) num.fault("no site name");
    st.site = text_of(site ? child(site, "Name") : nullptr);
    if (st.site == st.code) st.site.clear();
    // num shares `error` with read_channel, so a fault in the station's own elements keeps its
    // channels from being read.
    for (const xmlNode* c = n->children; c && num.ok(); c = c->next) {
        if (!named(c, "Channel")) continue;
        SxmlChannel ch;
        if (!read_channel(c, st.code, ch, error)) return false;
        st.channels.push_back(ch);
    }
    return num.ok();
}

// Takes copies, so that the times can be made equal and the comparison left to the type's own
// operator.
bool same_but_times(SxmlChannel a, SxmlChannel b) {
    a.first = b.first;
    a.last = b.last;
    return a == b;
}

// Every field, for an order that does not depend on the order of merging.
auto channel_facts(const SxmlChannel& c) {
    // The start time comes first, so of two channels the one whose data begin earlier is the
    // smaller; the other fields only settle ties. A field added to SxmlChannel belongs here too,
    // or two channels differing only in it would compare as equal.
    return std::tie(c.first, c.location, c.code, c.latitude, c.longitude, c.elevation, c.depth, c.azimuth,
                    c.dip, c.sample_rate, c.last, c.sensor_make, c.sensor_model, c.sensor_serial, c.recorder,
                    c.volts_per_unit, c.volts_per_count, c.acceleration, c.sensitivity_frequency);
}

SxmlTime data_start(const SxmlStation& s) {
    // A station without channels gives the largest time and so never counts as the earlier one.
    SxmlTime t = std::numeric_limits<SxmlTime>::max();
    for (const SxmlChannel& c : s.channels) t = std::min(t, c.first);
    return t;
}

// The site and position of the station whose data begin first win; each
// unknown one is taken from the other.  So the merged document does not
// depend on the order of its inputs.
void take_station_facts(SxmlStation& into, const SxmlStation& other) {
    // Compares the channels as they are now, which is why stationxml_merge calls this before it
    // adds the other station's channels.
    const bool other_first = data_start(other) < data_start(into);
    const auto take = [&](auto& mine, const auto& theirs, bool empty) {
        // `theirs` is an optional and counts as true when it holds a value, so an unknown value
        // never replaces a known one.
        if (empty || (other_first && theirs)) mine = theirs;
    };
    if (into.site.empty() || (other_first && !other.site.empty())) into.site = other.site;
    take(into.latitude, other.latitude, !into.latitude);
    take(into.longitude, other.longitude, !into.longitude);
    take(into.elevation, other.elevation, !into.elevation);
}

// Both ends belong to the span: an epoch ending at 10 overlaps one starting at 10.
bool overlap(const SxmlChannel& a, const SxmlChannel& b) { return a.first <= b.last && b.first <= a.last; }

// Adds a channel: one equal in everything but its data times widens the
// one there; one of the same location and channel code whose data overlap
// becomes one epoch with it (described by the one whose data begin first),
// so that each name has one channel per epoch.  Repeated while the widened
// epoch meets another.
void add_channel(std::vector<SxmlChannel>& channels, SxmlChannel ch) {
    // Take differently described epochs 0-10 and 20-30 of one name: adding 8-22 first joins 0-10
    // to make 0-22, which now meets 20-30 and ends as 0-30. Each round removes one channel from
    // the list, so the loop ends.
    for (;;) {
        auto like = std::find_if(channels.begin(), channels.end(), [&](const SxmlChannel& c) {
            return same_but_times(c, ch) ||
                   (c.location == ch.location && c.code == ch.code && overlap(c, ch));
        });
        if (like == channels.end()) break;
        // A copy, since the channel `like` points to is erased before `kept` is used.
        SxmlChannel kept = channel_facts(*like) < channel_facts(ch) ? *like : ch;
        kept.first = std::min(like->first, ch.first);
        kept.last = std::max(like->last, ch.last);
        channels.erase(like);
        ch = kept;
    }
    channels.push_back(ch);
}

}  // namespace

// Returns empty text on failure, with the reason in `error`. It works on copies, so the caller's
// stations keep their order.
std::string stationxml_text(const std::vector<SxmlStation>& stations, std::string& error) {
    std::vector<SxmlStation> sorted;
    for (const SxmlStation& st : stations)
        if (!st.channels.empty()) sorted.push_back(st);
    if (sorted.empty()) {
        error = "no channel to describe";
        return {};
    }
    // Brings the stations of one network together, which the grouping below relies on, and makes
    // the output independent of the input order for distinct stations.
    std::sort(sorted.begin(), sorted.end(),
              [](const SxmlStation& a, const SxmlStation& b) { return station_key(a) < station_key(b); });
    SxmlTime created = sorted.front().channels.front().last;
    for (SxmlStation& st : sorted) {
        std::sort(st.channels.begin(), st.channels.end(),
                  [](const SxmlChannel& a, const SxmlChannel& b) { return channel_key(a) < channel_key(b); });
        for (const SxmlChannel& ch : st.channels) created = std::max(created, ch.last);
    }
    Writer w;
    w.start_document();
    w.start("FDSNStationXML");
    w.attribute("xmlns", NAMESPACE);
    w.attribute("schemaVersion", SCHEMA_VERSION);
    w.element("Source", SOURCE);
    // The time of the last sample described: the same recordings give the
    // same document, whenever they are converted.
    w.element("Created", date_time(created));
    for (size_t i = 0; i < sorted.size();) {
        // Stays bound to the first station of the group while the inner loop moves `i` on; this
        // holds because `sorted` is no longer changed.
        const std::string& network = sorted[i].network;
        w.start("Network");
        w.attribute("code", network);
        for (; i < sorted.size() && sorted[i].network == network; ++i) write_station(w, sorted[i]);
        w.end();
    }
    w.end();
    w.end_document();
    // Asked before ok(), which is false in this case too and would blame libxml2 for a bad value.
    if (w.non_finite()) {
        error = "a value to describe is not a finite number";
        return {};
    }
    if (!w.ok()) {
        error = "libxml2 could not build the StationXML document";
        return {};
    }
    return w.text();
}

// Readers of `path` see either the old document or the whole new one: the text goes to a temporary
// file that is renamed only after it has been written, synced and closed.
bool stationxml_write(const std::string& path, const std::vector<SxmlStation>& stations, std::string& error) {
    const std::string text = stationxml_text(stations, error);
    if (text.empty()) return false;
    // The file is made in the same directory because rename cannot move between file systems.
    // mkstemp replaces the six X in place, so `temp` then holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        // A signal may interrupt the call before anything is written, which is no error; a short
        // write is continued from `done`.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    const int write_errno = done < text.size() ? (errno ? errno : ENOSPC) : 0;
    // mkstemp creates the file for its owner alone, so the mode is widened to let others read it.
    // fsync comes before the rename, so that the new name does not reach the disk ahead of its
    // contents.
    const bool ok = write_errno == 0 && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // Saved at once, because the close below may change errno.
    const int err_no = write_errno ? write_errno : errno;
    // close comes first so that the descriptor is released on each path; the rename is tried only
    // if all before it went well.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        // When `ok` is true, the close or the rename has just failed and errno is its own;
        // otherwise the saved number tells the cause.
        error = "cannot write '" + path + "': " + std::strerror(ok ? errno : err_no);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Appends to `stations`; those read before a fault stay there, so the list is of use only when the
// result is true. `error` must be empty on entry, as Numbers requires.
bool stationxml_read(const std::string& path, std::vector<SxmlStation>& stations, std::string& error) {
    // The options keep libxml2 from fetching over the network and from printing messages of its
    // own. A file that cannot be read or parsed gives no document and is reported below.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !named(root, "FDSNStationXML")) {
        error = "'" + path + "' is not a StationXML document";
        return false;
    }
    for (const xmlNode* net = root->children; net; net = net->next) {
        if (!named(net, "Network")) continue;
        const std::string code = attr(net, "code");
        if (!xmlHasProp(net, BAD_CAST "code")) {
            error = "'" + path + "': a network without a code";
            return false;
        }
        for (const xmlNode* s = net->children; s; s = s->next) {
            if (!named(s, "Station")) continue;
            SxmlStation st;
            if (!read_station(s, code, st, error)) {
                error = "'" + path + "': " + error;
                return false;
            }
            stations.push_back(st);
        }
    }
    return true;
}

// Stations are matched by network and station code. Channels go in one by one through add_channel,
// so the result holds no two overlapping epochs of one name among those added.
void stationxml_merge(std::vector<SxmlStation>& into, const std::vector<SxmlStation>& more) {
    for (const SxmlStation& st : more) {
        auto same = std::find_if(into.begin(), into.end(),
                                 [&](const SxmlStation& s) { return station_key(s) == station_key(st); });
        if (same == into.end()) {
            into.push_back(st);
            same = into.end() - 1;
            // The copy is emptied so that its channels pass through add_channel as well;
            // duplicates within one new station are joined too.
            same->channels.clear();
        } else {
            take_station_facts(*same, st);
        }
        for (const SxmlChannel& ch : st.channels) add_channel(same->channels, ch);
    }
}

}  // namespace pk
