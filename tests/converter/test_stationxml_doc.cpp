// StationXML documents: every case of metadata validated against the FDSN
// schema, what each case writes (and leaves out), the same bytes for the
// same stations, values escaped, and merging documents of several runs.
#include "stationxml_doc.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "pk_run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// SxmlTime counts microseconds from 1970-01-01T00:00:00Z, so whole seconds are scaled by this
// before they are added to DAY.
constexpr pk::SxmlTime SECOND = 1000000;
// 2026-12-18T00:00:00Z
constexpr pk::SxmlTime DAY = 1797552000 * SECOND;

// Depth, azimuth, dip, the sensor and both volt factors stay unset here. A channel used straight
// from this helper therefore stands for one whose sensor and response are unknown.
pk::SxmlChannel channel(const std::string& code, pk::SxmlTime first, pk::SxmlTime last) {
    pk::SxmlChannel c;
    c.code = code;
    c.first = first;
    c.last = last;
    c.sample_rate = 100.0;
    c.recorder = "9F12";
    return c;
}

// A station with everything the station file can give.
pk::SxmlStation full_station() {
    // Most tests copy this station and spoil or change one field, so the values here are also the
    // expected texts: changing one means changing the needles in metadata_cases() and the `from`
    // texts of the reading test.
    pk::SxmlStation s;
    s.network = "ZA";
    s.code = "STA01";
    s.site = "north vault";
    s.latitude = 12.5;
    s.longitude = -34.25;
    s.elevation = 450.0;
    // The data run from 01:00:00 to 02:00:00.99. The fraction of a second shows that microseconds
    // reach endDate and Created unrounded.
    pk::SxmlChannel z = channel("HHZ", DAY + 3600 * SECOND, DAY + 7200 * SECOND + 990000);
    z.depth = 1.5;
    z.azimuth = 0.0;
    z.dip = -90.0;
    z.sensor_make = "Kinemetrics";
    z.sensor_model = "Episensor";
    z.sensor_serial = "1234";
    // The sensitivity written is this divided by volts_per_count, in counts per unit: 2.5 / 2.5e-6
    // = 1000000.
    z.volts_per_unit = 2.5;      // V per m/s²
    z.volts_per_count = 2.5e-6;  // V per count
    z.acceleration = true;
    s.channels.push_back(z);
    return s;
}

class Schema {
public:
    Schema() {
        // Without the schema file schema_ stays null and present() is false, which lets tests skip
        // or leave out the validation instead of failing.
        if (!fs::exists(STATIONXML_SCHEMA)) return;
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(STATIONXML_SCHEMA);
        schema_ = xmlSchemaParse(parser);
        // The parser context is needed only while parsing; the schema outlives it and is freed in
        // the destructor.
        xmlSchemaFreeParserCtxt(parser);
    }
    ~Schema() {
        if (schema_) xmlSchemaFree(schema_);
    }
    bool present() const { return schema_ != nullptr; }
    // True when the text is a document the schema takes.
    bool valid(const std::string& text) const {
        // Call this only after present() has returned true. Text that is not well-formed gives a
        // null document and so counts as invalid, and XML_PARSE_NONET keeps the parser off the
        // network.
        xmlDocPtr doc =
            xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, XML_PARSE_NONET);
        if (!doc) return false;
        xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema_);
        // libxml2 returns 0 for a valid document, a positive code for an invalid one and -1 for an
        // internal error, so only 0 may pass.
        const int rc = xmlSchemaValidateDoc(ctx, doc);
        xmlSchemaFreeValidCtxt(ctx);
        xmlFreeDoc(doc);
        return rc == 0;
    }

private:
    xmlSchemaPtr schema_ = nullptr;
};

// The schema is parsed on the first call and shared by the tests after that, since it is the same
// for every document.
const Schema& schema() {
    static const Schema s;
    return s;
}

// A failed EXPECT does not stop the caller: it records the writer's error and the test goes on
// with an empty text. ASSERT could not be used, as the function returns a value.
std::string text(const std::vector<pk::SxmlStation>& stations) {
    std::string error;
    const std::string t = pk::stationxml_text(stations, error);
    EXPECT_FALSE(t.empty()) << error;
    return t;
}

size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping hits would count too.
    // The needles used here cannot overlap themselves.
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// The name is more than a label: XmllintTakesTheWrittenFile picks its stations by the names "two
// units" and "missing position", so renaming those cases empties its list.
struct MetadataCase {
    const char* name;
    std::vector<pk::SxmlStation> stations;
    std::vector<std::string> present;  // texts the document holds
    std::vector<std::string> absent;   // texts it must not hold
};

// The list is shared by the schema test, the xmllint test and the read-back test. A new case must
// therefore be valid under the schema and also survive being written, read and written again.
// Stations are copied into the list, so a variant has to be fully edited before its push_back.
std::vector<MetadataCase> metadata_cases() {
    std::vector<MetadataCase> cases;
    // Created equals the end of the latest data, not the time of writing; a clock here would break
    // the comparisons of bytes. Whole numbers lose their decimals (450.0 becomes 450), and no
    // Comment appears because nothing is unknown.
    cases.push_back({"full",
                     {full_station()},
                     {"<Network code=\"ZA\">",
                      "<Station code=\"STA01\" startDate=\"2026-12-18T01:00:00.000000Z\"",
                      "endDate=\"2026-12-18T02:00:00.990000Z\"",
                      "<Name>north vault</Name>",
                      "<Latitude>12.5</Latitude>",
                      "<Longitude>-34.25</Longitude>",
                      "<Elevation>450</Elevation>",
                      "<Depth>1.5</Depth>",
                      "<Azimuth>0</Azimuth>",
                      "<Dip>-90</Dip>",
                      "<SampleRate>100</SampleRate>",
                      "<Manufacturer>Kinemetrics</Manufacturer>",
                      "<Model>Episensor</Model>",
                      "<SerialNumber>1234</SerialNumber>",
                      "<SerialNumber>9F12</SerialNumber>",
                      "<Value>1000000</Value>",
                      "<Name>m/s**2</Name>",
                      "<Name>count</Name>",
                      "<Created>2026-12-18T02:00:00.990000Z</Created>",
                      "locationCode=\"\""},
                     {"<Comment>"}});
    auto nowhere = full_station();
    nowhere.latitude.reset();
    nowhere.longitude.reset();
    nowhere.elevation.reset();
    // Depth belongs to the channel, so two different lists are expected: the station's ends with
    // Elevation, the channel's goes on to Depth. The closing Value tag in each needle tells the
    // two apart.
    nowhere.channels[0].depth.reset();
    cases.push_back({"missing position",
                     {nowhere},
                     {"<Latitude>0</Latitude>", "Unknown, written as 0: Latitude Longitude Elevation</Value>",
                      "Unknown, written as 0: Latitude Longitude Elevation Depth</Value>"},
                     {}});
    // An equator and Greenwich position is a position, not an unknown one.
    auto equator = full_station();
    // The position fields are optionals, so a stored 0.0 differs from an unset one although both
    // are written as 0. Only the absence of a Comment shows the difference in the document.
    equator.latitude = 0.0;
    equator.longitude = 0.0;
    cases.push_back({"equator", {equator}, {"<Latitude>0</Latitude>"}, {"<Comment>"}});
    auto unknown_sensor = full_station();
    // This is a reference into unknown_sensor, so the lines below edit the station itself. The
    // recorder serial is kept, which is why a DataLogger is still expected.
    auto& us = unknown_sensor.channels[0];
    us.sensor_make.clear();
    us.sensor_model.clear();
    us.sensor_serial.clear();
    us.volts_per_unit.reset();
    cases.push_back({"unknown sensor", {unknown_sensor}, {"<DataLogger>"}, {"<Sensor>", "<Response>"}});
    auto no_bit_weight = full_station();
    // With one factor missing there is no quotient, so the Response is left out while the sensor
    // is still described.
    no_bit_weight.channels[0].volts_per_count.reset();
    cases.push_back({"no bit weight", {no_bit_weight}, {"<Sensor>"}, {"<Response>"}});
    auto velocity = full_station();
    velocity.channels[0].acceleration = false;
    // 28.8 / 2.5e-6 = 11520000 counts per m/s. The absent "m/s**2" proves that the unit follows
    // the acceleration flag.
    velocity.channels[0].volts_per_unit = 28.8;
    cases.push_back(
        {"velocity sensor", {velocity}, {"<Name>m/s</Name>", "<Value>11520000</Value>"}, {"m/s**2"}});
    auto no_network = full_station();
    no_network.network = "XX";
    // An empty site name falls back to the station code, so the site's Name becomes STA01.
    no_network.site.clear();
    cases.push_back({"no network code", {no_network}, {"<Network code=\"XX\">", "<Name>STA01</Name>"}, {}});
    auto two_streams = full_station();
    // This stream covers 00:00:00 to 23:59:59 and starts an hour before HHZ, so the expected
    // midnight startDate can come only from it.
    auto slow = channel("LHZ", DAY, DAY + 86399 * SECOND);
    slow.sample_rate = 1.0;
    slow.location = "01";
    two_streams.channels.push_back(slow);
    cases.push_back({"two streams",
                     {two_streams},
                     {"<Channel code=\"HHZ\"", "<Channel code=\"LHZ\"", "locationCode=\"01\"",
                      "<SampleRate>1</SampleRate>", "startDate=\"2026-12-18T00:00:00.000000Z\""},
                     {}});
    // The second unit differs in network as well as code, so two Network elements are needed. It
    // is passed first although ZB sorts after ZA.
    auto second_unit = full_station();
    second_unit.code = "STA02";
    second_unit.network = "ZB";
    second_unit.channels[0].recorder = "3A07";
    cases.push_back({"two units",
                     {second_unit, full_station()},
                     {"<Network code=\"ZA\">", "<Network code=\"ZB\">", "<SerialNumber>3A07</SerialNumber>"},
                     {}});
    auto awkward = full_station();
    // XML 1.0 does not allow the control byte 0x01, which becomes a space: with its two neighbours
    // that makes the three spaces expected. The lone byte 0xE9 is not valid UTF-8 and becomes
    // U+FFFD, the bytes EF BF BD.
    awkward.site = "hut <\"A&B\"> \x01 caf\xe9";
    // XML forbids this sequence in character data unless its last character is escaped, so
    // escaping only < and & would not be enough.
    awkward.channels[0].sensor_model = "]]>";
    cases.push_back(
        {"escaped values",
         {awkward},
         {"<Name>hut &lt;&quot;A&amp;B&quot;&gt;   caf\xef\xbf\xbd</Name>", "<Model>]]&gt;</Model>"},
         {}});
    // An azimuth names a direction, written from 0 up to 360 excluded; a dip
    // or latitude beyond its range is not known.
    auto out_of_range = full_station();
    // 400 - 360 = 40, so the azimuth is wrapped and kept. The dip of 95 and the latitude of 91
    // cannot be wrapped to a meaning: Dip is dropped, and Latitude is written as 0 with a Comment.
    out_of_range.channels[0].azimuth = 400.0;
    out_of_range.channels[0].dip = 95.0;
    out_of_range.latitude = 91.0;
    cases.push_back({"values outside their ranges",
                     {out_of_range},
                     {"Unknown, written as 0: Latitude</Value>", "<Azimuth>40</Azimuth>"},
                     {"<Dip>"}});
    auto negative_azimuth = full_station();
    // Wrapping works upwards too: -90 + 360 = 270. A plain remainder would keep the sign and leave
    // the value below 0.
    negative_azimuth.channels[0].azimuth = -90.0;
    cases.push_back({"azimuth below 0", {negative_azimuth}, {"<Azimuth>270</Azimuth>"}, {}});
    // The schema excludes the upper end of these two ranges: an azimuth of
    // 360 is north, a latitude of 90 is unknown as one beyond it.
    auto range_ends = full_station();
    range_ends.channels[0].azimuth = 360.0;
    range_ends.latitude = 90.0;
    cases.push_back({"values at the excluded end of their ranges",
                     {range_ends},
                     {"Unknown, written as 0: Latitude</Value>", "<Azimuth>0</Azimuth>"},
                     {"<Latitude>90"}});
    // A sensitivity that is not finite (a sensor value "inf" in the event
    // header, or a quotient beyond a double) is not known.
    for (const auto& [vpu, vpc] : {std::pair{HUGE_VAL, 2.5e-6}, std::pair{1e300, 1e-300}}) {
        // The first pair has an infinite factor. In the second both factors are finite but 1e300 /
        // 1e-300 = 1e600 overflows a double, so checking the inputs alone would miss it.
        auto infinite = full_station();
        infinite.channels[0].volts_per_unit = vpu;
        infinite.channels[0].volts_per_count = vpc;
        cases.push_back({"sensitivity not finite", {infinite}, {"<Sensor>"}, {"<Response>", "inf"}});
    }
    return cases;
}

TEST(StationXml, EachMetadataCaseValidatesAndSaysWhatIsKnown) {
    if (!schema().present()) GTEST_SKIP() << "no StationXML schema at " << STATIONXML_SCHEMA;
    for (const MetadataCase& c : metadata_cases()) {
        SCOPED_TRACE(c.name);
        const std::string doc = text(c.stations);
        EXPECT_TRUE(schema().valid(doc)) << doc;
        // EXPECT rather than ASSERT, so that one run lists every text a case lacks or wrongly
        // holds.
        for (const auto& p : c.present) EXPECT_NE(doc.find(p), std::string::npos) << p << "\n" << doc;
        for (const auto& a : c.absent) EXPECT_EQ(doc.find(a), std::string::npos) << a << "\n" << doc;
        EXPECT_NE(
            doc.find("<FDSNStationXML xmlns=\"http://www.fdsn.org/xml/station/1\" schemaVersion=\"1.2\">"),
            std::string::npos);
    }
}

TEST(StationXml, XmllintTakesTheWrittenFile) {
    // Only the file is looked for, as xmllint loads the schema itself. A missing xmllint fails the
    // test rather than skipping it.
    if (!fs::exists(STATIONXML_SCHEMA)) GTEST_SKIP() << "no StationXML schema at " << STATIONXML_SCHEMA;
    pkrun::TempDir dir;
    std::vector<pk::SxmlStation> all;
    for (const MetadataCase& c : metadata_cases())
        if (std::string(c.name) == "two units" || std::string(c.name) == "missing position")
            all.insert(all.end(), c.stations.begin(), c.stations.end());
    // The first station comes from "missing position", which precedes "two units" in the list.
    // Both cases hold a STA01 in network ZA, so one is renamed to keep the stations distinct.
    all[0].code = "STA03";
    std::string error;
    ASSERT_TRUE(pk::stationxml_write((dir.path() / "st.xml").string(), all, error)) << error;
    // The command names st.xml without a folder, so it depends on the working directory given as
    // the last argument. xmllint prints its verdict to stderr, hence 2>&1, and the quotes keep a
    // schema path with spaces in one piece.
    const pkrun::Result r = pkrun::run(
        "/bin/sh", {"-c", std::string("xmllint --noout --schema '") + STATIONXML_SCHEMA + "' st.xml 2>&1"},
        dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("st.xml validates"), std::string::npos) << r.out;
}

TEST(StationXml, SameStationsGiveTheSameBytesInAnyOrder) {
    auto a = full_station();
    auto b = full_station();
    b.code = "STA00";
    b.channels.push_back(channel("HHN", DAY, DAY + 10 * SECOND));
    auto b_reversed = b;
    // Both orders are turned round, channels here and stations in the call below, so the writer
    // must sort at both levels.
    std::swap(b_reversed.channels[0], b_reversed.channels[1]);
    const std::string one = text({a, b});
    EXPECT_EQ(text({b_reversed, a}), one);
    EXPECT_LT(one.find("code=\"STA00\""), one.find("code=\"STA01\""));
    EXPECT_LT(one.find("code=\"HHN\""), one.find("code=\"HHZ\""));
    std::string error;
    // No stations is an error, not an empty document: the text is empty and the reason is set.
    EXPECT_EQ(pk::stationxml_text({}, error), "");
    EXPECT_NE(error, "");
}

TEST(StationXml, ReadingBackGivesTheSameDocument) {
    pkrun::TempDir dir;
    for (const MetadataCase& c : metadata_cases()) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / "doc.xml";
        std::string error;
        ASSERT_TRUE(pk::stationxml_write(path.string(), c.stations, error)) << error;
        // A fresh list for each case, so that nothing read from an earlier document can enter the
        // comparison.
        std::vector<pk::SxmlStation> back;
        ASSERT_TRUE(pk::stationxml_read(path.string(), back, error)) << error;
        // Documents are compared, not stations, because writing changes some values (azimuth 400
        // becomes 40). For unknown positions the reader must turn the 0 with its Comment back into
        // an unset value, or the second text would lack the Comment.
        EXPECT_EQ(text(back), pkrun::read_file(path));
    }
}

TEST(StationXml, MergeJoinsRunsOfACampaign) {
    // Run 1: STA01 HHZ in the morning; run 2: STA01 HHZ later and a new
    // channel; run 3: another station, and an earlier HHZ with another sensor.
    auto run1 = full_station();
    auto run2 = full_station();
    // The same sensor records again from 20:00 to 21:00, 18 hours after run 1 ends. The two
    // stretches are expected to become one channel from 01:00 to 21:00, the gap not being
    // recorded.
    run2.channels[0].first = DAY + 20 * 3600 * SECOND;
    run2.channels[0].last = DAY + 21 * 3600 * SECOND;
    run2.channels.push_back(channel("HHN", DAY + 20 * 3600 * SECOND, DAY + 21 * 3600 * SECOND));
    auto run3 = full_station();
    run3.code = "STA02";
    auto swapped = full_station();
    swapped.channels[0].sensor_serial = "999";
    // This puts the other sensor at 2026-12-17 from 00:00 to 23:00, wholly before run 1. As the
    // epochs do not overlap, it keeps a channel of its own and moves the station's start back to
    // that midnight.
    swapped.channels[0].first = DAY - 86400 * SECOND;
    swapped.channels[0].last = DAY - 3600 * SECOND;

    // Starting from an empty list, the first merge simply brings in run 1; later ones add to what
    // is there.
    std::vector<pk::SxmlStation> merged;
    for (const auto& run : {std::vector{run1}, std::vector{run2}, std::vector{run3, swapped}})
        pk::stationxml_merge(merged, run);
    const std::string doc = text(merged);
    // Only the validation depends on the schema; the checks of the merge below run without it.
    if (schema().present()) {
        EXPECT_TRUE(schema().valid(doc)) << doc;
    }
    EXPECT_EQ(count(doc, "<Station "), 2u);
    EXPECT_EQ(count(doc, "<Channel code=\"HHZ\""), 3u);  // two sensors: two epochs (STA01), one (STA02)
    EXPECT_NE(doc.find("<Channel code=\"HHZ\" startDate=\"2026-12-18T01:00:00.000000Z\" "
                       "endDate=\"2026-12-18T21:00:00.000000Z\""),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("<Station code=\"STA01\" startDate=\"2026-12-17T00:00:00.000000Z\" "
                       "endDate=\"2026-12-18T21:00:00.000000Z\""),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("<Created>2026-12-18T21:00:00.000000Z</Created>"), std::string::npos);
    // Merging a run twice changes nothing.
    auto again = merged;
    // Run 2's times already lie within the joined channels and its descriptions match, so neither
    // a channel nor a time may change.
    pk::stationxml_merge(again, std::vector{run2});
    EXPECT_EQ(text(again), doc);
    // A position known in one run fills in another's unknown one.
    auto nowhere = full_station();
    // The incomplete station goes in first, so the merge has to fill a field of an existing entry
    // rather than keep it as it stands.
    nowhere.latitude.reset();
    std::vector<pk::SxmlStation> filled{nowhere};
    pk::stationxml_merge(filled, std::vector{run1});
    EXPECT_EQ(filled[0].latitude, 12.5);
}

// Two jobs that describe one name over overlapping data (another sensor
// serial, another event-header position): one channel for the epoch,
// described by the job whose data begin first, in either order of merging.
TEST(StationXml, MergeListsEachNameOncePerEpochInAnyOrder) {
    auto early = full_station();
    auto late = full_station();
    late.latitude = 13.0;
    late.channels[0].sensor_serial = "999";
    // The early data cover seconds 3600 to 7200.99 of the day and the late ones 5000 to 9000, so
    // they overlap although the serials differ. The result is one channel from 3600 to 9000. In
    // the campaign test the epochs were apart, and a different serial gave a second channel.
    late.channels[0].first = DAY + 5000 * SECOND;  // within the early one's data
    late.channels[0].last = DAY + 9000 * SECOND;
    std::string docs[2];
    int k = 0;
    for (const auto& order : {std::vector{early, late}, std::vector{late, early}}) {
        std::vector<pk::SxmlStation> merged;
        // Stations are merged one at a time, so the second order really meets the late description
        // first and has to replace it with the early one.
        for (const auto& st : order) pk::stationxml_merge(merged, std::vector{st});
        ASSERT_EQ(merged.size(), 1u);
        // The sizes are asserted because the lines below index the first station and channel.
        ASSERT_EQ(merged[0].channels.size(), 1u);
        EXPECT_EQ(merged[0].channels[0].sensor_serial, "1234");
        EXPECT_EQ(merged[0].channels[0].first, early.channels[0].first);
        EXPECT_EQ(merged[0].channels[0].last, late.channels[0].last);
        EXPECT_EQ(merged[0].latitude, 12.5);
        docs[k++] = text(merged);
    }
    EXPECT_EQ(docs[0], docs[1]);
}

TEST(StationXml, WriteReplacesTheFileAndNotALinksTarget) {
    pkrun::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the link is used.
    std::ofstream(dir.path() / "target") << "keep";
    fs::create_symlink(dir.path() / "target", dir.path() / "st.xml");
    std::string error;
    ASSERT_TRUE(pk::stationxml_write((dir.path() / "st.xml").string(), {full_station()}, error)) << error;
    EXPECT_EQ(pkrun::read_file(dir.path() / "target"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "st.xml"));
    EXPECT_EQ(pkrun::read_file(dir.path() / "st.xml"), text({full_station()}));
    // Two entries, the target and st.xml: a temporary file left by the writer would make a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    // The writer does not create a missing folder; it returns false.
    EXPECT_FALSE(pk::stationxml_write((dir.path() / "missing" / "st.xml").string(), {full_station()}, error));
    std::vector<pk::SxmlStation> none;
    // The target holds the plain word "keep", which is not XML, so reading it must fail.
    EXPECT_FALSE(pk::stationxml_read((dir.path() / "target").string(), none, error));
}

// A value that is not a finite number makes no document: the writer says
// so rather than write what no reader takes.
TEST(StationXml, NonFiniteValueMakesNoDocument) {
    // These four are refused outright, unlike a sensitivity that is not finite, which merely
    // leaves out the Response. The third sets the channel's own elevation, apart from the
    // station's.
    std::vector<std::function<void(pk::SxmlStation&)>> spoil = {
        [](pk::SxmlStation& s) { s.channels[0].depth = HUGE_VAL; },
        [](pk::SxmlStation& s) { s.elevation = std::nan(""); },
        [](pk::SxmlStation& s) { s.channels[0].elevation = -HUGE_VAL; },
        [](pk::SxmlStation& s) { s.channels[0].sample_rate = HUGE_VAL; },
    };
    for (size_t k = 0; k < spoil.size(); ++k) {
        // Each change is made to a fresh station, so one spoiled value alone must be enough to
        // stop the document.
        auto st = full_station();
        spoil[k](st);
        std::string error;
        EXPECT_EQ(pk::stationxml_text({st}, error), "") << k;
        EXPECT_NE(error.find("not a finite number"), std::string::npos) << k << ": " << error;
    }
}

// What a document read for merging holds is checked as the schema would
// check it, and finite: each spoiled document is refused, naming the file,
// the station or channel and the element.  `schema_takes` says whether the
// schema itself takes the spoiled document (INF and NaN are xs:doubles).
TEST(StationXml, ReadingRefusesWhatIsNotAValidDocument) {
    // `from` is a text of the good document and `to` replaces it; `fault` is a part of the
    // expected error, not the whole message.
    struct Case {
        std::string from;
        std::string to;
        std::string fault;  // empty: read as it is
        bool schema_takes;
    };
    const std::string depth = "<Depth>1.5</Depth>";
    // The accepted forms have spaces around the number, an exponent or no digit before the point.
    // The reader is stricter than C's strtod, which would take "inf" and "0x1p3", and stricter
    // than the schema for 4.5e999, which is a well-formed number but overflows a double.
    const std::vector<Case> cases = {
        {depth, "<Depth>inf</Depth>", "channel HHZ of station STA01: Depth 'inf' is not a finite number",
         false},
        {depth, "<Depth>INF</Depth>", "Depth 'INF' is not a finite number", true},
        {depth, "<Depth>-INF</Depth>", "Depth '-INF' is not a finite number", true},
        {depth, "<Depth>NaN</Depth>", "Depth 'NaN' is not a finite number", true},
        {depth, "<Depth>1.5m</Depth>", "Depth '1.5m' is not a finite number", false},
        {depth, "<Depth>0x1p3</Depth>", "Depth '0x1p3' is not a finite number", false},
        {depth, "<Depth></Depth>", "Depth '' is not a finite number", false},
        {depth, "", "channel HHZ of station STA01: no Depth", false},
        {depth, "<Depth> 1.5e0\n</Depth>", "", true},
        {depth, "<Depth>-.5</Depth>", "", true},
        {"<Latitude>12.5</Latitude>", "<Latitude>90</Latitude>",
         "station STA01: Latitude 90 is out of its range", false},
        {"<Latitude>12.5</Latitude>", "<Latitude>nan</Latitude>", "station STA01: Latitude 'nan'", false},
        {"<Longitude>-34.25</Longitude>", "<Longitude>-180.5</Longitude>",
         "Longitude -180.5 is out of its range", false},
        {"<Elevation>450</Elevation>", "<Elevation>4.5e999</Elevation>",
         "Elevation '4.5e999' is not a finite", true},
        {"<Azimuth>0</Azimuth>", "<Azimuth>360</Azimuth>", "Azimuth 360 is out of its range", false},
        {"<Dip>-90</Dip>", "<Dip>-90.5</Dip>", "Dip -90.5 is out of its range", false},
        {"<SampleRate>100</SampleRate>", "<SampleRate>fast</SampleRate>", "SampleRate 'fast'", false},
        {"<Value>1000000</Value>", "<Value>inf</Value>", "Value 'inf' is not a finite number", false},
        {"endDate=\"2026-12-18T02:00:00.990000Z\" locationCode",
         "endDate=\"2026-12-18T02:00:00.990000Zulu\" locationCode", "no start or end date", false},
        {"<Name>north vault</Name>", "", "station STA01: no site name", false},
    };
    const std::string good = text({full_station()});
    pkrun::TempDir dir;
    for (const Case& c : cases) {
        std::string doc = good;
        // The last occurrence is changed, so where station and channel both hold a text, such as
        // the latitude, it is the channel's that is spoiled. The expected "station STA01: ..."
        // still matches, as a channel's error also names its station.
        const size_t at = doc.rfind(c.from);
        // If the writer's format changes, this stops the test instead of letting a case run on an
        // edit that cannot be made.
        ASSERT_NE(at, std::string::npos) << c.from;
        doc.replace(at, c.from.size(), c.to);
        dir.write("in.xml", doc);
        std::vector<pk::SxmlStation> read;
        std::string error;
        const bool ok = pk::stationxml_read((dir.path() / "in.xml").string(), read, error);
        if (schema().present()) {
            // The schema's verdict is checked apart from the reader's, so the table shows where
            // the two differ on purpose.
            EXPECT_EQ(schema().valid(doc), c.schema_takes) << c.to;
        }
        if (c.fault.empty()) {
            EXPECT_TRUE(ok) << c.to << ": " << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.to;
        EXPECT_TRUE(error.starts_with("'" + (dir.path() / "in.xml").string() + "': ")) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.to << ": " << error;
    }
    // A date with an offset from UTC is the UTC time it names.
    std::string offset = good;
    // locationCode is part of the text so that the channel's dates are matched, not the station's,
    // which have the same values.
    const std::string start =
        "startDate=\"2026-12-18T01:00:00.000000Z\" endDate=\"2026-12-18T02:00:00.990000Z\" "
        "locationCode";
    ASSERT_NE(offset.find(start), std::string::npos);
    // 02:30 at +01:30 is 01:00 UTC, and 23:00:00.99 on the 17th at -03:00 is 02:00:00.99 on the
    // 18th. The second also crosses midnight and has a two-digit fraction, which must be read as
    // 990000 microseconds and not as 99.
    offset.replace(offset.find(start), start.size(),
                   "startDate=\"2026-12-18T02:30:00.000000+01:30\" endDate=\"2026-12-17T23:00:00.99-03:00\" "
                   "locationCode");
    dir.write("in.xml", offset);
    std::vector<pk::SxmlStation> read;
    std::string error;
    ASSERT_TRUE(pk::stationxml_read((dir.path() / "in.xml").string(), read, error)) << error;
    // at() throws if the reader returned no station or channel, where [] would be undefined
    // behaviour.
    EXPECT_EQ(read.at(0).channels.at(0).first, full_station().channels[0].first);
    EXPECT_EQ(read.at(0).channels.at(0).last, full_station().channels[0].last);
}

}  // namespace
