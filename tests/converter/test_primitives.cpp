// BCD, byte-order and number primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "primitives.h"

using namespace pk;

TEST(Bcd, DigitsAndValues) {
    const uint8_t b1234[] = {0x12, 0x34};
    EXPECT_EQ(bcd2i(b1234, 2), 1234);
    EXPECT_EQ(bcd2i(b1234, 0), 0);
    EXPECT_EQ(bcdtoi(b1234, 2), 1234);
    // 999999 does not fit 16 bits: both readers wrap modulo 65536.
    const uint8_t nines[] = {0x99, 0x99, 0x99};
    EXPECT_EQ(bcd2i(nines, 3), 16959);
    EXPECT_EQ(bcdtoi(nines, 3), 16959);
}

TEST(Bcd, NibblesAboveNineAreUsedUnchanged) {
    const uint8_t bad[] = {0x1A, 0xFF};
    char text[5] = {};
    unbcd(text, bad, 2);
    EXPECT_EQ(std::string(text, 4), "1:??");
    // As values they count 10 to 15: 1*1000 + 10*100 + 15*10 + 15.
    EXPECT_EQ(bcd2i(bad, 2), 2165);
    EXPECT_EQ(bcdtoi(bad, 2), 2165);
}

TEST(ByteOrder, SwapAndReverse) {
    const uint8_t fffe[] = {0xFF, 0xFE};
    uint16_t raw;
    std::memcpy(&raw, fffe, 2);
    EXPECT_EQ(swap16(raw), -2);
    EXPECT_EQ(reverse(fffe, 2), 65534u);
    const uint8_t word[] = {0x01, 0x02, 0x03, 0x04};
    uint32_t w;
    std::memcpy(&w, word, 4);
    EXPECT_EQ(swap32(w), 0x01020304u);
    EXPECT_EQ(reverse(word, 4), 0x01020304u);
}

TEST(ByteOrder, ReverseRejectsOtherWidths) {
    const uint8_t word[] = {1, 2, 3, 4};
    testing::internal::CaptureStdout();
    EXPECT_EQ(reverse(word, 3), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "reverse: Incorrect no of bytes passed\n");
}

TEST(SecsSplit, PackedDirectoryTimes) {
    struct Case {
        uint8_t bytes[4];
        const char* text;
    };
    const Case cases[] = {
        {{0x2A, 0x01, 0x51, 0x80}, "2005002000000"}, {{0x00, 0x00, 0x00, 0x00}, "1984001000000"},
        {{0x00, 0x00, 0x0E, 0x11}, "1984001010001"},  // 3601 s
        {{0x01, 0x00, 0x00, 0x00}, "1984195042016"},  // low bit of b0 is bit 24 of S
        {{0xFF, 0xFF, 0xFF, 0xFF}, "2111389084031"},  // largest count, no range check
    };
    for (const auto& c : cases) {
        uint32_t packed;
        std::memcpy(&packed, c.bytes, 4);
        char text[14] = {};
        EXPECT_EQ(secs_split(packed, text), 13);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(Stof, NumbersAndFractions) {
    struct Case {
        const char* text;
        uint16_t n;
        float value;
    };
    const Case cases[] = {
        {"1/8", 0, 0.125f},
        {"100", 0, 100.0f},
        {"5/0", 0, 5.0f},
        {"12/4", 0, 3.0f},
        {"", 0, 0.0f},
        {"abc", 0, 0.0f},
        {"200 CON", 4, 200.0f},
        {" 0.1", 4, 0.1f},
        {"40.000001234", 4, 40.0f},  // only the field width counts
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(stof(c.text, c.n), c.value) << c.text;
    // Only the first 19 characters are read: the 20th digit is not part of the number.
    EXPECT_FLOAT_EQ(stof("0000000000000000001234567", 0), 1.0f);
}
