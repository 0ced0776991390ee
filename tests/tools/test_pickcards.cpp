// pickcards run as a process: "elocate.dat" -> "fases.dat".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "golden_case.h"
#include "printf_edits.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// Builds fixed-column pick records, runs pickcards on them in a temporary directory and compares
// "fases.dat" byte for byte with the expected cards. One helper lays out an input record and
// another an output card, so a test states just the fields that matter to it. A successful run
// ends the file with a terminator record; after a failed one the tests look at what is left in the
// file, which depends on how far the run got. The last test draws random picks and derives record
// and card from the same values.
const std::string kProgram = "pickcards";
const std::string kTail = "                   0   0.0 ";  // columns 26-52
const std::string kTerminator = "                 10\n";

// One pick record with the fields in their columns (1-4, 13-14, 16-17,
// 19-20, 22-23, 25-26, 28-33, 44, 46, 56) and other text in the ignored
// columns.
std::string pick(const std::string& stid, const std::string& date_time,  // "YYMMDDHHMI"
                 const std::string& secs, char fase, char onda, char digit) {
    // The filler keeps the fields in place: eight dashes fill columns 5-12, " amp 1234 " fills
    // 34-43 and " weight: " fills 47-55. This holds only if stid has 4 characters, date_time 10
    // and secs 6; a shorter or longer argument shifts every later field.
    std::string l = stid + "--------" + date_time.substr(0, 2) + "/" + date_time.substr(2, 2) + "/" +
                    date_time.substr(4, 2) + " " + date_time.substr(6, 2) + ":" + date_time.substr(8, 2) +
                    ":" + secs + " amp 1234 " + fase + "-" + onda + " weight: " + digit;
    return l;
}

// The head must be 19 characters, as in "STA1PE+1 2401020304", and secs_cols 6, so that the tail
// begins in column 26.
std::string card(const std::string& head, const std::string& secs_cols) {
    return head + secs_cols + kTail + "\n";
}

TEST(PickCards, GoldenPicks) {
    // Layouts A and B, 05.200 and 00.500, 10.000 exactly, F5.3 overflow at
    // 9.9996, six asterisks at 100.0, negative seconds, implied decimals,
    // a tie (1.0625 -> 1.062, to even), rounding of the exact binary value
    // (2.0005 -> 2.000, 1.2345 -> 1.235), NaN, a blank line, a month with
    // a blank, a CR LF line end and text after column 56.
    toolrun::expect_golden(kProgram, "picks");
}

TEST(PickCards, PickFormatterMatchesColumns) {
    const std::string l = pick("ABCD", "9905121345", "12.345", 'P', 'I', '2');
    ASSERT_EQ(l.size(), 56u);
    EXPECT_EQ(l.substr(27, 6), "12.345");
    EXPECT_EQ(l[43], 'P');
    EXPECT_EQ(l[45], 'I');
    EXPECT_EQ(l[55], '2');
}

TEST(PickCards, SecondsTable) {
    // Values of 10 or more are written in six columns with three decimals, smaller ones as a
    // literal "0" and five columns. The choice is made before rounding: 9.9996 takes the short
    // form, rounds to 10.000, does not fit and gives "0*****". Likewise -0.5 fits as "-.500" but
    // -1.5 needs six columns. Without a decimal point the last three digits are decimals, so "1E1"
    // is 0.001 * 10 = 0.010 while "1.E1" is 10.
    struct {
        const char* in;   // columns 28-33
        const char* out;  // columns 20-25
    } cases[] = {
        {"12.345", "12.345"}, {"   5.2", "05.200"}, {"   0.5", "00.500"}, {"10.000", "10.000"},
        {"9.9996", "0*****"}, {"100.00", "******"}, {"  -0.5", "0-.500"}, {"  -1.5", "0*****"},
        {" 12345", "12.345"}, {"      ", "00.000"}, {"  1E1 ", "00.010"}, {" 1.E1 ", "10.000"},
        {"-0.000", "0-.000"}, {"9.9994", "09.999"}, {"99.999", "99.999"},
    };
    for (const auto& c : cases) {
        toolrun::TempDir dir;
        dir.write("elocate.dat", pick("STA1", "2401020304", c.in, 'P', 'E', '1') + "\n");
        const toolrun::Result r = toolrun::run(kProgram, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("fases.dat"), card("STA1PE+1 2401020304", c.out) + kTerminator) << c.in;
    }
}

TEST(PickCards, EmptyInputGivesOnlyTerminator) {
    toolrun::TempDir dir;
    dir.write("elocate.dat", "");
    // Old content longer than the new shows whether the file is cut to the new length: any
    // remainder would follow the terminator.
    dir.write("fases.dat", "old card\nold card\nold card\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("fases.dat"), kTerminator);
}

TEST(PickCards, AtMostHundredCards) {
    std::string in, expected;
    // Records 101 to 105 are valid, so a missed limit would show as extra cards; the bad record
    // appended after them would turn further reading into a failure.
    for (int i = 0; i < 105; ++i) {
        char stid[8];
        std::snprintf(stid, sizeof stid, "S%03d", i);
        in += pick(stid, "2401020304", "11.000", 'P', 'I', '1') + "\n";
        if (i < 100) expected += card(std::string(stid) + "PI+1 2401020304", "11.000");
    }
    // record 101 on would be a conversion error: it must not be read
    in += "BAD!        24 01 02 03 04 xx.xxx          P I         x\n";
    toolrun::TempDir dir;
    dir.write("elocate.dat", in);
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("fases.dat"), expected + kTerminator);
}

TEST(PickCards, ExistingOutputIsReplaced) {
    toolrun::TempDir dir;
    dir.write("fases.dat", std::string(5000, 'x') + "\n");
    dir.write("elocate.dat", pick("ABCD", "9905121345", "12.345", 'P', 'I', '2') + "\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("fases.dat"), card("ABCDPI+2 9905121345", "12.345") + kTerminator);
}

// Together with the next test this pins how the output is opened: it is created when absent, but
// an existing file is not emptied until the input has been opened.
TEST(PickCards, MissingInputStopsWithErrorAndKeepsExistingOutput) {
    toolrun::TempDir dir;
    dir.write("fases.dat", "previous content\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_GT(r.status, 0);  // an exit, not a crash
    EXPECT_NE(r.err.find("elocate.dat"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("fases.dat"), "previous content\n");
}

TEST(PickCards, MissingInputLeavesNewOutputEmpty) {
    toolrun::TempDir dir;
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("elocate.dat"), std::string::npos) << r.err;
    ASSERT_TRUE(dir.exists("fases.dat"));
    EXPECT_EQ(dir.read("fases.dat"), "");
}

// The third record fails on its weight digit 'x'. The two cards before it stay, the valid fourth
// record is not reached, and the old 3000 characters must be gone although the run failed. Records
// are counted from 1 in the message.
TEST(PickCards, ConversionErrorKeepsEarlierCardsAndWritesNoTerminator) {
    toolrun::TempDir dir;
    dir.write("fases.dat", std::string(3000, 'o') + "\n");
    dir.write("elocate.dat", pick("AAAA", "2401020304", "11.000", 'P', 'I', '1') + "\n" +
                                 pick("BBBB", "2401020304", " 5.000", 'S', 'E', '2') + "\n" +
                                 pick("CCCC", "2401020304", " 5.000", 'S', 'E', 'x') + "\n" +
                                 pick("DDDD", "2401020304", " 5.000", 'S', 'E', '3') + "\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_GT(r.status, 0);
    EXPECT_NE(r.err.find("elocate.dat"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("record 3"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("fases.dat"),
              card("AAAAPI+1 2401020304", "11.000") + card("BBBBSE+2 2401020304", "05.000"));
}

TEST(PickCards, BadSecondsIsConversionError) {
    toolrun::TempDir dir;
    // The comma keeps the field six columns wide, so the failure comes from the character itself
    // and not from shifted columns.
    dir.write("elocate.dat", pick("AAAA", "2401020304", "12,345", 'P', 'I', '1') + "\n");
    const toolrun::Result r = toolrun::run(kProgram, dir);
    EXPECT_GT(r.status, 0);
    EXPECT_NE(r.err.find("elocate.dat"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("fases.dat"), "");
}

// A generated pick: its record and the card expected from it. The seconds
// are written with three or four decimals or as six digits with three
// implied decimals; their value is the correctly rounded decimal (strtof),
// and the expected columns 20-25 come from printf.
struct GeneratedPick {
    std::string record;
    std::string card;
};

GeneratedPick generated_pick(std::mt19937& rng) {
    auto any_of = [&rng](const char* set, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += set[rng() % std::strlen(set)];
        return s;
    };
    const std::string stid = any_of("ABXYZ 019", 4);
    std::string date_time;
    // Five two-character groups whose first character may be a blank, such as " 5"; the card must
    // repeat them unchanged.
    for (int i = 0; i < 5; ++i) date_time += any_of(" 0123456789", 1) + any_of("0123456789", 1);
    // The range is -9999 to 99999, that is -9.999 to 99.999 seconds, which is as much as "%6.3f"
    // can write in six columns.
    const int thousandths = static_cast<int>(rng() % 109999) - 9999;
    char secs[16];
    std::string value_text;
    const unsigned form = rng() % 4;
    // Digits without a point: 12345 becomes " 12345" in the record and "12345e-3" for strtof, both
    // 12.345. A negative draw falls through to the last branch.
    if (form == 0 && thousandths >= 0) {
        std::snprintf(secs, sizeof secs, "%6d", thousandths);
        value_text = std::to_string(thousandths) + "e-3";
    } else if (form == 1) {  // four decimals, below 10: rounding and F5.3 overflow
        std::snprintf(secs, sizeof secs, "%6.4f", static_cast<double>(rng() % 100000) / 10000.0);
        value_text = secs;
    } else {
        std::snprintf(secs, sizeof secs, "%6.3f", thousandths / 1000.0);
        value_text = secs;
    }
    // Converting the text rounds once, straight to single precision. Going through a double would
    // round twice and could differ in the last bit, enough to change a printed tie.
    const float seconds = std::strtof(value_text.c_str(), nullptr);
    const char fase = any_of("PS ", 1)[0];
    const char onda = any_of("IE ", 1)[0];
    const char digit = any_of(" 0123456789", 1)[0];
    GeneratedPick g;
    g.record = pick(stid, date_time, secs, fase, onda, digit) + any_of(" x", 3);
    const std::string columns =
        seconds >= 10.0f ? printf_edits::fixed(seconds, 6, 3) : "0" + printf_edits::fixed(seconds, 5, 3);
    // A blank weight column is read as 0, so the card shows '0' there.
    g.card = card(stid + fase + onda + "+" + (digit == ' ' ? '0' : digit) + " " + date_time, columns);
    return g;
}

TEST(PickCards, GeneratedPicksGiveTheirCards) {
    std::mt19937 rng(8101u);
    // Each run holds exactly 100 records, the most that pickcards converts, so every generated
    // pick must yield a card.
    for (int run = 0; run < 5; ++run) {
        std::string in, expected;
        for (int i = 0; i < 100; ++i) {
            const GeneratedPick g = generated_pick(rng);
            in += g.record + (rng() % 5 == 0 ? "\r\n" : "\n");
            expected += g.card;
        }
        toolrun::TempDir dir;
        dir.write("elocate.dat", in);
        const toolrun::Result r = toolrun::run(kProgram, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(toolrun::visible(dir.read("fases.dat")), toolrun::visible(expected + kTerminator));
    }
}

}  // namespace
