// One SEED name per source (recording unit, data stream, channel number) in
// every archive output, checked on pk_sac runs with --mseed, --stationxml
// and --sac-metadata over generated recordings: every SAC file's samples
// are found in the archive under the name its header carries, no two
// sources share a name, the StationXML names each once and validates; names
// given twice by the user are refused (status 24) while the SAC files are
// written; station-file codes and output folders are checked before
// anything is written; runs of a campaign in any order merge into the same
// StationXML.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mseed_read.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "pk_run.h"
#include "sac_reader.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace pk;

namespace {

constexpr uint16_t UNIT = 0x5A01;

// One event of one stream of UNIT: a header (rate, station name, channel
// codes of the first bank; blank where empty), then 3 x 1,000 samples of
// each channel as 32-bit data, all different per stream and channel.
struct Stream {
    int number = 0;  // from 0
    int event = 1;
    int channels = 3;
    std::string rate = "100 ";
    std::string station = "    ";         // four characters, blank: none
    std::vector<std::string> codes = {};  // three letters per channel; missing: blank
    int day = 10;
};

std::vector<pb::Packet> stream_event(const Stream& s, int& seq) {
    std::vector<pb::Packet> out;
    pb::Header h;
    h.unit = UNIT;
    h.event = s.event;
    h.stream = s.number;
    h.seq = seq++;
    h.time = {s.day, 0, 0, 0, 0};
    char first[32];
    std::snprintf(first, sizeof first, "2005%03d0000000000", s.day);
    pb::Packet eh = pb::make_packet("EH", h).text(eh::RATE, s.rate).text(eh::FIRST_TIME, first);
    eh.text(eh::STATION, s.station.substr(0, 4));
    for (size_t c = 0; c < s.codes.size(); ++c) eh.text(eh::CH_SEED + 4 * c, s.codes[c], 4);
    out.push_back(eh);
    const double rate = std::stod(s.rate);
    for (int c = 0; c < s.channels; ++c) {
        pb::Header d = h;
        d.channel = c;
        d.seq = seq;
        std::vector<int32_t> samples(3000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (s.number + 1) * 100000 + (c + 1) * 10000 + s.event * 1000 + int32_t(i % 997);
        const auto packets = pb::make_dt_series(pb::Encoding::Int32, d, samples, rate);
        out.insert(out.end(), packets.begin(), packets.end());
        seq += static_cast<int>(packets.size());
    }
    pb::Header t = h;
    t.seq = seq++;
    out.push_back(pb::make_packet("ET", t).text(eh::RATE, s.rate));
    return out;
}

void write_recording(const fs::path& path, const std::vector<Stream>& streams) {
    std::vector<pb::Packet> all;
    int seq = 1;
    for (const Stream& s : streams) {
        auto e = stream_event(s, seq);
        all.insert(all.end(), e.begin(), e.end());
    }
    pb::write_packets(path.string(), all);
}

std::string field(const sacread::SacFile& sac, size_t off) {
    std::string t = sac.text(off, 8);
    t.erase(t.find_last_not_of(' ') + 1);
    return t == "-12345" ? "" : t;
}

// NET.STA.LOC.CHA of a SAC header written with --sac-metadata.
std::string sac_name(const sacread::SacFile& sac) {
    return field(sac, 168) + "." + field(sac, 0) + "." + field(sac, 24) + "." + field(sac, 160);
}

// The samples under each name: of the SAC files (by their headers) and of
// the archive (by the records' codes), in file order.
using Named = std::map<std::string, std::vector<int32_t>>;

Named sac_samples(const fs::path& dir) {
    Named out;
    for (const fs::path& p : sacread::find_all(dir)) {
        const sacread::SacFile sac = sacread::read(p);
        auto& v = out[sac_name(sac)];
        for (float x : sac.samples) v.push_back(static_cast<int32_t>(std::lround(x)));
    }
    return out;
}

Named archive_samples(const fs::path& root) {
    Named out;
    if (!fs::exists(root)) return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files)
        for (const msread::Record& r : msread::read(p)) {
            auto& v = out[r.net + "." + r.sta + "." + r.loc + "." + r.chan];
            v.insert(v.end(), r.samples.begin(), r.samples.end());
        }
    return out;
}

size_t count_of(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class SourceIdentity : public testing::Test {
protected:
    pkrun::Result convert(const std::string& ini, const std::vector<std::string>& extra = {},
                          const std::string& recording = "rec.pas") {
        dir_.write("pku.ini", ini);
        std::vector<std::string> args = {"-VN",     "--sac-metadata", "--mseed",
                                         "archive", "--stationxml",   "st.xml"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(recording);
        args.push_back("out/");
        fs::create_directories(path() / "out");
        return pkrun::run(PK_SAC_PATH, args, path(), {"PKU=" + (path() / "pku.ini").string()});
    }
    const fs::path& path() const { return dir_.path(); }
    std::string read(const std::string& name) const { return pkrun::read_file(path() / name); }
    void expect_valid_stationxml(const std::string& name = "st.xml") const {
        if (!fs::exists(STATIONXML_SCHEMA)) return;
        const pkrun::Result lint = pkrun::run(
            "/bin/sh",
            {"-c", std::string("xmllint --noout --schema '") + STATIONXML_SCHEMA + "' " + name + " 2>&1"},
            path());
        EXPECT_EQ(lint.status, 0) << lint.out;
    }
    // Each name in the document as NET.STA.LOC.CHA, as many times as listed.
    std::multiset<std::string> stationxml_names(const std::string& name = "st.xml") const {
        std::multiset<std::string> out;
        const std::string xml = read(name);
        std::string net, sta;
        const auto attr = [&](size_t at, const char* key) {
            const size_t b = xml.find(std::string(key) + "=\"", at) + std::string(key).size() + 2;
            return xml.substr(b, xml.find('"', b) - b);
        };
        for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
            if (xml.compare(at, 9, "<Network ") == 0) net = attr(at, "code");
            if (xml.compare(at, 9, "<Station ") == 0) sta = attr(at, "code");
            if (xml.compare(at, 9, "<Channel ") == 0)
                out.insert(net + "." + sta + "." + attr(at, "locationCode") + "." + attr(at, "code"));
        }
        return out;
    }
    // Every SAC file's samples are in the archive under its header's name,
    // the names are the expected ones, and the StationXML lists each once.
    void expect_one_name_per_source(const std::set<std::string>& expected) const {
        const Named sac = sac_samples(path() / "out");
        std::set<std::string> names;
        for (const auto& [name, samples] : sac) names.insert(name);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(archive_samples(path() / "archive"), sac);
        EXPECT_EQ(stationxml_names(), std::multiset<std::string>(expected.begin(), expected.end()));
        expect_valid_stationxml();
    }
    pkrun::TempDir dir_;
};

TEST_F(SourceIdentity, SixChannelRecorderWithoutCodesGetsOneLocationPerSensorGroup) {
    write_recording(path() / "rec.pas", {Stream{.channels = 6}});
    const pkrun::Result r = convert("[5A01] two sensors\n");
    ASSERT_EQ(r.status, 0) << r.out;
    expect_one_name_per_source({"XX.05A01..HHZ", "XX.05A01..HHN", "XX.05A01..HHE", "XX.05A01.01.HHZ",
                                "XX.05A01.01.HHN", "XX.05A01.01.HHE"});
}

TEST_F(SourceIdentity, SecondStreamAtTheSameBandGetsItsOwnLocation) {
    write_recording(path() / "rec.pas",
                    {Stream{.number = 0, .rate = "100 "}, Stream{.number = 1, .rate = "125 "}});
    const pkrun::Result r = convert("[5A01]\nNetwork=ZA\nStation=STA01\n");
    ASSERT_EQ(r.status, 0) << r.out;
    expect_one_name_per_source({"ZA.STA01..HHZ", "ZA.STA01..HHN", "ZA.STA01..HHE", "ZA.STA01.10.HHZ",
                                "ZA.STA01.10.HHN", "ZA.STA01.10.HHE"});
}

// Per-channel locations from the station file (the README's six-channel
// example), the station file over the event header for the station name
// and each code letter; the SAC headers without --sac-metadata keep the
// event header's station.
TEST_F(SourceIdentity, StationFileCodesWinOverTheEventHeader) {
    write_recording(
        path() / "rec.pas",
        {Stream{.channels = 6, .station = "KW1 ", .codes = {"HHZ", "HHN", "HHE", "HNZ", "HNN", "HNE"}}});
    const std::string ini =
        "[5A01]\nNetwork=ZA\nStation=STA01\nLocation=00\n"
        "Ch4Location=10\nCh5Location=10\nCh6Location=10\nCh4Band=E\n";
    const pkrun::Result r = convert(ini);
    ASSERT_EQ(r.status, 0) << r.out;
    expect_one_name_per_source({"ZA.STA01.00.HHZ", "ZA.STA01.00.HHN", "ZA.STA01.00.HHE", "ZA.STA01.10.ENZ",
                                "ZA.STA01.10.HNN", "ZA.STA01.10.HNE"});
    fs::remove_all(path() / "out");
    fs::create_directories(path() / "out");
    dir_.write("pku.ini", ini);
    const pkrun::Result plain =
        pkrun::run(PK_SAC_PATH, {"-VN", "rec.pas", "out/"}, path(), {"PKU=" + (path() / "pku.ini").string()});
    ASSERT_EQ(plain.status, 0) << plain.out;
    const auto files = sacread::find_all(path() / "out");
    ASSERT_EQ(files.size(), 6u);
    for (const fs::path& p : files)
        EXPECT_EQ(sacread::read(p).text(0, 8), std::string("KW1  \0\0\0", 8)) << p;
}

// The name is fixed at the source's first record: a later event header
// that names the station otherwise is said in the unit log, and the source
// keeps its name in every output.
TEST_F(SourceIdentity, NameFixedAtTheFirstRecordAndAChangeIsLogged) {
    write_recording(path() / "rec.pas",
                    {Stream{.event = 1, .station = "KW1 "}, Stream{.event = 2, .station = "KW2 ", .day = 11}});
    const pkrun::Result r = convert("[5A01]\nNetwork=ZA\n", {"-LY"});
    ASSERT_EQ(r.status, 0) << r.out;
    const Named sac = sac_samples(path() / "out");
    std::set<std::string> names;
    for (const auto& [name, samples] : sac) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"ZA.KW1..HHZ", "ZA.KW1..HHN", "ZA.KW1..HHE"}));
    EXPECT_EQ(archive_samples(path() / "archive"), sac);
    const std::string log = read("out/ID5A01.pkl");
    const std::string note =
        "The event header or the rate now name unit 5A01 stream 1 channel 1 ZA.KW2..HHZ; its files keep "
        "ZA.KW1..HHZ";
    EXPECT_EQ(count_of(log, note), 1u) << log;
}

// Codes the user gave twice: the second source is refused before any of
// its samples reaches the archive (message naming both sources, the name
// and the keys), the SAC files are all written, the run ends with 24.
TEST_F(SourceIdentity, NamesGivenTwiceAreRefused) {
    struct Case {
        const char* what;
        Stream stream;
        std::string ini;
        std::string name;  // the name both would get
        std::string keys;  // what the message names
        int second;        // channel (from 1) that is left out
    };
    const std::vector<Case> cases = {
        {"typing error in the station file", Stream{},
         "[5A01]\nNetwork=ZA\nStation=STA01\nCh1Band=H\nCh1Type=H\nCh1Axis=Z\nCh2Band=H\nCh2Type=H\nCh2Axis="
         "Z\n"
         "Ch3Band=H\nCh3Type=H\nCh3Axis=E\n",
         "ZA.STA01..HHZ", "Ch2Axis=Z", 2},
        {"codes the event header repeats",
         Stream{.channels = 6, .codes = {"BLZ", "BLN", "BLE", "BHZ", "BLN", "BHE"}},
         "[5A01]\nNetwork=ZA\nStation=STA01\n", "ZA.STA01..BLN", "event header Ch5Band Ch5Type Ch5Axis", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path() / "out");
        fs::remove_all(path() / "archive");
        write_recording(path() / "rec.pas", {c.stream});
        const pkrun::Result r = convert(c.ini, {"-LY"});
        EXPECT_EQ(r.status, 24) << r.out;
        const std::string second = "unit 5A01 stream 1 channel " + std::to_string(c.second);
        EXPECT_NE(r.out.find("Name clash: " + second + " and unit 5A01 stream 1 channel " +
                             std::to_string(c.second - (c.second > 3 ? 3 : 1)) + " both get " + c.name),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(c.keys), std::string::npos) << r.out;
        EXPECT_NE(read("out/ID5A01.pkl").find("Name clash: " + second), std::string::npos);
        // Every source's SAC file is written; the archive holds each name
        // once, with the samples of the source that holds it alone.
        const auto sac_files = sacread::find_all(path() / "out");
        EXPECT_EQ(sac_files.size(), size_t(c.stream.channels));
        const Named archive = archive_samples(path() / "archive");
        EXPECT_EQ(archive.size(), size_t(c.stream.channels - 1));
        for (const fs::path& p : sac_files) {
            const sacread::SacFile sac = sacread::read(p);
            std::vector<int32_t> v;
            for (float x : sac.samples) v.push_back(static_cast<int32_t>(std::lround(x)));
            const bool refused = v.front() / 10000 % 10 == c.second;
            if (!refused) {
                EXPECT_EQ(archive.at(sac_name(sac)), v) << p;
            }
        }
        const auto xml = stationxml_names();
        EXPECT_EQ(std::set<std::string>(xml.begin(), xml.end()).size(), xml.size());
        expect_valid_stationxml();
    }
}

// Refused before anything is written: codes too long for SEED (status 2),
// unusable archive or document folders (status 10, or 2 for a document
// that names a folder).
TEST_F(SourceIdentity, CodesAndFoldersCheckedBeforeAnythingIsWritten) {
    write_recording(path() / "rec.pas", {Stream{}});
    fs::create_directories(path() / "afolder");
    struct Case {
        std::string ini;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"[5A01]\nLocation=ABCDEFGH\n", {}, 2, "Location=ABCDEFGH in section [5A01]"},
        {"[5A01]\nLocation=00\nCh4Location=ABX\n", {}, 2, "Ch4Location=ABX in section [5A01]"},
        {"[5A01]\n",
         {"--stationxml", "missing/st.xml"},
         10,
         "--stationxml missing/st.xml: the folder missing"},
        {"[5A01]\n", {"--stationxml", "afolder"}, 2, "--stationxml afolder: a folder"},
        {"[5A01]\n", {"--mseed", "missing/archive"}, 10, "--mseed missing/archive: the folder missing"},
        {"[5A01]\n", {"--mseed", "rec.pas"}, 10, "--mseed rec.pas: not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove_all(path() / "out");
        const pkrun::Result r = convert(c.ini, [&] {
            std::vector<std::string> a = {"-LY", "-QY"};
            a.insert(a.end(), c.args.begin(), c.args.end());
            return a;
        }());
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(path() / "out"));
        EXPECT_FALSE(fs::exists(path() / "archive"));
        EXPECT_FALSE(fs::exists(path() / "st.xml"));
        EXPECT_FALSE(fs::exists(path() / "missing"));
    }
    if (geteuid() != 0) {  // a folder without write permission (root writes anyway)
        fs::create_directories(path() / "locked");
        fs::permissions(path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        const pkrun::Result r = convert("[5A01]\n", {"--stationxml", "locked/st.xml"});
        EXPECT_EQ(r.status, 10) << r.out;
        EXPECT_TRUE(fs::is_empty(path() / "out"));
        fs::permissions(path() / "locked", fs::perms::owner_all);
    }
}

// Two recordings of one unit converted as campaign jobs in either order, into
// one archive, with their documents merged in either order: the same names,
// the same merged document, each name once.
TEST_F(SourceIdentity, CampaignJobsInAnyOrderGiveTheSameNamesAndDocument) {
    write_recording(path() / "a.pas", {Stream{.event = 1, .channels = 6, .day = 10}});
    write_recording(path() / "b.pas",
                    {Stream{.event = 2, .channels = 6, .day = 11},
                     Stream{.number = 1, .event = 3, .channels = 6, .rate = "125 ", .day = 11}});
    const std::string ini = "[5A01] hut\nNetwork=ZA\n";
    std::map<std::string, std::string> merged;
    std::map<std::string, std::set<std::string>> names;
    for (const std::vector<std::string>& order : {std::vector<std::string>{"a", "b"}, {"b", "a"}}) {
        const std::string key = order[0] + order[1];
        fs::remove_all(path() / "archive");
        std::vector<std::string> docs = {"all_" + key + ".xml"};
        for (const std::string& job : order) {
            fs::remove_all(path() / "out");
            const pkrun::Result r = convert(ini, {"--stationxml", job + ".xml"}, job + ".pas");
            ASSERT_EQ(r.status, 0) << r.out;
            docs.push_back(job + ".xml");
        }
        for (const auto& [name, samples] : archive_samples(path() / "archive")) names[key].insert(name);
        const pkrun::Result m = pkrun::run(PK_STATIONXML_MERGE_PATH, docs, path());
        ASSERT_EQ(m.status, 0) << m.out;
        merged[key] = read(docs[0]);
        const auto xml = stationxml_names(docs[0]);
        EXPECT_EQ(std::set<std::string>(xml.begin(), xml.end()).size(), xml.size());
        EXPECT_EQ(xml.size(), 12u);
        expect_valid_stationxml(docs[0]);
    }
    EXPECT_EQ(names["ab"], names["ba"]);
    EXPECT_EQ(names["ab"].size(), 12u);
    EXPECT_EQ(merged["ab"], merged["ba"]);
}

}  // namespace
