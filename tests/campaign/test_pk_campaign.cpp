// pk_campaign on a small tree of generated recordings: names with blanks
// and shell characters, a damaged file, outputs identical to single pk_sac
// runs, the summary, reruns that convert only what did not finish.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "look_fixture.h"
#include "mseed_read.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "pk_run.h"
#include "sac_reader.h"

namespace fs = std::filesystem;

namespace {

// A recording of one event of two Steim-1 channels at 100 sps.
void recording(const fs::path& path, uint16_t unit, int minute, size_t samples) {
    pb::Header h;
    h.unit = unit;
    h.year = 26;
    h.time = {351, 12, minute, 0, 0};
    h.event = 1;
    std::vector<pb::Packet> all{pb::make_packet("EH", h).text(pk::eh::RATE, "100 ")};
    int seq = 2;
    for (int c = 0; c < 2; ++c) {
        h.channel = c;
        std::vector<int32_t> s(samples);
        for (size_t k = 0; k < samples; ++k)
            s[k] = int32_t(std::lround(900.0 * std::sin(double(k) * (0.05 + c * 0.02))));
        h.seq = seq;
        for (auto& p : pb::make_dt_series(pb::Encoding::Steim1, h, s, 100.0)) all.push_back(p), ++seq;
    }
    h.channel = 0;
    h.seq = seq;
    all.push_back(pb::make_packet("ET", h));
    pb::write_packets(path.string(), all);
}

// Every file below dir (relative path -> content), leaving out the state folder.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(dir).generic_string();
        if (rel.rfind(".pk_campaign", 0) == 0) continue;
        if (!it->is_regular_file()) continue;
        files[rel] = pkrun::read_file(it->path());
    }
    return files;
}

// Modification time and inode of every file: unchanged when nothing was rewritten.
std::map<std::string, std::pair<long long, ino_t>> stamps(const fs::path& dir) {
    std::map<std::string, std::pair<long long, ino_t>> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out[it->path().lexically_relative(dir).generic_string()] = {
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_ino};
    }
    return out;
}

const char* ODD = "odd $(touch PWNED) 'q' \"d\";x`touch PWNED2`.pas";

class PkCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        if (lookfix::on_path("parallel").empty())
            GTEST_SKIP() << "GNU parallel is not installed (package parallel)";
        src_ = dir_.path() / "src";
        out_ = dir_.path() / "out";
        fs::create_directories(src_ / "day 1");
        fs::create_directories(src_ / "b" / "c");
        recording(src_ / "day 1" / "R351 a.pas", 0x1111, 0, 900);
        recording(src_ / "day 1" / ODD, 0x2222, 5, 700);
        recording(src_ / "b" / "c" / "R352.pas", 0x3333, 10, 1200);
        // A recording cut inside a packet: pk_sac converts what is whole.
        recording(src_ / "b" / "cut.pas", 0x4444, 15, 900);
        fs::resize_file(src_ / "b" / "cut.pas", fs::file_size(src_ / "b" / "cut.pas") - 700);
        std::ofstream(src_ / "b" / "damaged.pas");  // empty: pk_sac ends with status 1
        std::ofstream(src_ / "notes.txt") << "not a recording\n";
        ini_ = dir_.path() / "pku.ini";
        std::ofstream(ini_) << "[1111]\nStation=AB 1\n[3333]\nStation=XY<&\n";
    }

    pkrun::Result campaign(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--pk-sac",    PK_SAC_PATH, "-j",    "3",           "-i",
                                      ini_.string(), "-n",        "*.pas", src_.string(), out_.string(),
                                      "--",          "-Q+",       "-P1"};
        args.insert(args.begin(), extra.begin(), extra.end());
        return pkrun::run(PK_CAMPAIGN_PATH, args, dir_.path());
    }

    // What pk_sac writes for one recording when run alone.
    std::map<std::string, std::string> single_run(const fs::path& recording) {
        pkrun::TempDir alone;
        const auto r =
            pkrun::run(PK_SAC_PATH, {"-VN", "-Q+", "-P1", recording.string(), alone.path().string() + "/"},
                       dir_.path(), {"PKU=" + ini_.string()});
        EXPECT_EQ(r.status, 0) << recording;
        return tree(alone.path());
    }

    pkrun::TempDir dir_;
    fs::path src_, out_, ini_;
};

const std::vector<std::string> CONVERTED = {"day 1/R351 a.pas", std::string("day 1/") + ODD, "b/c/R352.pas",
                                            "b/cut.pas"};

// File names are compared whole: SAC files byte for byte; the log and QC
// files carry the time of the run and its command line in their headers.
void expect_same_output(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want, const std::string& what) {
    std::vector<std::string> got_names, want_names;
    for (const auto& [n, c] : got) got_names.push_back(n);
    for (const auto& [n, c] : want) want_names.push_back(n);
    EXPECT_EQ(got_names, want_names) << what;
    size_t sac = 0;
    for (const auto& [name, bytes] : want)
        if (name.size() > 4 && name.substr(name.size() - 4) == ".sac") {
            ++sac;
            EXPECT_TRUE(got.count(name) && got.at(name) == bytes) << what << ": " << name;
        }
    EXPECT_GE(sac, 2u) << what;
}

}  // namespace

TEST_F(PkCampaign, ConvertsTheTreeLikeSingleRunsAndReportsTheFailure) {
    const auto r = campaign();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("pk_campaign: 5 files, 4 converted (4 in this run), 1 failed, 0 not finished"),
              std::string::npos)
        << r.out;
    const std::string failed = "failed: b/damaged.pas (exit status 1, console log " + out_.string() +
                               "/.pk_campaign/console/b/damaged.pas.txt, pk_sac log " + out_.string() +
                               "/b/damaged.pas/damaged.pkl)";
    EXPECT_NE(r.out.find(failed), std::string::npos) << r.out;
    for (const auto& rel : CONVERTED) expect_same_output(tree(out_ / rel), single_run(src_ / rel), rel);
    EXPECT_FALSE(fs::exists(out_ / "notes.txt"));
    // Nothing of a file name ran as a command.
    for (const fs::path& d : {dir_.path(), src_ / "day 1", out_ / "day 1", fs::current_path()}) {
        EXPECT_FALSE(fs::exists(d / "PWNED")) << d;
        EXPECT_FALSE(fs::exists(d / "PWNED2")) << d;
    }
}

TEST_F(PkCampaign, RerunConvertsOnlyWhatDidNotFinish) {
    ASSERT_EQ(campaign().status, 1);
    const auto before = stamps(out_);
    const auto again = campaign();
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("5 files, 4 converted (0 in this run), 1 failed"), std::string::npos)
        << again.out;
    auto after = stamps(out_);
    for (const auto& [name, stamp] : before) {
        if (name.rfind("b/damaged.pas/", 0) == 0 || name.rfind(".pk_campaign/", 0) == 0) continue;
        EXPECT_TRUE(after.count(name) && after[name] == stamp) << name << " was written again";
    }
    // The job log names the one job of the rerun: the failed file.
    std::ifstream log(out_ / ".pk_campaign" / "joblog");
    std::string header, line;
    std::getline(log, header);
    std::vector<std::string> jobs;
    while (std::getline(log, line)) jobs.push_back(line);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].find("damaged.pas"), std::string::npos);

    // A conversion that was cut short (no done marker, a partial file left in
    // its folder) is done again from an emptied folder: no renamed duplicates.
    fs::remove(out_ / ".pk_campaign" / "done" / "b" / "c" / "R352.pas");
    std::ofstream(out_ / "b" / "c" / "R352.pas" / "2026_351" / "partial.sac") << "cut";
    fs::remove_all(src_ / "b" / "damaged.pas");
    recording(src_ / "b" / "damaged.pas", 0x5555, 20, 300);  // repaired
    const auto third = campaign();
    EXPECT_EQ(third.status, 0) << third.out;
    EXPECT_NE(third.out.find("5 files, 5 converted (2 in this run), 0 failed, 0 not finished"),
              std::string::npos)
        << third.out;
    expect_same_output(tree(out_ / "b" / "c" / "R352.pas"), single_run(src_ / "b" / "c" / "R352.pas"),
                       "R352");
    expect_same_output(tree(out_ / "b" / "damaged.pas"), single_run(src_ / "b" / "damaged.pas"), "repaired");
}

// Jobs through GNU parallel's ssh login (":" is this machine, so the path
// of the station file and of every name goes through parallel's quoting for
// remote hosts).
TEST_F(PkCampaign, SshLoginPassesNamesAndStationFile) {
    const auto r = campaign({"--sshlogin", ":"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("5 files, 4 converted (4 in this run), 1 failed"), std::string::npos) << r.out;
    const std::string odd = std::string("day 1/") + ODD;
    expect_same_output(tree(out_ / odd), single_run(src_ / odd), odd);
    EXPECT_FALSE(fs::exists(dir_.path() / "PWNED"));
    // The station file reached pk_sac: unit 1111 is named AB 1.
    const auto named = tree(out_ / "day 1" / "R351 a.pas");
    std::vector<std::string> names;
    for (const auto& [n, c] : named) names.push_back(n);
    EXPECT_TRUE(named.count("2026_351/2026351120000000__AB_1_1_1.sac")) << ::testing::PrintToString(names);
}

TEST_F(PkCampaign, SwitchesReachPkSacAsTheyAre) {
    // A switch pk_sac refuses fails every file with its status 2; the text
    // is never run by a shell.
    const auto r = pkrun::run(
        PK_CAMPAIGN_PATH, {"--pk-sac", PK_SAC_PATH, src_.string(), out_.string(), "--", "-X$(touch PWNED)"},
        dir_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("6 files, 0 converted (0 in this run), 6 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("exit status 2"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_.path() / "PWNED"));
}

TEST_F(PkCampaign, BadCommandLines) {
    const std::string pk = PK_SAC_PATH, s = src_.string(), o = out_.string();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--pk-sac", pk, s},
        {"--pk-sac", pk, (dir_.path() / "none").string(), o},
        {"--pk-sac", pk, s, (src_ / "out").string()},  // output inside the source
        {"--pk-sac", pk, s, dir_.path().string()},     // source inside the output
        {"--pk-sac", pk, "-j", "x;y", s, o},
        {"--pk-sac", pk, "-i", (dir_.path() / "none.ini").string(), s, o},
        {"--pk-sac", (dir_.path() / "none").string(), s, o},
        {"--pk-sac", pk, "--bogus", s, o},
        {"--pk-sac", pk, s, o, "extra"},
    };
    for (const auto& args : bad) {
        const auto r = pkrun::run(PK_CAMPAIGN_PATH, args, dir_.path());
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << "\n" << r.out;
    }
    EXPECT_FALSE(fs::exists(src_ / "out"));
}

// One archive for the whole campaign, written by jobs at once, and one
// StationXML document joined from the jobs' documents.
TEST_F(PkCampaign, ArchiveAndStationXmlOfTheWholeCampaign) {
    const fs::path archive = dir_.path() / "sds";
    const fs::path xml = dir_.path() / "campaign.xml";
    std::vector<std::string> args{
        "--mseed", archive.string(), "--stationxml", xml.string(), "--pk-sac",    PK_SAC_PATH,  "-j", "3",
        "-i",      ini_.string(),    "-n",           "*.pas",      src_.string(), out_.string()};
    const auto r = pkrun::run(PK_CAMPAIGN_PATH, args, dir_.path(),
                              {std::string("PK_STATIONXML_MERGE=") + PK_STATIONXML_MERGE_PATH});
    EXPECT_EQ(r.status, 1) << r.out;  // the empty recording fails as before
    EXPECT_NE(r.out.find("StationXML: "), std::string::npos) << r.out;
    std::vector<int32_t> archived, converted;
    for (const auto& e : fs::recursive_directory_iterator(archive)) {
        if (!e.is_regular_file()) continue;
        for (const auto& rec : msread::read(e.path()))
            archived.insert(archived.end(), rec.samples.begin(), rec.samples.end());
    }
    for (const auto& rel : CONVERTED)
        for (const fs::path& p : sacread::find_all(out_ / rel))
            for (float v : sacread::read(p).samples)
                converted.push_back(static_cast<int32_t>(std::lround(v)));
    std::sort(archived.begin(), archived.end());
    std::sort(converted.begin(), converted.end());
    EXPECT_FALSE(converted.empty());
    EXPECT_EQ(archived, converted);
    const std::string doc = pkrun::read_file(xml);
    EXPECT_NE(doc.find("<Station code=\"AB1\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("<Station code=\"XY\""), std::string::npos) << doc;
    if (fs::exists(STATIONXML_SCHEMA)) {
        const auto lint =
            pkrun::run("/bin/sh",
                       {"-c", std::string("xmllint --noout --schema '") + STATIONXML_SCHEMA + "' \"$0\" 2>&1",
                        xml.string()},
                       dir_.path());
        EXPECT_EQ(lint.status, 0) << lint.out;
    }
}
