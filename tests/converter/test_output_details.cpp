// Second look at the station INI readers, the file names and the sensor
// catalogue: lines holding NUL bytes, an INI path that cannot be read, runs
// of blanks in the station name and the catalogue texts row by row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ini_reader.h"
#include "output_names.h"
#include "pk_run.h"
#include "records.h"
#include "run_settings.h"
#include "sensor_catalogue.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ INI readers

class IniTextTest : public testing::Test {
protected:
    void TearDown() override {
        FileIni.clear();
        Ini_reset();
    }

    void write_ini(const std::string& content) {
        FileIni = (dir_.path() / "pku.ini").string();
        std::ofstream(FileIni, std::ios::binary) << content;
        Ini_load();  // the file is read once; this is its new content
    }

    static UNIT_T fresh_unit() {
        UNIT_T unit;
        unit.unit_id = 0x9A12;
        std::snprintf(unit.station, sizeof unit.station, "%05hX", unit.unit_id);
        return unit;
    }

    pkrun::TempDir dir_;
};

// A line is text up to its first NUL byte: an "=" or a value behind a NUL
// is not part of the line.
TEST_F(IniTextTest, NulByteEndsTheLine) {
    struct Case {
        std::string line;
        const char* station;
        std::optional<double> lat;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"Station\0=AB\n"s, "09A12", std::nullopt},     // no "=" before the NUL: no value
        {"Station=\0AB\n"s, "09A12", std::nullopt},     // nothing after the "="
        {"Station=;\0AB\n"s, "09A12", std::nullopt},    // only ";" after the "="
        {"Station=AB\0;CD\n"s, "   AB", std::nullopt},  // the value ends at the NUL
        {"Latitude\0=5\nLatitude=7\n"s, "09A12", 7.0},
        {"Latitude=\0"
         "5\nLatitude=7\n"s,
         "09A12", 7.0},
        {"Latitude=4\0"
         "5\n"s,
         "09A12", 4.0},
    };
    for (const Case& c : cases) {
        write_ini("[9A12]\n" + c.line);
        UNIT_T unit = fresh_unit();
        EXPECT_EQ(Unit_ini(&unit), 1);
        EXPECT_STREQ(unit.station, c.station) << testing::PrintToString(c.line);
        EXPECT_EQ(unit.ini_pos.lat, c.lat) << testing::PrintToString(c.line);
    }
}

TEST_F(IniTextTest, NulByteEndsAChannelLine) {
    using namespace std::string_literals;
    const std::string lines[] = {"Ch1Azm\0=90\n"s,
                                 "Ch1Azm=\0"
                                 "90\n"s,
                                 "Ch1\0Azm=90\n"s};
    for (const std::string& line : lines) {
        write_ini("[9A12]\n" + line);
        UNIT_T unit = fresh_unit();
        CHNLST_T chn;
        chn.unit = &unit;
        chn.unit_id = unit.unit_id;
        chn.channel = 0;
        EXPECT_EQ(Chn_ini(&chn), 1);
        EXPECT_FALSE(chn.azimuth) << testing::PrintToString(line);
    }
}

// A path that exists and opens but cannot be read (a folder) ends the
// reading like the end of the file: no message on the console.
TEST_F(IniTextTest, FolderAsIniFileSaysNothing) {
    FileIni = dir_.path().string();
    UNIT_T unit = fresh_unit();
    CHNLST_T chn;
    chn.unit = &unit;
    chn.unit_id = unit.unit_id;
    testing::internal::CaptureStdout();
    Unit_ini(&unit);
    Chn_ini(&chn);
    Unit_ini(&unit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(unit.station, "09A12");
}

// --------------------------------------------------------------- names

class StationNameTest : public testing::Test {
protected:
    pkrun::TempDir tmp;
    EVTLST_T evt;
    CHNLST_T chn;
    std::string saved_dir = DirOut;
    uint16_t saved_path = Path_option, saved_name = Name_option;

    StationNameTest() {
        DirOut = tmp.path().string() + "/";
        Path_option = 0;
        Name_option = 0;
        evt.unit_id = 0x9A12;
        chn.evt = &evt;
        chn.unit_id = 0x9A12;
        std::strcpy(chn.smpl_time_1st, "2005061130405678");
    }
    ~StationNameTest() override {
        DirOut = saved_dir;
        Path_option = saved_path;
        Name_option = saved_name;
    }
};

// Only an empty station or exactly five blanks stand for "no station"; any
// other text, a shorter run of blanks too, is printed right-aligned in five
// characters with its blanks as "_".
TEST_F(StationNameTest, OnlyEmptyOrFiveBlanksMeanNoStation) {
    struct Case {
        const char* station;
        const char* part;
    };
    const Case cases[] = {
        {"", "09A12"},     {"     ", "09A12"}, {" ", "_____"},     {"   ", "_____"},
        {"    ", "_____"}, {"  A", "____A"},   {"A    ", "A____"},
    };
    for (const Case& c : cases) {
        std::memset(evt.station, 0, sizeof evt.station);
        std::memcpy(evt.station, c.station, std::strlen(c.station));
        Chn_name_make(&chn);
        EXPECT_EQ(chn.sac.name, DirOut + "2005061130405678_" + c.part + "_1_1.sac")
            << "station '" << c.station << "'";
    }
}

// ---------------------------------------------------- sensor catalogue

// Make, model and short name of every row, in catalogue order.
TEST(SensorCatalogueText, EveryRowVerbatim) {
    struct Row {
        const char* make;
        const char* model;
        const char* short_name;
    };
    const Row rows[SENSOR_ROWS] = {
        {"-------", "-------", ""},
        {"Optical", "", "Optical-Mechan"},
        {"Kinemetrics", "FBA-1", "FBA-1"},
        {"Kinemetrics", "FBA-3", "FBA-3"},
        {"Kinemetrics", "FBA-11", "FBA-11"},
        {"Kinemetrics", "FBA-13", "FBA-13"},
        {"Kinemetrics", "FBA-13DH", "FBA-13DH"},
        {"Kinemetrics", "FBA-23", "FBA-23"},
        {"Kinemetrics", "FBA-23DH", "FBA-23DH"},
        {"Kinemetrics", "Episensor", "ES"},
        {"Kinemetrics", "Episensor US-U", "ES-U"},
        {"Sprengnether", "FBX-23", "FBX-23"},
        {"Sprengnether", "FBX-26", "FBX-26"},
        {"Terratech", "SSA 120", "SSA 120"},
        {"Terratech", "SSA 220", "SSA 220"},
        {"Terratech", "SSA 320", "SSA 320"},
        {"Wilcoxon", "731A", "731A"},
        {"Guralp", "CMG-5", "CMG-5"},
        {"Paktron", "Lark-S", "Lark-S"},
        {"Paktron", "Lark-TI", "Lark-TI"},
        {"Paktron", "Lark-T", "Lark-T"},
        {"Paktron", "Lark-W", "Lark-W"},
        {"Paktron", "Wren-S", "Wren-S"},
        {"Paktron", "Wren-T", "Wren-T"},
        {"Paktron", "Kite", "Kite"},
        {"Accelerometer", "Other", "Unknown Accel."},
        {"Kinemetrics", "SS-1", "SS-1"},
        {"Sprengnether", "S-3000", "S-3000"},
        {"Guralp", "CMG-1", "CMG-1"},
        {"Guralp", "CMG-3T", "CMG-3T"},
        {"Guralp", "CMG-3ESP", "CMG-3ESP"},
        {"Guralp", "CMG-40", "CMG-40"},
        {"Strecheisen", "STS-1", "STS-1"},
        {"Strecheisen", "STS-2", "STS-2"},
        {"Mark", "L-4", "L-4"},
        {"Mark", "L-22D", "L-22D"},
        {"Seismometer", "Other", "Unknown Seism."},
        {"Pressure", "", "Pressure Snsr."},
        {"Dilatometer", "", "Dilatometer"},
        {"Displacement", "Relative", "Rel. Displcmt."},
        {"Rotational", "", "Rotatnl. Snsr."},
        {"", "", "Unknown Sensor"},
    };
    for (int r = 0; r < SENSOR_ROWS; ++r) {
        EXPECT_STREQ(Sensor[r].make, rows[r].make) << "row " << r;
        EXPECT_STREQ(Sensor[r].model, rows[r].model) << "row " << r;
        EXPECT_STREQ(Sensor[r].short_name, rows[r].short_name) << "row " << r;
    }
}

}  // namespace
