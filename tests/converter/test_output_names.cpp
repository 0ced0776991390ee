// Output directories and SAC file names: date and time levels, the name
// part from station or unit ID, station bytes that must not move a file,
// the uniqueness letters and the end of the run when none is left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output_dir.h"
#include "output_names.h"
#include "pk_run.h"
#include "records.h"
#include "run_settings.h"
#include "run_state_fixture.h"
#include "sac_writer.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

class OutputNamesTest : public pkrun::RunStateTest {
protected:
    pkrun::TempDir tmp;
    EVTLST_T evt;
    CHNLST_T chn;

    void SetUp() override {
        RunStateTest::SetUp();
        DirOut = (tmp.path() / "out").string() + "/";
        fs::create_directory(DirOut);
        evt.unit_id = 0x9A12;
        std::strcpy(evt.station, "STA01");
        chn.evt = &evt;
        chn.unit_id = 0x9A12;
        std::strcpy(chn.smpl_time_1st, "2005061130405678");
    }
    void touch(const std::string& path) { std::ofstream(path).put('x'); }
};

struct NameCase {
    const char* what;
    uint16_t path_option;
    uint16_t name_option;
    const char* station;  // 5 bytes at most, as the event holds it
    uint16_t stream, channel;
    const char* want;  // below DirOut
};

class PathTable : public OutputNamesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PathTable, FormsDirectoryAndName) {
    const NameCase& c = GetParam();
    Path_option = c.path_option;
    Name_option = c.name_option;
    std::memset(evt.station, 0, sizeof evt.station);
    std::memcpy(evt.station, c.station, std::strlen(c.station));
    chn.stream = c.stream;
    chn.channel = c.channel;
    Chn_name_make(&chn);
    EXPECT_EQ(chn.sac.name, DirOut + c.want) << c.what;
    EXPECT_TRUE(fs::is_directory(fs::path(chn.sac.name).parent_path())) << c.what;
    // Nothing but the expected levels appeared under the output directory.
    size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(DirOut)) {
        ++entries;
        EXPECT_TRUE(e.is_directory()) << e.path();
    }
    EXPECT_EQ(entries, size_t(c.path_option == 0 ? 0 : c.path_option == 1 ? 1 : 2)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathTable,
    ::testing::Values(
        NameCase{"no levels", 0, 0, "STA01", 0, 2, "2005061130405678_STA01_1_3.sac"},
        NameCase{"year_day", 1, 0, "STA01", 0, 2, "2005_061/2005061130405678_STA01_1_3.sac"},
        NameCase{"hour", 2, 0, "STA01", 0, 2, "2005_061/13/2005061130405678_STA01_1_3.sac"},
        NameCase{"hour_minute", 3, 0, "STA01", 0, 2, "2005_061/13_04/2005061130405678_STA01_1_3.sac"},
        NameCase{"hour_minute_second", 4, 0, "STA01", 0, 2,
                 "2005_061/13_04_05/2005061130405678_STA01_1_3.sac"},
        NameCase{"station stored right-aligned", 0, 0, "   AB", 0, 0, "2005061130405678____AB_1_1.sac"},
        NameCase{"short station padded", 0, 0, "AB", 0, 0, "2005061130405678____AB_1_1.sac"},
        NameCase{"inner blank", 0, 0, "A B", 0, 0, "2005061130405678___A_B_1_1.sac"},
        NameCase{"empty station: unit ID", 0, 0, "", 0, 0, "2005061130405678_09A12_1_1.sac"},
        NameCase{"blank station: unit ID", 0, 0, "     ", 0, 0, "2005061130405678_09A12_1_1.sac"},
        NameCase{"unit ID asked for", 0, 1, "STA01", 0, 0, "2005061130405678_09A12_1_1.sac"},
        NameCase{"channel 9 in hex", 0, 0, "STA01", 0, 9, "2005061130405678_STA01_1_A.sac"},
        NameCase{"channel 10 in hex", 0, 0, "STA01", 0, 10, "2005061130405678_STA01_1_B.sac"},
        NameCase{"channel 15 in hex", 0, 0, "STA01", 0, 15, "2005061130405678_STA01_1_10.sac"},
        NameCase{"second stream", 0, 0, "STA01", 1, 0, "2005061130405678_STA01_2_1.sac"},
        NameCase{"two-digit stream", 0, 0, "STA01", 9, 0, "2005061130405678_STA01_10_1.sac"},
        // Station bytes from packets or the INI file never leave the name.
        NameCase{"parent directory", 2, 0, "../..", 0, 0, "2005_061/13/2005061130405678_.._.._1_1.sac"},
        NameCase{"separators", 0, 0, "a/b\\c", 0, 0, "2005061130405678_a_b_c_1_1.sac"},
        NameCase{"control and high bytes", 0, 0, "\x01\t\x7f\x80\xff", 0, 0,
                 "2005061130405678_______1_1.sac"},
        NameCase{"root", 0, 0, "/", 0, 0, "2005061130405678_______1_1.sac"}),
    [](const auto& p) { return "case" + std::to_string(p.index); });

// A unit ID above 0x7FFF and the unit ID zero keep five hex digits.
TEST_F(OutputNamesTest, UnitIdAlwaysFiveHexDigits) {
    Name_option = 1;
    for (auto [id, want] :
         {std::pair<uint16_t, const char*>{0xFFFF, "0FFFF"}, {0x0000, "00000"}, {0x00AB, "000AB"}}) {
        evt.unit_id = id;
        Chn_name_make(&chn);
        EXPECT_EQ(chn.sac.name, DirOut + "2005061130405678_" + want + "_1_1.sac");
    }
}

// Files (or anything else) from an earlier run push the name on to the
// letters A, B, ... in the 25th character.
TEST_F(OutputNamesTest, ExistingFilesTakeTheNextLetter) {
    const std::string base = DirOut + "2005061130405678_STA01_1";
    touch(base + "_3.sac");
    chn.channel = 2;
    Chn_name_make(&chn);
    EXPECT_EQ(chn.sac.name, base + "A3.sac");

    fs::create_directory(base + "A3.sac");  // a directory counts as taken too
    Chn_name_make(&chn);
    EXPECT_EQ(chn.sac.name, base + "B3.sac");

    for (char l = 'B'; l <= 'W'; ++l) touch(base + l + "3.sac");
    Chn_name_make(&chn);
    EXPECT_EQ(chn.sac.name, base + "X3.sac") << "the 25th candidate is the last";

    // Another channel or another stream is not affected.
    chn.channel = 3;
    Chn_name_make(&chn);
    EXPECT_EQ(chn.sac.name, base + "_4.sac");
}

// All 25 candidates taken: message, status 23.  The run ends, so the call
// is made in a child process whose standard output is kept.
TEST_F(OutputNamesTest, NoUniqueNameEndsRunWith23) {
    const std::string base = DirOut + "2005061130405678_STA01_1";
    touch(base + "_1.sac");
    for (char l = 'A'; l <= 'X'; ++l) touch(base + l + "1.sac");
    const pkrun::Result r = pkrun::run_in_child([&] {
        Chn_name_make(&chn);
        std::printf("returned '%s'", chn.sac.name.c_str());
    });
    const std::string& text = r.out;
    ASSERT_GE(r.status, 0) << "ended by a signal";
    EXPECT_EQ(r.status, 23) << text;
    EXPECT_EQ(text, "\n\nERROR!!!!!\n   Unable to create an unique filename.");
    EXPECT_FALSE(fs::exists(base + "Y1.sac"));
}

// The path is kept whole however long the output directory is.
TEST_F(OutputNamesTest, LongOutputDirectoryIsNeverCut) {
    DirOut += std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    fs::create_directories(DirOut);
    Path_option = 4;
    Chn_name_make(&chn);
    const std::string want = DirOut + "2005_061/13_04_05/2005061130405678_STA01_1_1.sac";
    ASSERT_GT(want.size(), 300u);
    EXPECT_EQ(chn.sac.name, want);
    EXPECT_TRUE(fs::is_directory(DirOut + "2005_061/13_04_05/"));
}

// The levels below the output folder are made when missing and entered
// through its descriptor; a level that is a plain file gives no folder
// (left for the file open to report); a link there, to a folder or to
// nowhere, ends the run naming it, and nothing is made through it.
TEST_F(OutputNamesTest, LevelsAreMadeAndEnteredNeverThroughALink) {
    {
        const Dir_fd made = Out_levels("a/b/", true);
        EXPECT_TRUE(made);
        EXPECT_TRUE(fs::is_directory(DirOut + "a/b"));
        EXPECT_TRUE(Out_levels("a/b/", false));  // all there already
        EXPECT_TRUE(Out_levels("", false));      // the folder itself
        EXPECT_FALSE(Out_levels("c/", false));   // missing, not made
        EXPECT_FALSE(fs::exists(DirOut + "c"));
    }
    touch(DirOut + "plain");
    EXPECT_FALSE(Out_levels("plain/sub/", true));
    EXPECT_FALSE(fs::exists(DirOut + "plain/sub"));

    const fs::path outside = tmp.path() / "outside";
    fs::create_directory(outside);
    fs::create_symlink(outside, DirOut + "2005_061");
    fs::create_symlink(tmp.path() / "nowhere", DirOut + "a/b/13");
    for (const char* levels : {"2005_061/", "2005_061/13/", "a/b/13/"}) {
        std::string link = levels;
        link.pop_back();
        if (link == "2005_061/13") link = "2005_061";
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                Out_levels(levels, true);
            },
            testing::ExitedWithCode(20), "^\nNot writing through the symbolic link '" + DirOut + link + "'$")
            << levels;
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
}

TEST_F(OutputNamesTest, OutputFolderThatHasGoneEndsTheRunAndIsNotMadeAgain) {
    // Removed, or renamed away, during the run: status 10 naming the folder;
    // neither it nor the date level below it is created again.
    Path_option = 1;
    for (const bool renamed : {false, true}) {
        if (renamed)
            fs::rename(DirOut, tmp.path() / "moved");
        else
            fs::remove_all(DirOut);
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                Chn_name_make(&chn);
            },
            testing::ExitedWithCode(10), "^\nUnable to change to directory '" + DirOut + "'$");
        EXPECT_FALSE(fs::exists(DirOut));
        fs::create_directory(DirOut);
    }
    // Only the levels below the folder are made.
    Chn_name_make(&chn);
    EXPECT_TRUE(fs::is_directory(DirOut + "2005_061"));
}

// The file is created under the name found free, exclusively: a file that
// takes the name in between (another program) is left as it is, and the
// channel takes the next free name.
TEST_F(OutputNamesTest, FileThatTakesTheNameAfterNamingIsNeverWrittenInto) {
    Chn_name_make(&chn);
    const std::string named = DirOut + "2005061130405678_STA01_1_1.sac";
    ASSERT_EQ(chn.sac.name, named);
    std::ofstream(named) << "another program's file";

    Sac_file_ready(&chn);
    ASSERT_NE(chn.sac.fp, nullptr);
    EXPECT_EQ(chn.sac.name, DirOut + "2005061130405678_STA01_1A1.sac");
    EXPECT_EQ(Sac_data_close(&chn), 0);

    std::ifstream in(named);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "another program's file");
    EXPECT_EQ(fs::file_size(chn.sac.name), 632u) << "a new file with its header and no samples";
}

TEST_F(OutputNamesTest, LinkTakesTheNameEvenWhenItPointsNowhere) {
    fs::create_symlink(tmp.path() / "nowhere", DirOut + "2005061130405678_STA01_1_1.sac");
    fs::create_symlink(tmp.path(), DirOut + "2005061130405678_STA01_1A1.sac");
    Chn_name_make(&chn);
    EXPECT_EQ(chn.sac.name, DirOut + "2005061130405678_STA01_1B1.sac");
}

}  // namespace
