// Every SAC file that pk_sac finishes is read whole by an independent SAC
// reader (sac2mseed): the demo recording kept in the repository (two units,
// all four sample encodings, an event without a trailer) and the real
// recordings, with and without the skip and limit switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pk_run.h"
#include "sac2mseed.h"
#include "sac_reader.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    fs::path recording;
    fs::path ini;  // empty: no INI file
};

std::vector<Input> inputs() {
    const fs::path demo = fs::path(TEST_SOURCE_DIR) / ".." / "demo";
    std::vector<Input> list{{demo / "sample.pas", demo / "pku.ini"}};
    const fs::path real = fs::path(SHARED_DATA_DIR) / "recordings";
    for (const char* name : {"steim1_3ch.pas", "int16_3ch.pas"})
        if (fs::exists(real / name)) list.push_back({real / name, {}});
    return list;
}

// Converts the input with the switches into a fresh directory and checks
// every SAC file with sac2mseed; returns how many files were checked.
size_t check_conversion(const std::string& reader, const Input& in,
                        const std::vector<std::string>& switches) {
    pkrun::TempDir dir;
    std::vector<std::string> args = switches;
    args.push_back(in.recording.string());
    const std::string ini = in.ini.empty() ? (dir.path() / "none.ini").string() : in.ini.string();
    const pkrun::Result run = pkrun::run(PK_SAC_PATH, args, dir.path(), {"PKU=" + ini});
    EXPECT_EQ(run.status, 0) << run.out;
    const auto files = sacread::find_all(dir.path());
    for (const fs::path& path : files) {
        const sacread::SacFile sac = sacread::read(path);
        EXPECT_TRUE(sac.finished()) << path;
        const sac2mseed::Report rep = sac2mseed::convert(reader, path, dir.path());
        EXPECT_EQ(rep.samples, sac.npts()) << path << "\n" << rep.text;
    }
    return files.size();
}

}  // namespace

TEST(SacInterop, Sac2mseedReadsEveryFileWhole) {
    const auto reader = sac2mseed::find();
    if (!reader) GTEST_SKIP() << "sac2mseed is not on PATH: independent reader check skipped";
    for (const Input& in : inputs()) {
        SCOPED_TRACE(in.recording.string());
        EXPECT_GT(check_conversion(*reader, in, {"-LN"}), 0u);
        EXPECT_GT(check_conversion(*reader, in, {"-LN", "-T25", "-S300", "-P2"}), 0u);
    }
}

TEST(SacInterop, DemoRecordingGivesOneFilePerChannelPerEvent) {
    pkrun::TempDir dir;
    const fs::path demo = fs::path(TEST_SOURCE_DIR) / ".." / "demo";
    const pkrun::Result run = pkrun::run(PK_SAC_PATH, {"-Q+", (demo / "sample.pas").string()}, dir.path(),
                                         {"PKU=" + (demo / "pku.ini").string()});
    ASSERT_EQ(run.status, 0) << run.out;
    // Unit 9F12 (station STA01 from the INI file): a Steim-1 and a Steim-2
    // event of three channels; unit 3A07 (station KW2 from its event
    // header): a 16-bit and a 32-bit channel in an event without a trailer.
    const std::vector<std::pair<std::string, int>> expected = {
        {"2026351120000000_STA01_1_1.sac", 1500}, {"2026351120000000_STA01_1_2.sac", 1500},
        {"2026351120000000_STA01_1_3.sac", 1500}, {"2026351120030000_KW2___1_1.sac", 700},
        {"2026351120030000_KW2___1_2.sac", 700},  {"2026351121000000_STA01_1_1.sac", 1200},
        {"2026351121000000_STA01_1_2.sac", 1200}, {"2026351121000000_STA01_1_3.sac", 1200}};
    const auto files = sacread::find_all(dir.path());
    ASSERT_EQ(files.size(), expected.size());
    for (size_t k = 0; k < files.size(); ++k) {
        EXPECT_EQ(files[k].filename().string(), expected[k].first);
        const sacread::SacFile sac = sacread::read(files[k]);
        EXPECT_TRUE(sac.finished());
        EXPECT_EQ(sac.npts(), expected[k].second) << files[k];
    }
    EXPECT_NE(run.out.find("No ET block for U:3A07 E:0007"), std::string::npos) << run.out;
    for (const char* log :
         {"sample.pkl", "sample.qcc", "ID9F12.pkl", "ID9F12.qcc", "ID3A07.pkl", "ID3A07.qcc"})
        EXPECT_TRUE(fs::exists(dir.path() / log)) << log;
}

// With --sac-metadata, SEED readers find the network, station, location and
// channel codes where they look: sac2mseed writes them into the miniSEED
// fixed header (station bytes 8-12, location 13-14, channel 15-17, network
// 18-19).
TEST(SacInterop, Sac2mseedTakesTheCodesOfSacMetadataFiles) {
    const auto reader = sac2mseed::find();
    if (!reader) GTEST_SKIP() << "sac2mseed is not on PATH: independent reader check skipped";
    pkrun::TempDir dir;
    const fs::path demo = fs::path(TEST_SOURCE_DIR) / ".." / "demo";
    std::string ini = pkrun::read_file(demo / "pku.ini");
    const std::string section = "[9F12] north vault\n";
    ASSERT_NE(ini.find(section), std::string::npos);
    ini.insert(ini.find(section) + section.size(), "Network=XX\nLocation=00\n");
    const fs::path ini_path = dir.path() / "codes.ini";
    {
        std::ofstream out(ini_path, std::ios::binary);
        out << ini;
    }
    const pkrun::Result run =
        pkrun::run(PK_SAC_PATH, {"-LN", "--sac-metadata", (demo / "sample.pas").string()}, dir.path(),
                   {"PKU=" + ini_path.string()});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"2026351120000000_STA01_1_1.sac", "STA0100HHZXX"},
        {"2026351120000000_STA01_1_2.sac", "STA0100HHNXX"},
        {"2026351120000000_STA01_1_3.sac", "STA0100HHEXX"},
        {"2026351120030000_KW2___1_1.sac", "KW2    HHZ"},
        {"2026351120030000_KW2___1_2.sac", "KW2    HHN"}};
    for (const auto& [name, codes] : expected) {
        const fs::path sac = dir.path() / name;
        ASSERT_TRUE(fs::exists(sac)) << name;
        const sac2mseed::Report rep = sac2mseed::convert(*reader, sac, dir.path());
        EXPECT_GT(rep.samples, 0) << rep.text;
        const std::string mseed = pkrun::read_file(dir.path() / (name + ".mseed"));
        ASSERT_GE(mseed.size(), 48u) << name;
        EXPECT_EQ(mseed.substr(8, codes.size()), codes) << name;
        // SAC readers that take the first three characters of KCMPNM as the
        // channel code get the channel, not the unit.
        EXPECT_EQ(sacread::read(sac).text(160, 3), codes.substr(7, 3)) << name;
    }
}
