// pk_sac --mseed on generated recordings, where the archive has to hold
// its ground: several runs writing one archive at once, events of a channel
// that overlap in time, a second recording with other samples under the same
// names, rates that come late or not at all, and day-file writes that fail.
// Day files are read back with libmseed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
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

namespace {

constexpr uint16_t UNIT = 0x9F12;
const std::string INI =
    "[9F12]\nStation=STA1\nNetwork=ZA\n"
    "Ch1Band=H\nCh1Type=H\nCh1Axis=Z\nCh2Band=H\nCh2Type=H\nCh2Axis=N\nCh3Band=H\nCh3Type=H\nCh3Axis=E\n";

// How an event tells its rate.
enum class Header {
    first,  // EH before the data, ET after it
    late,   // the EH comes after the data, before the ET
    none,   // neither EH nor ET: the event ends with the input
};

struct EventSpec {
    int number = 1;
    pb::Time start{351, 12, 0, 0, 0};
    double rate = 100.0;
    std::vector<std::vector<int32_t>> channels;  // samples of channels 1, 2, ...
    Header header = Header::first;
};

// A random walk of n samples.
std::vector<int32_t> walk(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int32_t> out(n);
    int32_t v = 0;
    for (auto& s : out) s = v += static_cast<int32_t>(random() % 2001) - 1000;
    return out;
}

pb::Packet header_packet(const char* type, const pb::Header& h, const std::string& rate) {
    return pb::make_packet(type, h)
        .text(pk::eh::STATION, "STA1")
        .text(pk::eh::RATE, rate, 4)
        .text(pk::eh::TRIGGER_TYPE, "CON ")
        .fill(pk::eh::LINK_MARK, pk::eh::LINK_MARK_LEN, ' ');
}

std::vector<pb::Packet> event_packets(const EventSpec& e) {
    pb::Header h;
    h.unit = UNIT;
    h.year = 26;
    h.event = e.number;
    h.time = e.start;
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "%g", e.rate);
    const std::string rate = rate_text;
    // The channels' packets interleaved, one of each in turn.
    std::vector<std::vector<pb::Packet>> series;
    for (size_t c = 0; c < e.channels.size(); ++c) {
        pb::Header ch = h;
        ch.channel = static_cast<int>(c);
        series.push_back(pb::make_dt_series(pb::Encoding::Steim2, ch, e.channels[c], e.rate));
    }
    std::vector<pb::Packet> dt;
    for (size_t k = 0; std::any_of(series.begin(), series.end(), [k](const auto& s) { return k < s.size(); });
         ++k)
        for (const auto& s : series)
            if (k < s.size()) dt.push_back(s[k]);
    std::vector<pb::Packet> out;
    if (e.header == Header::first) out.push_back(header_packet("EH", h, rate));
    out.insert(out.end(), dt.begin(), dt.end());
    if (e.header == Header::late) out.push_back(header_packet("EH", h, rate));
    if (e.header != Header::none) out.push_back(header_packet("ET", h, rate));
    return out;
}

std::vector<pb::Packet> recording(const std::vector<EventSpec>& events) {
    std::vector<pb::Packet> out;
    for (const EventSpec& e : events) {
        const auto p = event_packets(e);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class ArchiveIntegrity : public testing::Test {
protected:
    void SetUp() override { dir_.write("pku.ini", INI); }

    fs::path root() const { return dir_.path() / "archive"; }

    // Writes the recording as `name`.pas.
    fs::path record(const std::string& name, const std::vector<pb::Packet>& pkts) const {
        const fs::path p = dir_.path() / (name + ".pas");
        pb::write_packets(p.string(), pkts);
        return p;
    }

    std::vector<std::string> args(const fs::path& rec, const std::string& out,
                                  const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> a = {"-VN", "--mseed", root().string()};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back(rec.string());
        a.push_back(out + "/");
        fs::create_directories(dir_.path() / out);
        return a;
    }

    pkrun::Result convert(const fs::path& rec, const std::string& out = "out",
                          const std::vector<std::string>& extra = {}) const {
        return pkrun::run(PK_SAC_PATH, args(rec, out, extra), dir_.path(),
                          {"PKU=" + (dir_.path() / "pku.ini").string()});
    }

    // Every day file below the root with its bytes.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> out;
        if (!fs::exists(root())) return out;
        for (const auto& e : fs::recursive_directory_iterator(root()))
            if (e.is_regular_file())
                out[fs::relative(e.path(), root()).string()] = pkrun::read_file(e.path());
        return out;
    }

    fs::path day_file(const std::string& net_sta, const std::string& chan, int doy = 351) const {
        const std::string sta = net_sta.substr(net_sta.find('.') + 1);
        const std::string net = net_sta.substr(0, net_sta.find('.'));
        return root() / "2026" / net / sta / (chan + ".D") /
               (net_sta + ".." + chan + ".D.2026." + std::to_string(doy));
    }

    pkrun::TempDir dir_;
};

// The samples of the archive (time and value), each time once.
std::map<int64_t, std::multiset<int32_t>> archive_samples(const std::vector<fs::path>& files) {
    std::map<int64_t, std::multiset<int32_t>> out;
    for (const fs::path& f : files)
        for (const auto& s : msread::timed(msread::read(f))) out[s.time].insert(s.value);
    return out;
}

std::vector<fs::path> files_below(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path());
    return out;
}

// --- Runs at once ------------------------------------------------------------

TEST_F(ArchiveIntegrity, RunsAtOnceGiveTheArchiveOfOneRun) {
    EventSpec e;
    e.channels = {walk(120000, 1), walk(120000, 2), walk(120000, 3)};
    const fs::path rec = record("rec", recording({e}));
    ASSERT_EQ(convert(rec, "single").status, 0);
    const auto single = tree();
    ASSERT_EQ(single.size(), 3u);
    fs::remove_all(root());

    constexpr int RUNS = 4;
    std::vector<std::unique_ptr<pkrun::Child>> runs;
    for (int i = 0; i < RUNS; ++i) {
        pkrun::Options opt;
        opt.workdir = dir_.path();
        opt.env = {"PKU=" + (dir_.path() / "pku.ini").string()};
        runs.push_back(
            std::make_unique<pkrun::Child>(PK_SAC_PATH, args(rec, "run" + std::to_string(i)), opt));
    }
    for (auto& r : runs) {
        const pkrun::Result res = r->finish();
        EXPECT_EQ(res.status, 0) << res.out;
    }
    const auto together = tree();
    for (const auto& [name, bytes] : single) {
        SCOPED_TRACE(name);
        ASSERT_EQ(together.count(name), 1u);
        EXPECT_EQ(msread::timed(msread::read(root() / name)).size(), 120000u);
        EXPECT_TRUE(together.at(name) == bytes) << "not the bytes of one run";
    }
    EXPECT_EQ(together.size(), single.size());
}

// --- Events of a channel that overlap in time ------------------------------

// Event 2 begins 100 s into event 1 (which lasts 400 s).  With the same
// samples for the shared time, they are in the archive once; with other
// samples, event 2 is refused there.  One run of both events and two runs
// of one event each give the same archive and the same status.
TEST_F(ArchiveIntegrity, OverlappingEventsOfAChannelAgreeInOneRunAndInTwo) {
    const auto first = walk(40000, 5);
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "same samples" : "other samples");
        EventSpec e1;
        e1.channels = {first};
        EventSpec e2 = e1;
        e2.number = 2;
        e2.start.minute = 1;
        e2.start.second = 40;
        e2.channels = {walk(40000, 6)};
        if (same) std::copy(first.begin() + 10000, first.end(), e2.channels[0].begin());
        const fs::path both = record("both", recording({e1, e2}));
        const fs::path one = record("one", recording({e1}));
        const fs::path two = record("two", recording({e2}));

        fs::remove_all(root());
        const pkrun::Result r = convert(both, "both");
        EXPECT_EQ(r.status, same ? 0 : 24) << r.out;
        const auto in_one_run = tree();
        const auto samples = archive_samples(files_below(root()));

        fs::remove_all(root());
        const pkrun::Result r1 = convert(one, "one");
        const pkrun::Result r2 = convert(two, "two");
        EXPECT_EQ(r1.status, 0) << r1.out;
        EXPECT_EQ(r2.status, same ? 0 : 24) << r2.out;
        EXPECT_TRUE(tree() == in_one_run) << "one run and two runs differ";

        // Each time once, event 1's sample wherever the events share a time.
        size_t times = 0;
        for (const auto& [t, values] : samples) {
            ASSERT_EQ(values.size(), 1u) << "two samples at " << t;
            ++times;
        }
        EXPECT_EQ(times, same ? 50000u : 40000u);
        if (!same) {
            for (const std::string& out : {r.out, r2.out}) {
                EXPECT_NE(out.find("Unit 9F12 stream 1 channel 1: the archive's ZA.STA1..HHZ holds other "
                                   "samples at 2026-12-17T12:01:40.000000 in " +
                                   day_file("ZA.STA1", "HHZ").string()),
                          std::string::npos)
                    << out;
            }
        }
    }
}

// --- Other samples under the same name ------------------------------------

// A second recording with other samples for a name and time the archive
// holds (another recorder under the same codes, or the same recording with
// other switches): refused with a message and status 24, the day file keeps
// the first recording's bytes, and the other outputs go on.
TEST_F(ArchiveIntegrity, OtherSamplesForTheSameNameAndTimeAreRefused) {
    EventSpec e;
    e.channels = {walk(30000, 7), walk(30000, 8)};
    const fs::path rec = record("rec", recording({e}));
    ASSERT_EQ(convert(rec).status, 0);
    const auto before = tree();

    // A rerun is not a clash: not a byte changes.
    const pkrun::Result again = convert(rec, "again");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(tree() == before);

    EventSpec other = e;
    other.channels[0] = walk(30000, 9);
    EventSpec later = e;
    later.start.msec = 10;
    struct Case {
        std::string name;
        fs::path recording;
        std::vector<std::string> refused;  // channel codes
    };
    const std::vector<Case> cases = {
        {"another recorder", record("other", recording({other})), {"HHZ"}},
        {"the same samples a sample period later", record("later", recording({later})), {"HHZ", "HHN"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = "out" + std::to_string(++k);
        const pkrun::Result r = convert(c.recording, out);
        EXPECT_EQ(r.status, 24) << r.out;
        EXPECT_TRUE(tree() == before) << "the day files changed";
        for (const std::string& chan : c.refused) {
            const std::string channel = chan == "HHZ" ? "1" : "2";
            EXPECT_NE(r.out.find("Unit 9F12 stream 1 channel " + channel + ": the archive's ZA.STA1.." +
                                 chan + " holds other samples at 2026-12-17T12:00:00"),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find(day_file("ZA.STA1", chan).string() +
                                 "; nothing more of this channel goes into that day file"),
                      std::string::npos);
        }
        // The SAC files are all there.
        EXPECT_EQ(sacread::find_all(dir_.path() / out).size(), 2u);
    }
}

// --- Late and unknown rates -------------------------------------------------

// Every sample of the SAC files is in the archive, at the SAC file's rate,
// when the event header comes after the data or not at all (the rate is then
// estimated from the packet times, except for a channel of one packet).
TEST_F(ArchiveIntegrity, EverySacSampleReachesTheArchiveWhenTheRateComesLate) {
    for (const Header header : {Header::late, Header::none}) {
        SCOPED_TRACE(header == Header::late ? "late header" : "no header");
        fs::remove_all(root());
        EventSpec e;
        e.header = header;
        // Without a header the channels are held to the event's end: the
        // first one beyond what memory holds (into a temporary file).
        e.channels = {walk(header == Header::late ? 20000 : 100000, 10), walk(15000, 11)};
        if (header == Header::late) e.channels.push_back(walk(150, 12));
        size_t total = 0;
        for (const auto& c : e.channels) total += c.size();
        const std::string out = header == Header::late ? "late" : "none";
        const pkrun::Result r = convert(record(out, recording({e})), out);
        EXPECT_EQ(r.status, 0) << r.out;
        // The temporary file leaves no name behind.
        for (const auto& f : fs::directory_iterator(dir_.path() / out))
            EXPECT_EQ(f.path().filename().string().rfind(".pk_hold", 0), std::string::npos);
        const auto sac_files = sacread::find_all(dir_.path() / out);
        ASSERT_EQ(sac_files.size(), e.channels.size());
        std::vector<int32_t> sac;
        for (const fs::path& p : sac_files) {
            const auto f = sacread::read(p);
            EXPECT_FLOAT_EQ(f.delta(), 0.01f);
            for (float v : f.samples) sac.push_back(static_cast<int32_t>(std::lround(v)));
        }
        std::vector<int32_t> archived;
        for (const fs::path& p : files_below(root())) {
            for (const auto& rec : msread::read(p)) {
                EXPECT_DOUBLE_EQ(rec.rate, 100.0);
                archived.insert(archived.end(), rec.samples.begin(), rec.samples.end());
            }
        }
        std::sort(sac.begin(), sac.end());
        std::sort(archived.begin(), archived.end());
        EXPECT_EQ(archived.size(), total);
        EXPECT_TRUE(archived == sac);
    }
}

// Events of one packet per channel and no rate anywhere: no estimate can be
// made.  Without -R the SAC files keep DELTA undefined, the archive leaves
// the channel out and says so, and the run ends with 25; with -R the SAC
// files and the archive take its rate.
TEST_F(ArchiveIntegrity, RateFromTheCommandLineWhereTheDataGiveNone) {
    EventSpec e;
    e.header = Header::none;
    e.channels = {walk(200, 12)};
    const fs::path rec = record("norate", recording({e}));

    const pkrun::Result without = convert(rec, "without", {"-LY"});
    EXPECT_EQ(without.status, 25) << without.out;
    const std::string note = "Unit 9F12 stream 1 channel 1: no sample rate known";
    EXPECT_NE(without.out.find(note), std::string::npos) << without.out;
    const std::string log = pkrun::read_file(dir_.path() / "without" / "ID9F12.pkl");
    const auto at = log.find(note);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.substr(log.find('\n', at) - 1, 2), "\r\n");
    auto sac = sacread::find_all(dir_.path() / "without");
    ASSERT_EQ(sac.size(), 1u);
    EXPECT_FLOAT_EQ(sacread::read(sac[0]).delta(), -12345.0f);
    EXPECT_TRUE(tree().empty());

    const pkrun::Result with = convert(rec, "with", {"-R50"});
    EXPECT_EQ(with.status, 0) << with.out;
    sac = sacread::find_all(dir_.path() / "with");
    ASSERT_EQ(sac.size(), 1u);
    EXPECT_FLOAT_EQ(sacread::read(sac[0]).delta(), 0.02f);
    const auto records = msread::read(day_file("ZA.STA1", "HHZ"));
    ASSERT_FALSE(records.empty());
    EXPECT_DOUBLE_EQ(records[0].rate, 50.0);
    EXPECT_EQ(msread::timed(records).size(), 200u);
}

// --- Failed and refused day files ---------------------------------------------

// A fatal ending names the day file once, readably: a write beyond the file
// size limit (the message shown after the writers are gone) and a day file
// that does not end in a whole record.
TEST_F(ArchiveIntegrity, FatalArchiveMessagesNameTheDayFileOnce) {
    // A hundred events of one channel in one day: each SAC file is small,
    // the day file grows past the limit long before the input ends (noise
    // leaves Steim nothing to pack), so the failure shows while samples are
    // still being added.
    std::vector<EventSpec> events;
    std::mt19937 random(3);
    for (int k = 0; k < 100; ++k) {
        EventSpec e;
        e.number = k + 1;
        e.start.hour = 12 + k / 60;
        e.start.minute = k % 60;
        std::vector<int32_t> noise(2000);
        for (auto& v : noise) v = static_cast<int32_t>(random() % 100000000u) - 50000000;
        e.channels = {noise};
        events.push_back(e);
    }
    const fs::path big = record("big", recording(events));
    const fs::path file = day_file("ZA.STA1", "HHZ");
    std::vector<std::string> command = {"-c", "trap '' XFSZ; ulimit -f 200; exec \"$0\" \"$@\"", PK_SAC_PATH};
    const auto a = args(big, "limited", {"-LN"});
    command.insert(command.end(), a.begin(), a.end());
    const pkrun::Result limited =
        pkrun::run("/bin/sh", command, dir_.path(), {"PKU=" + (dir_.path() / "pku.ini").string()});
    EXPECT_EQ(limited.status, 22) << limited.out;
    EXPECT_NE(limited.out.find("File write error for '" + file.string() + "'\nFile too large"),
              std::string::npos)
        << limited.out;
    EXPECT_EQ(fs::file_size(file) % 4096, 0u);

    // Half a record after the whole ones.
    { std::ofstream(file, std::ios::app) << "half a record"; }
    const pkrun::Result damaged = convert(big, "damaged");
    EXPECT_EQ(damaged.status, 22) << damaged.out;
    const std::string path = "'" + file.string() + "'";
    const auto at =
        damaged.out.find("File write error: " + path + " does not end in a whole miniSEED record");
    EXPECT_NE(at, std::string::npos) << damaged.out;
    EXPECT_EQ(damaged.out.find(path), damaged.out.rfind(path)) << damaged.out;
}

}  // namespace
