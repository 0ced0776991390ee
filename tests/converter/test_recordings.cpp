// pk_sac run as a process, with its default switches, on the real recordings:
// one finished SAC file per channel holding exactly the samples an
// independent decoder reads from the packets, with the header fields that
// come from the event header; a second run into the same directory names its
// files with a letter and leaves the first run's files alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "pk_run.h"
#include "recording_samples.h"
#include "sac_reader.h"

namespace {

namespace fs = std::filesystem;

struct Recording {
    const char* file;
    const char* time;    // first sample time, the start of every file name
    const char* name;    // name part and stream of the file names
    const char* kstnm;   // 8 bytes (station padded with NULs)
    const char* kcmpnm;  // without the channel character
    float delta;
    int nz[6];  // NZYEAR, NZJDAY, NZHOUR, NZMIN, NZSEC, NZMSEC
};

const Recording kRecordings[] = {
    {"steim1_3ch.pas",
     "2015282225051000",
     "_KW1___1",
     "KW1  \0\0\0",
     "AE4C-1-",
     0.005f,
     {2015, 282, 22, 50, 51, 0}},
    {"int16_3ch.pas",
     "2016100065520000",
     "_091F5_9",
     "091F5\0\0\0",
     "91F5-9-",
     10.0f,
     {2016, 100, 6, 55, 20, 0}},
};

void PrintTo(const Recording& r, std::ostream* os) { *os << r.file; }

using pkrun::read_file;

class RecordingTest : public testing::TestWithParam<Recording> {
protected:
    void SetUp() override {
        if (!fs::exists(SHARED_DATA_DIR))
            GTEST_SKIP() << "real recordings absent (" << SHARED_DATA_DIR << " not found)";
        input_ = fs::path(SHARED_DATA_DIR) / "recordings" / GetParam().file;
        ASSERT_TRUE(fs::exists(input_)) << input_;
        ASSERT_FALSE(dir_.path().empty());
    }
    // pk_sac with default switches, output into the working directory, no
    // INI file.
    pkrun::Result convert() const {
        return pkrun::run(PK_SAC_PATH, {input_.string()}, dir_.path(),
                          {"PKU=" + (dir_.path() / "none.ini").string()});
    }
    // The file of channel ch (from 1), with the uniqueness character.
    fs::path sac_path(int ch, char unique = '_') const {
        return dir_.path() /
               (std::string(GetParam().time) + GetParam().name + unique + std::to_string(ch) + ".sac");
    }

    fs::path input_;
    pkrun::TempDir dir_;
};

TEST_P(RecordingTest, EachChannelBecomesOneFinishedSacFileWithItsSamples) {
    const Recording& r = GetParam();
    const pkrun::Result run = convert();
    ASSERT_EQ(run.status, 0) << run.out;

    const auto expected = pb::read_samples_txt(fs::path(input_).replace_extension(".samples.txt").string());
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(sacread::find_all(dir_.path()).size(), expected.size());
    for (const pb::ChannelSamples& ch : expected) {
        const fs::path path = sac_path(ch.channel);
        const sacread::SacFile sac = sacread::read(path);
        ASSERT_TRUE(sac.finished()) << path;
        EXPECT_EQ(sac.npts(), static_cast<int32_t>(ch.samples.size())) << path;
        ASSERT_EQ(sac.samples.size(), ch.samples.size()) << path;
        size_t wrong = 0;
        for (size_t i = 0; i < ch.samples.size(); ++i)
            wrong += sac.samples[i] != static_cast<float>(ch.samples[i]);
        EXPECT_EQ(wrong, 0u) << path;

        EXPECT_FLOAT_EQ(sac.delta(), r.delta) << path;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(sac.i[k], r.nz[k]) << path << " NZ word " << k;
        EXPECT_EQ(sac.text(0, 8), std::string(r.kstnm, 8)) << path;
        EXPECT_EQ(sac.text(160, 8), r.kcmpnm + std::to_string(ch.channel)) << path;
    }
}

TEST_P(RecordingTest, SecondRunAddsFilesWithTheLetterAAndKeepsTheFirstRunsFiles) {
    ASSERT_EQ(convert().status, 0);
    std::map<fs::path, std::string> first;
    for (const auto& p : sacread::find_all(dir_.path())) first[p] = read_file(p);
    ASSERT_EQ(first.size(), 3u);

    const pkrun::Result again = convert();
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(sacread::find_all(dir_.path()).size(), 6u);
    for (const auto& [path, bytes] : first) EXPECT_EQ(read_file(path), bytes) << path;
    for (int ch = 1; ch <= 3; ++ch) {
        const fs::path path = sac_path(ch, 'A');
        const sacread::SacFile sac = sacread::read(path);
        EXPECT_TRUE(sac.finished()) << path;
        EXPECT_EQ(sac.samples, sacread::read(sac_path(ch)).samples) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingTest, testing::ValuesIn(kRecordings),
                         [](const testing::TestParamInfo<Recording>& i) {
                             return std::string(i.param.file).substr(0, std::string(i.param.file).find('.'));
                         });

}  // namespace
