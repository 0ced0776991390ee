// Sensor catalogue look-up and the gain table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records.h"
#include "sensor_catalogue.h"

using namespace pk;

namespace {

uint16_t find(const char* make, const char* model) {
    // The copies stop one byte short of each field, so an overlong text is cut and the final byte
    // keeps the value CHNLST_T gives it on construction.
    CHNLST_T chn;
    std::strncpy(chn.sns_make, make, sizeof chn.sns_make - 1);
    std::strncpy(chn.sns_model, model, sizeof chn.sns_model - 1);
    return Sensor_find(&chn);
}

TEST(SensorFind, PrefixesIgnoringCase) {
    struct Case {
        const char* make;
        const char* model;
        uint16_t row;
    };
    // A row matches when its make and model both begin the channel's, not the other way round:
    // "PAKTRON Inc." finds a "Paktron" row, while "Pak" finds none and falls through to row 41,
    // whose empty texts begin anything. The lowest matching row wins, so reordering the catalogue
    // can change these numbers.
    const Case cases[] = {
        {"kinemetrics", "episensor", 9},
        {"Kinemetrics", "Episensor US-U", 9},  // shadowed by the shorter model
        {"Kinemetrics", "FBA-23DH", 7},
        {"Kinemetrics", "FBA-13", 2},
        {"KINEMETRICS", "ss-1", 26},
        {"Paktron", "Lark-TI", 19},
        {"Paktron", "Lark-T", 20},
        {"Paktron", "lark-s serial 12", 18},
        {"PAKTRON Inc.", "KITE", 24},  // the row's make begins the channel's
        {"Guralp", "CMG-40T", 31},
        {"Guralp", "CMG-3", 41},  // the channel's model is shorter than every row's
        {"Strecheisen", "STS-2", 33},
        {"Mark", "L-4C", 34},
        {"Optical", "", 1},
        {"optical", "anything", 1},
        {"Pressure", "PX-1", 37},
        {"-------", "-------", 0},
        {"", "STS-2", 41},
        {"", "", 41},
        {"Pak", "Lark-S", 41},
        {"Paktron", "", 41},
        {"Unknown", "Lark-S", 41},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(c.make, c.model), c.row) << c.make << " / " << c.model;
    }
}

TEST(SensorFind, EveryRowFoundByItsOwnTextsUnlessShadowed) {
    // Rows whose model begins with an earlier row's model of the same make.
    uint16_t expected_row[SENSOR_ROWS];
    // Starts with each row finding itself, then overwrites the five shadowed rows. A new row whose
    // model extends an earlier one of the same make needs its own entry below.
    for (uint16_t row = 0; row < SENSOR_ROWS; ++row) expected_row[row] = row;
    expected_row[4] = expected_row[5] = expected_row[6] = 2;  // FBA-1
    expected_row[8] = 7;                                      // FBA-23
    expected_row[10] = 9;                                     // Episensor
    for (uint16_t row = 0; row < SENSOR_ROWS; ++row) {
        const uint16_t expected = expected_row[row];
        EXPECT_EQ(find(Sensor[row].make, Sensor[row].model), expected) << "row " << row;
    }
}

TEST(SensorCatalogue, CatchAllAndNoSensorRows) {
    EXPECT_STREQ(Sensor[41].make, "");
    EXPECT_STREQ(Sensor[41].model, "");
    EXPECT_STREQ(Sensor[41].short_name, "Unknown Sensor");
    EXPECT_STREQ(Sensor[0].short_name, "");
    EXPECT_STREQ(Sensor[9].short_name, "ES");
    EXPECT_STREQ(Sensor[1].short_name, "Optical-Mechan");
}

TEST(SensorCatalogue, ConstantsOnlyForPaktronSensors) {
    struct Row {
        double freq, damp, vpu, fsa;
    };
    const Row lark{900.0, 0.1, 2.4, 10.0};
    const Row wren{1300.0, 0.1, 1.6, 10.0};
    const Row with_constants[] = {lark, {900.0, 0.1, 1.2, 5.0}, lark, lark, wren, wren, lark};
    for (uint16_t row = 0; row < SENSOR_ROWS; ++row) {
        const bool paktron = row >= 18 && row <= 24;
        // Row 18 is entry 0 and row 24 is entry 6. The condition is tested first, so row - 18 is
        // never used as an index outside that range.
        const Row expected = paktron ? with_constants[row - 18] : Row{0.0, 0.0, 0.0, 0.0};
        EXPECT_EQ(Sensor[row].freq, expected.freq) << "row " << row;
        EXPECT_EQ(Sensor[row].damp, expected.damp) << "row " << row;
        EXPECT_EQ(Sensor[row].vpu, expected.vpu) << "row " << row;
        EXPECT_EQ(Sensor[row].fsa, expected.fsa) << "row " << row;
        // Checks both directions: rows 18 to 24 all carry this make, and no other row does.
        EXPECT_EQ(paktron, std::strcmp(Sensor[row].make, "Paktron") == 0) << "row " << row;
    }
}

TEST(GainInfo, FactorForEveryGainCode) {
    // Codes 2 to 7 rise by a factor of 4 from 8, and codes 10 to 14 follow 10 to the power 0.6 *
    // (code - 9), rounded: code 12 gives 10^1.8 = 63.1. The comparison is exact, so the table must
    // hold these same float literals.
    const float expected[16] = {1.0f,   1.0f, 8.0f,  32.0f,  128.0f, 512.0f,  2048.0f, 8192.0f,
                                100.0f, 1.0f, 3.98f, 15.85f, 63.1f,  251.19f, 1000.0f, 1.0f};
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(Gain_info[code], expected[code]) << "code " << std::hex << code;
    }
}

}  // namespace
