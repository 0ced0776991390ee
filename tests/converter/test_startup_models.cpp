// Second look at the start-up, the fatal endings, the log and QC files: the
// switch table, path derivation, exit statuses, the head line, the block
// dumps and the QC blocks.  The expected texts here are built from the
// documented printf formats and rules by models written in this file, not from the golden
// files of the other tests, so that a golden text that shares a mistake with
// the code does not hide it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_open.h"
#include "golden_text.h"
#include "log_file.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "pk_run.h"
#include "qcc_file.h"
#include "records.h"
#include "recording_samples.h"
#include "run_counters.h"
#include "run_state_fixture.h"
#include "run_settings.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

const std::string Pk_sac = PK_SAC_PATH;

// printf into a std::string.
__attribute__((format(printf, 1, 2))) std::string fmt(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // A negative return from vsnprintf means a formatting error and gives an empty string here,
    // not a huge length.
    return std::string(buf, static_cast<size_t>(std::max(n, 0)));
}

// Creates the file or empties an existing one, then fills it with the given number of "Z" bytes.
// The default of 0 leaves an empty file, which is enough where a test needs just the file's
// presence.
void touch(const fs::path& p, size_t bytes = 0) {
    std::ofstream out(p, std::ios::binary);
    out << std::string(bytes, 'Z');
}

// ---- Model of the head line ---------------------------------------------

std::string digits(const uint8_t* p, size_t off, size_t nbytes) {
    // Each nibble is added to '0' without a range check, so nibbles above 9 come out as the
    // characters that follow '9' in ASCII: 0x1B gives "1;". The random head line test feeds such
    // bytes on purpose, so the log's own digits have to come out the same way.
    std::string s;
    for (size_t i = 0; i < nbytes; ++i) {
        s += char('0' + (p[off + i] >> 4));
        s += char('0' + (p[off + i] & 0x0F));
    }
    return s;
}

// Nibbles above 9 keep their decimal weight, so 0x1B counts as 1 * 10 + 11 = 21. Two bytes reach
// at most 165 * 100 + 165 = 16665, so the reduction to 16 bits changes nothing for the one- and
// two-byte calls in these tests.
unsigned bcd_value(const uint8_t* p, size_t off, size_t nbytes) {
    unsigned v = 0;
    for (size_t i = 0; i < nbytes; ++i) v = v * 100 + (p[off + i] >> 4) * 10 + (p[off + i] & 0x0F);
    return v % 65536;
}

// Builds one head line as fixed-width columns, so that lines of all packet types stay aligned.
// With valid BCD and a one-digit D value it is 96 characters plus CR LF. The type decides which
// columns are filled; a column that does not apply becomes blanks of the same width. Neither the
// global sign nor Blk_cnt is read here: callers pass both, which lets them predict a line before
// the code under test changes those globals.
std::string model_head(const uint8_t* p, int type, int sgn, uint32_t blk) {
    std::string s(reinterpret_cast<const char*>(p), 2);
    s += sgn == 0 ? ' ' : (sgn < 0 ? '-' : '+');
    // Six BCD bytes give twelve digits, cut as day (3), hour (2), minute (2), second (2) and
    // millisecond (3): 010 01 00 59 250 prints as 010:01:00:59.250. The two digits before the day
    // come from byte 3.
    const std::string t = digits(p, 6, 6);
    s += digits(p, 3, 1) + ":" + t.substr(0, 3) + ":" + t.substr(3, 2) + ":" + t.substr(5, 2) + ":" +
         t.substr(7, 2) + "." + t.substr(9, 3);
    // A data packet has three more time digits here. They are the second to fourth digits of the
    // BCD at byte 24 when bit 0x08 of byte 22 is set, so bytes 12 34 56 78 give "234"; without the
    // bit they are "000". Other types leave three blanks.
    if (type == 3)
        s += (p[22] & 0x08) ? digits(p, 24, 4).substr(1, 3) : "000";
    else
        s += "   ";
    s += " X:" + digits(p, 2, 1);
    // The unit number is binary, high byte first, not BCD: bytes 5A 01 print as 5A01. This is why
    // the random packets leave bytes 4 and 5 out when they force valid BCD.
    s += fmt(" U:%04X", unsigned(p[4]) << 8 | p[5]);
    // Types 1, 2, 3, 11 and 12 are EH, ET, DT, NH and NT in the order of Codes. The others get 32
    // blanks, the width of the whole group from " E:" to the " G:" value.
    if (type == 1 || type == 2 || type == 3 || type == 11 || type == 12) {
        s += " E:" + digits(p, 16, 2);
        s += " D:" + std::to_string(bcd_value(p, 18, 1) + 1);
        if (type == 3) {
            // The packet counts channels from 0 and the line from 1, in a single character:
            // channel 8 shows "9", channel 9 shows "A", channel 34 shows "Z". Higher channels go
            // on through the character codes after "Z", which keeps the column one character wide.
            const unsigned c = bcd_value(p, 19, 1) + 1;
            s += " C:";
            s += c <= 9 ? char('0' + c) : char('A' + (c - 10));
            s += fmt(" S:%04u", bcd_value(p, 20, 2));
        } else {
            // Eleven blanks stand for " C:" with its one character (4) and " S:" with its four
            // digits (7), so the F and G columns stay in place for types without a channel.
            s += std::string(11, ' ');
        }
        s += fmt(" F:%02X G:%02X", p[23], p[22]);
    } else {
        s += std::string(32, ' ');
    }
    s += " L:" + digits(p, 12, 2) + " N:" + digits(p, 14, 2);
    s += fmt(" B:%010lu", static_cast<unsigned long>(blk));
    return s + "\r\n";
}

// A packet's type number is its position here plus one, so the order matters: DT is type 3 and SH
// type 4. The tests use Codes[type - 1] to go back from a type to its two letters.
const char* const Codes[] = {"EH", "ET", "DT", "SH", "SC", "DS", "CD", "OM", "AD", "DR", "NH", "NT", "FD"};

class StartupModel : public pkrun::RunStateTest {
protected:
    // The pointer is cleared before the base class cleans up, so that the cleanup does not meet a
    // stream the test has already closed.
    void TearDown() override {
        FdQcc = nullptr;  // a memory stream of the test, closed by it
        RunStateTest::TearDown();
    }
};

}  // namespace

// ---- Switch table ------------------------------------------------------------

namespace {
// The defaults are the settings expected right after Settings_reset. The model therefore changes
// just the field its switch controls, and a switch that also altered some other listed setting
// would fail the comparison.
struct Expect {
    bool ok;
    // Settings after the switch (checked only when ok).
    uint8_t verbose = 1, log_dt = 0;
    uint16_t log_on = 1, qcc_on = 0, name = 0, path = 0;
};

// Only the first character decides, so "YES" is 1, "n-" is 0 and "-1" is 0 as well. An empty value
// or any other first character, such as the "0" of "007", gives -1, which the caller turns into a
// refused switch.
int flag_of(const std::string& v) {
    if (v.empty()) return -1;
    switch (v[0]) {
        case 'Y':
        case 'y':
        case '+': return 1;
        case 'N':
        case 'n':
        case '-': return 0;
        default: return -1;
    }
}

// Predicts from the letter and its value whether Switch_apply accepts the switch and which of the
// listed settings it changes. The letter's case does not matter, and letters without a case here
// are refused.
Expect model_switch(char letter, const std::string& v) {
    Expect e{true};
    switch (std::toupper(static_cast<unsigned char>(letter))) {
        case 'D':
        case 'L':
        case 'Q':
        case 'V': {
            const int f = flag_of(v);
            if (f < 0) return Expect{false};
            const char u = char(std::toupper(static_cast<unsigned char>(letter)));
            if (u == 'D') e.log_dt = uint8_t(f);
            if (u == 'L') e.log_on = uint16_t(f);
            if (u == 'Q') e.qcc_on = uint16_t(f);
            if (u == 'V') e.verbose = uint8_t(f);
            return e;
        }
        // These letters are accepted with any value, even an empty or senseless one, and leave the
        // settings in Expect alone. What R, S and T store is checked in the sample count test
        // below.
        case 'F':
        case 'G':
        case 'H':
        case 'R':
        case 'S':
        case 'T': return e;
        case 'N': {
            const char c = v.empty() ? '\0' : v[0];
            // strchr also finds the terminating zero of its string, so an empty value would count
            // as a match for "0" without the separate test for '\0'. As it stands, an empty value
            // ends in the refusal below.
            if (std::strchr("0AaNn-", c) && c != '\0') return e;
            if (std::strchr("1Ii", c) && c != '\0') {
                e.name = 1;
                return e;
            }
            return Expect{false};
        }
        // Trailing text is ignored and a value without digits counts as 0, so "X", "0x10" and an
        // empty value all select 0. "007" is 7 and is refused, while "+4" and " 3" are accepted.
        case 'P': {
            // leading decimal integer with optional sign, as unsigned 16-bit
            size_t i = 0;
            while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
            bool neg = false;
            if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
            long long n = 0;
            // The bound on n ends the loop on very long numbers, so n stays below 1,000,000 and
            // cannot overflow.
            while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && n < 100000)
                n = n * 10 + (v[i++] - '0');
            // The conversion to 16 bits comes before the range test, so negative numbers need no
            // test of their own: "-1" becomes 65535, which is above 4 and refused.
            const uint16_t u = uint16_t(neg ? -n : n);
            if (u > 4) return Expect{false};
            e.path = u;
            return e;
        }
        default: return Expect{false};
    }
}
}  // namespace

TEST_F(StartupModel, SwitchTableForEveryLetterAndManyValues) {
    const std::vector<std::string> values = {"",   "Y",   "y",  "+",  "N",  "n",  "-",    "0",   "1",
                                             "A",  "a",   "I",  "i",  "2",  "X",  "x",    "5",   "4",
                                             "-1", "YES", "NO", "n-", "+4", " 3", "0x10", "007", "?"};
    std::string letters;
    // Adding 32 turns an ASCII capital into its small letter. Together with the four signs below
    // this makes 56 letters, each tried with 27 values.
    for (char c = 'A'; c <= 'Z'; ++c) letters += c, letters += char(c + 32);
    letters += "?0-!";
    for (const char letter : letters) {
        for (const auto& v : values) {
            // Every combination starts from the defaults; otherwise a setting left by the previous
            // switch would be compared with a model that knows nothing of it.
            Settings_reset();
            const std::string arg = std::string("-") + letter + v;
            const Expect e = model_switch(letter, v);
            EXPECT_EQ(Switch_apply(arg.c_str()), e.ok) << arg;
            // After a refused switch the settings are not compared, since the model says nothing
            // about them.
            if (!e.ok) continue;
            EXPECT_EQ(Verbose, e.verbose) << arg;
            EXPECT_EQ(Log_dt, e.log_dt) << arg;
            EXPECT_EQ(Log_on, e.log_on) << arg;
            EXPECT_EQ(Qcc_on, e.qcc_on) << arg;
            EXPECT_EQ(Name_option, e.name) << arg;
            EXPECT_EQ(Path_option, e.path) << arg;
        }
    }
    Settings_reset();
    // A dash with no letter after it is refused.
    EXPECT_FALSE(Switch_apply("-"));
}

TEST_F(StartupModel, SampleCountsReadLikeStrtoulWithAutomaticBase) {
    // The base follows the prefix: 0x is hexadecimal, a leading 0 octal, anything else decimal,
    // and reading stops at the first character that does not fit. "08" is therefore 0, because 8
    // is not an octal digit, and "1e3" is 1. Text without a number gives 0, and "-1" wraps to the
    // largest 32-bit value.
    const std::vector<std::pair<const char*, uint32_t>> cases = {{"0x10", 16},
                                                                 {"0X1f", 31},
                                                                 {"010", 8},
                                                                 {"08", 0},
                                                                 {"0", 0},
                                                                 {"", 0},
                                                                 {"x", 0},
                                                                 {"0x", 0},
                                                                 {"12abc", 12},
                                                                 {" 7", 7},
                                                                 {"+7", 7},
                                                                 {"-1", 4294967295u},
                                                                 {"4294967295", 4294967295u},
                                                                 {"0xFFFFFFFF", 4294967295u},
                                                                 {"1e3", 1},
                                                                 {"9", 9}};
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(Cmd_unsigned(text), want) << text;
        Settings_reset();
        // One switch is given as a capital and the other as a small letter, so the same loop also
        // shows that both cases reach the number reader.
        ASSERT_TRUE(Switch_apply((std::string("-S") + text).c_str()));
        ASSERT_TRUE(Switch_apply((std::string("-t") + text).c_str()));
        EXPECT_EQ(Smp_limit, want) << text;
        EXPECT_EQ(Smp_skip, want) << text;
    }
    Settings_reset();
    // A rate may be written as a quotient: 1/8 is stored as 0.125.
    ASSERT_TRUE(Switch_apply("-R1/8"));
    EXPECT_FLOAT_EQ(Smp_rate_cmd, 0.125f);
    ASSERT_TRUE(Switch_apply("-r40"));
    EXPECT_FLOAT_EQ(Smp_rate_cmd, 40.0f);
}

TEST_F(StartupModel, BaseNameIsLastComponentWithoutLastExtension) {
    // The folder part goes first and then the text from the last dot on. In that order the dot of
    // the folder in "a.b/run" is not taken for an extension. A name that begins with its only dot
    // becomes empty, and "a/.b.c" keeps ".b".
    const std::vector<std::pair<std::string, std::string>> cases = {{"data/run.2012.001.dat", "run.2012.001"},
                                                                    {"run", "run"},
                                                                    {"a.b/run", "run"},
                                                                    {"/abs/x.y", "x"},
                                                                    {"dir/", ""},
                                                                    {".", ""},
                                                                    {"..", "."},
                                                                    {"a/.b.c", ".b"},
                                                                    {"run.", "run"},
                                                                    {"", ""}};
    for (const auto& [in, want] : cases) EXPECT_EQ(Base_name(in), want) << in;
}

TEST_F(StartupModel, IniPathOrder) {
    pkrun::TempDir tmp;
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end; later tests would otherwise run inside a temporary folder that has been deleted.
    const fs::path old = fs::current_path();
    // The look-up is tested from the lowest priority up, because the folder starts without a
    // pku.ini. Once the file is created further down, the program's folder no longer has a say.
    fs::current_path(tmp.path());
    // 3: beside the program (up to and including its last "/"), or bare.
    EXPECT_EQ(Ini_path(nullptr, "/D", "/opt/bin/pk_sac"), "/opt/bin/pku.ini");
    EXPECT_EQ(Ini_path(nullptr, "/D", "pk_sac"), "pku.ini");
    EXPECT_EQ(Ini_path(nullptr, "/D", "./pk_sac"), "./pku.ini");
    EXPECT_EQ(Ini_path(nullptr, "/D", ""), "pku.ini");
    // 2: a pku.ini in the working directory, named through DirOrg.
    touch(tmp.path() / "pku.ini");
    // The file is found in the real working directory, but the returned path is built from the
    // "/D" argument. The two differ here, so the result shows which of them names the file.
    EXPECT_EQ(Ini_path(nullptr, "/D", "/opt/bin/pk_sac"), "/D/pku.ini");
    // 1: PKU wins, unchanged, even when empty.
    EXPECT_EQ(Ini_path("x//y.ini", "/D", "/opt/bin/pk_sac"), "x//y.ini");
    // An empty PKU still counts as set and is returned as it is; only a null pointer lets the
    // search go on.
    EXPECT_EQ(Ini_path("", "/D", "/opt/bin/pk_sac"), "");
    fs::current_path(old);
}

// The system-wide station file (/etc/seismo-toolchest/pku.ini in pk_sac,
// a file of a temporary folder here) comes last: after PKU, the working
// directory and the program's folder, and only when it exists.
TEST_F(StartupModel, SystemIniFileIsLookedForLast) {
    pkrun::TempDir tmp;
    const fs::path work = tmp.path() / "work";
    const fs::path bin = tmp.path() / "bin";
    const fs::path etc = tmp.path() / "etc";
    fs::create_directories(work);
    fs::create_directories(bin);
    fs::create_directories(etc);
    // No program is created at this path. Ini_path gets it as text, from which the folder of the
    // program is taken.
    const std::string program = (bin / "pk_sac").string();
    const std::string beside = (bin / "pku.ini").string();
    const std::string system = (etc / "pku.ini").string();
    const fs::path old = fs::current_path();
    fs::current_path(work);
    struct Case {
        const char* what;
        const char* pku;
        bool in_work, in_bin, in_etc;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"none anywhere: the folder of the program, named as missing", nullptr, false, false, false, beside},
        {"only the system file", nullptr, false, false, true, system},
        {"the program's folder before the system file", nullptr, false, true, true, beside},
        {"the working directory before the system file", nullptr, true, false, true, "/W/pku.ini"},
        {"PKU before the system file, even when missing", "/no/such.ini", false, false, true, "/no/such.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three places are emptied first, so that each case sees just the files its own flags
        // create. fs::remove is content when there is nothing to remove.
        fs::remove(work / "pku.ini");
        fs::remove(beside);
        fs::remove(system);
        if (c.in_work) touch(work / "pku.ini");
        if (c.in_bin) touch(beside);
        if (c.in_etc) touch(system);
        EXPECT_EQ(Ini_path(c.pku, "/W", program, system), c.want);
    }
    // A program run through PATH ("pk_sac", no folder) finds the system file.
    fs::remove(work / "pku.ini");
    // The last case above left the system file in place. With the working directory emptied and a
    // program name without a folder, it is the one candidate that exists.
    EXPECT_EQ(Ini_path(nullptr, "/W", "pk_sac", system), system);
    fs::current_path(old);
}

// ---- Head line, dumps -----------------------------------------------------------

TEST_F(StartupModel, HeadLineMatchesTheModelForRandomPackets) {
    // The fixed seed makes a run repeatable, so the round number in a failure message is enough to
    // find the same packet again.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 4000; ++round) {
        uint8_t p[PKT_SIZE];
        for (auto& b : p) b = uint8_t(byte(rng));
        // The type runs through 1 to 13 in turn, so each head line layout is met about 300 times
        // in the 4,000 rounds.
        const int type = 1 + round % 13;
        p[0] = uint8_t(Codes[type - 1][0]);
        p[1] = uint8_t(Codes[type - 1][1]);
        // Mostly valid BCD, sometimes any nibble.
        if (round % 3 != 0)
            for (size_t i = 2; i < 22; ++i)
                if (i != 4 && i != 5) p[i] = uint8_t((byte(rng) % 10) << 4 | byte(rng) % 10);
        if (round % 5 == 0) p[22] ^= 0x08;
        // Values from -3 to 3 show that the mark depends on the sign of the number and not on its
        // size: -3 and -1 both print "-".
        const int sgn = round % 7 - 3;
        const uint32_t blk = uint32_t(rng());
        sign = sgn;
        Blk_cnt = blk;
        const std::string line = golden::written([&](FILE* fp) { log_head(fp, p, type, 0); });
        ASSERT_EQ(line, model_head(p, type, sgn, blk)) << "round " << round << " type " << type;
        // log_head must clear the global sign once it has printed it. The marker would otherwise
        // turn up again on later head lines; the process tests below rely on it appearing once.
        ASSERT_EQ(sign, 0);
    }
}

TEST_F(StartupModel, ValidHeadLinesAreNinetySixCharactersForEveryType) {
    for (int type = 1; type <= 13; ++type) {
        for (int ch = 0; ch <= 99; ++ch) {
            pb::Header h;
            h.channel = ch;
            h.flags = uint8_t(ch % 2 ? 0x08 : 0x00);
            h.format = 0xC0;
            const pb::Packet p = pb::make_packet(Codes[type - 1], h);
            const std::string line = golden::written([&](FILE* fp) { log_head(fp, p.data(), type, 0); });
            // 98 is 96 columns plus CR LF. The columns add up to 25 for code, mark and time, 12
            // for X and U, 32 for the event group, 14 for L and N, and 13 for B.
            ASSERT_EQ(line.size(), 98u) << Codes[type - 1] << " " << ch << " [" << line << "]";
            if (type == 3) {
                // The event group starts at column 37; E takes 7 columns and D takes 4, which puts
                // " C:" at 48 and its character at 51. Channel 8 must show "9" and channel 9 "A".
                const char c = line[51];
                ASSERT_EQ(line.substr(48, 3), " C:");
                ASSERT_EQ(c, ch + 1 <= 9 ? char('1' + ch) : char('A' + ch + 1 - 10));
            }
        }
    }
}

TEST_F(StartupModel, HexDumpMatchesTheModel) {
    std::mt19937 rng(7);
    uint8_t p[PKT_SIZE];
    for (auto& b : p) b = uint8_t(rng());
    std::string want;
    // One line covers 16 bytes, with a dash after the eighth. The body is 48 characters of hex, 2
    // for the dash, 2 blanks and 16 for the text column, 68 in all. Bytes outside 32 to 126 show
    // as dots there, so control bytes cannot break the layout.
    for (size_t off = 0; off < PKT_SIZE; off += 16) {
        std::string body;
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8) body += "- ";
            body += fmt("%02X ", p[off + i]);
        }
        body += "  ";
        for (size_t i = 0; i < 16; ++i)
            body += (p[off + i] >= 32 && p[off + i] <= 126) ? char(p[off + i]) : '.';
        ASSERT_EQ(body.size(), 68u);
        want += fmt("     %03zX   ", off) + body + "\r\n";
    }
    // The dump ends with an empty line that parts it from the next entry. The last argument of
    // log_block chooses the form of the dump: 0 gives this hex form here, 4 the text form in the
    // next test.
    want += "\r\n";
    EXPECT_EQ(golden::written([&](FILE* fp) { log_block(fp, p, 0); }), want);
}

TEST_F(StartupModel, TextDumpMatchesTheModelForRandomTexts) {
    std::mt19937 rng(99);
    // CR LF is listed twice to make line ends frequent. The choice below uses sizeof alphabet - 1,
    // so the string's own terminating zero is never drawn.
    const char alphabet[] = "ab \r\n\r\n\t\x01\xff";
    for (int round = 0; round < 3000; ++round) {
        pb::Packet p = pb::make_packet("SH");
        for (size_t i = 24; i < PKT_SIZE; ++i) p.u8(i, uint8_t(alphabet[rng() % (sizeof alphabet - 1)]));
        // Byte counts 25 to 1024, and some above (taken as 1024).
        unsigned n = round % 10 == 0 ? 1025 + rng() % 8975 : 25 + rng() % 1000;
        // Forces the exact limit now and then, since the random counts seldom hit it. Counts above
        // it come from 1025 to 9999, the most that two BCD bytes can hold.
        if (round % 50 == 1) n = 1024;
        p.bcd(12, n, 2);
        const uint8_t* b = p.data();
        const size_t m = std::min<size_t>(n, 1024);
        std::string want = "     ";
        for (size_t i = 24; i < m; ++i) {
            // Line ends as they are, other bytes outside printable ASCII as "?".
            const bool kept = b[i] == '\r' || b[i] == '\n' || (b[i] >= 0x20 && b[i] < 0x7F);
            want += kept ? char(b[i]) : '?';
            // The indent follows each line feed at once, even when that is the last byte, so a
            // text that ends its own line is followed by five blanks before the closing empty
            // line.
            if (b[i] == '\n') want += "     ";
        }
        // A text that does not end in a line feed gets its line closed here. The count is at least
        // 25, so m - 1 is always a byte of the text.
        if (b[m - 1] != '\n') {
            if (b[m - 2] != '\r') want += '\r';
            want += '\n';
        }
        want += "\r\n";
        ASSERT_EQ(golden::written([&](FILE* fp) { log_block(fp, b, 4); }), want) << "n=" << n;
    }
}

// ---- QC block model -------------------------------------------------------------

namespace {
struct QcChan {
    uint16_t number;
    std::vector<int32_t> samples;
};

// The two texts (unit, main) of one QC block, for a channel ring
// in the order given, walk starting at `start`.
std::pair<std::string, std::string> model_qcc(uint16_t unit_id, const std::vector<QcChan>& ring, size_t start,
                                              const std::string& first_line, bool bad) {
    // Both texts hold the same rows under the same column heading, but only the unit text has the
    // first line and a closing blank line. In the unit text a row is labelled "Channel"; in the
    // main text, which collects several units, it starts with the unit number.
    std::string u = first_line, m;
    const std::string cols =
        "\r\n                        Min          Max        Range         Mean       St Dev";
    u += cols;
    m += cols;
    // An event marked bad gets the single placeholder row even when it has channels with samples,
    // exactly like an event with no channel.
    if (ring.empty() || bad) {
        u += "\r\n   Channel --- 0000000.0000 0000000.0000 0000000.0000 0000000.0000 0000000.0000\r\n\r\n";
        m += fmt("\r\n   %04X    ---", unit_id) +
             " 0000000.0000 0000000.0000 0000000.0000 0000000.0000 0000000.0000";
        return {u, m};
    }
    size_t s = start;
    // The walk moves on by one when the start channel's number is not below the next one's. In a
    // ring of 0, 1, 2 a start at 2 moves to 0 and prints in order, while a start at 1 stays and
    // prints 1, 2, 0. A lone channel is its own neighbour, and the modulus brings it back to
    // itself.
    if (ring[s].number >= ring[(s + 1) % ring.size()].number) s = (s + 1) % ring.size();
    for (size_t k = 0; k < ring.size(); ++k) {
        const QcChan& c = ring[(s + k) % ring.size()];
        u += fmt("\r\n   Channel %2u:", c.number);
        m += fmt("\r\n   %04X    %2u:", unit_id, c.number);
        std::string stats;
        // The standard deviation divides by n - 1, so fewer than two samples would mean a division
        // by zero or worse. Such channels get a row of zeros instead, even if their one sample has
        // a value.
        if (c.samples.size() > 1) {
            double sum = 0, sq = 0, mn = 2147483647.0, mx = -2147483647.0;
            for (int32_t x : c.samples) {
                sum += double(x);
                sq += double(x) * double(x);
                mn = std::min(mn, double(x));
                mx = std::max(mx, double(x));
            }
            const double n = double(c.samples.size());
            // The variance comes from the running sums, so no second pass is needed. For 1, 2, 3,
            // 4, 10, -10 the sum is 10 and the square sum 230, so v = 230 - 100 / 6 = 213.33 and
            // the deviation is the root of 213.33 / 5, about 6.532. Rounding can push v just below
            // zero for nearly equal samples, and the clamp keeps sqrt from returning NaN.
            double v = sq - (sum * sum) / n;
            if (v < 0) v = 0;
            stats = fmt(" %12.4f %12.4f %12.4f", mn, mx, mx - mn) +
                    fmt(" %12.4f %12.4f", sum / n, std::sqrt(v / (n - 1)));
        } else {
            stats = " 00000000.0000 00000000.0000 00000000.0000 00000000.0000 00000000.0000";
        }
        u += stats;
        m += stats;
    }
    u += "\r\n\r\n";
    return {u, m};
}
}  // namespace

TEST_F(StartupModel, QcBlocksMatchTheModelForRandomEvents) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        UNIT_T unit;
        unit.unit_id = uint16_t(rng());
        EVTLST_T evt;
        evt.unit = &unit;
        evt.unit_id = unit.unit_id;
        evt.evt_no = uint16_t(rng() % 10000);
        // Round 0 is both bad and without channels. Later rounds meet the two conditions mostly
        // apart, so each of them is also tested alone.
        evt.bad = round % 11 == 0;
        const size_t nch = round % 13 == 0 ? 0 : 1 + rng() % 6;
        std::vector<QcChan> model;
        std::vector<uint16_t> numbers(32);
        // Shuffling 0 to 31 gives channel numbers that are distinct but in no order, which
        // exercises the choice of the first channel in the walk.
        for (uint16_t i = 0; i < 32; ++i) numbers[i] = i;
        std::shuffle(numbers.begin(), numbers.end(), rng);
        std::vector<std::unique_ptr<CHNLST_T>> chans;
        for (size_t i = 0; i < nch; ++i) {
            QcChan q{numbers[i], {}};
            // About a quarter of the channels get 0 or 1 samples, so the row of zeros is tested
            // often. The random shift in the next line spreads the sample sizes from a few units
            // to the full 32-bit range.
            const size_t count = rng() % 4 == 0 ? rng() % 2 : rng() % 300;
            for (size_t k = 0; k < count; ++k) q.samples.push_back(int32_t(rng()) >> (rng() % 32));
            auto c = std::make_unique<CHNLST_T>();
            c->channel = q.number;
            Qcc_init(c.get());
            for (int32_t s : q.samples) {  // as the SAC writer accumulates
                const double x = s;
                ++c->cnt;
                c->qcc_sum += x;
                c->qcc_sq_sum += x * x;
                if (x < c->qcc_min) c->qcc_min = x, c->qcc_min_ndx = c->cnt;
                if (x > c->qcc_max) c->qcc_max = x, c->qcc_max_ndx = c->cnt;
            }
            // The channels are held by pointer, so their addresses stay valid while the vector
            // grows; the links of the ring set below depend on that.
            chans.push_back(std::move(c));
            model.push_back(q);
        }
        // Closes the ring in both directions; a single channel points to itself both ways. Adding
        // nch before subtracting 1 keeps the unsigned index from wrapping at i = 0.
        for (size_t i = 0; i < nch; ++i) {
            chans[i]->nxt = chans[(i + 1) % nch].get();
            chans[i]->prv = chans[(i + nch - 1) % nch].get();
        }
        const size_t start = nch ? rng() % nch : 0;
        evt.chn = nch ? chans[start].get() : nullptr;

        const bool has_et = round % 2 == 0;
        pb::Header h;
        h.unit = unit.unit_id;
        h.event = evt.evt_no;
        pb::Packet pkt = pb::make_packet("ET", h);
        // With any other type code the packet is not accepted as the event's trailer. Qcc_store
        // must then write the note in place of the head line and also print it on the console.
        if (!has_et) pkt.type("XX");
        Blk_cnt = uint32_t(round);
        sign = round % 3 - 1;
        // The expected line has to be built before Qcc_store runs, because writing the head line
        // clears sign.
        const std::string first = has_et ? model_head(pkt.data(), 2, sign, Blk_cnt)
                                         : fmt("No ET block for U:%04X E:%04u\r\n", evt.unit_id, evt.evt_no);
        const std::string console_want =
            has_et ? "" : fmt("\nNo ET block for U:%04X E:%04u", evt.unit_id, evt.evt_no);
        const auto [want_u, want_m] = model_qcc(unit.unit_id, model, start, first, evt.bad);

        char *ub = nullptr, *mb = nullptr;
        size_t us = 0, ms = 0;
        unit.qcc_fp = open_memstream(&ub, &us);
        FdQcc = open_memstream(&mb, &ms);
        testing::internal::CaptureStdout();
        Qcc_store(unit.qcc_fp, &unit, &evt, pkt.data());
        const std::string console = testing::internal::GetCapturedStdout();
        // The buffer and size of a memory stream are only final after a flush or close, so the
        // texts are copied after this. The buffers belong to the caller and are freed once copied.
        std::fclose(unit.qcc_fp);
        std::fclose(FdQcc);
        FdQcc = nullptr;
        const std::string got_u(ub, us), got_m(mb, ms);
        std::free(ub);
        std::free(mb);
        ASSERT_EQ(console, console_want) << round;
        ASSERT_EQ(got_u, want_u) << round;
        ASSERT_EQ(got_m, want_m) << round;
        // The statistics are left as they are.
        for (size_t i = 0; i < nch; ++i) ASSERT_EQ(chans[i]->cnt, model[i].samples.size());
    }
}

// ---- pk_sac as a process ------------------------------------------------------------

namespace {
// pk_sac in dir with PKU unset, started as argv0 (its argv[0]).
pkrun::Options as_run(const fs::path& dir, const std::string& argv0 = "") {
    pkrun::Options opt;
    opt.workdir = dir;
    opt.env = {"PKU"};
    opt.argv0 = argv0;
    return opt;
}

pkrun::Result run_as(const std::string& argv0, const std::vector<std::string>& args, const fs::path& dir) {
    return pkrun::run(Pk_sac, args, as_run(dir, argv0));
}

// Links in the temporary folder's path are resolved, because the expected texts are compared with
// the working directory as the program prints it.
std::string cwd_of(const pkrun::TempDir& t) { return fs::canonical(t.path()).string(); }

const std::string Banner = "\nPK_SAC - Version sps16   ";

// The help screen from its printf formats.
std::string help_screen(unsigned long skip) {
    // The skip count is the only value that varies, since the screen shows the current setting and
    // not a constant: a -T switch read before the error changes the text.
    std::string s;
    s += "\r\n\nPurpose:";
    s += "\r\n   Reads a file containing PASSCAL data packets and converts";
    s += "\r\n   the data to SAC format.";
    s += "\r\n\nUsage:";
    s += fmt("\r\n   %s [switches] sourceFile [output_path] [switches]", "PK_SAC");
    s += "\r\n\n Switches               Description                               Default    ";
    s += "\r\n ----------------------------------------------------------------------------";
    s += fmt("\r\n   -Dc     include DT info in log file: Y, +, N or -              (%s)", "NO");
    s += fmt("\r\n   -Lc     Log file output: Y, +, N or -                          (%s)", "YES");
    s += fmt("\r\n   -Nc     file Name option:                                      (%s)", "Auto");
    s += "\r\n             0/A = use Station Name if present, else use Unit ID";
    s += "\r\n             1/I = always use Unit ID";
    s += fmt("\r\n   -Pn     output Path levels                                     (%d)", 0);
    s += "\r\n             0 = no additional subdirectories";
    s += "\r\n             1 = one subdirectory level:  YYYY_DDD";
    s += fmt("\r\n             2 = two subdirectory levels: YYYY_DDD%cHH", '/');
    s += fmt("\r\n             3 = two subdirectory levels: YYYY_DDD%cHH_MM", '/');
    s += fmt("\r\n             4 = two subdirectory levels: YYYY_DDD%cHH_MM_SS", '/');
    s += fmt("\r\n   -Qc     QCC File output: Y, +, N or -                          (%s)", "NO");
    s += fmt("\r\n   -Rn     sample Rate (if not found in the data)                 (%u)", 100u);
    s += fmt("\r\n   -Sn     Sample count per channel per event                     (%lu)", 4294967295ul);
    s += fmt("\r\n   -Tn     Trash n samples from each event                        (%lu)", skip);
    s += fmt("\r\n   -Vc     Verbose message output: Y, +, N or -                   (%s)", "ENABLED");
    s += "\r\n\nSwitches may appear anywhere on the command line.";
    s += "\r\nArguments and switches are NOT case sensitive.";
    s += "\r\n";
    return s;
}

// The defaults describe a run without switches, so a test names the six paths and then changes
// just what its switches alter. The paths are filled by position, so their order must stay as it
// is.
struct EchoSettings {
    std::string in, ini, org, out, log, qcc;
    unsigned path = 0;
    const char* name = "Auto";
    const char* log_on = "YES";
    const char* dt = "NO";
    const char* qc = "NO";
    double rate = 100.0;
    unsigned long limit = 4294967295ul, skip = 0;
};

std::string echo(const EchoSettings& e) {
    // The console form uses bare line feeds. The file header below repeats these lines with CR LF
    // and adds the Gather, trace Hdr and Command Line entries.
    std::string s;
    s += fmt("\n\n     Input File : %s", e.in.c_str());
    s += fmt("\n       INI File : %s", e.ini.c_str());
    s += fmt("\n  Original Path : %s", e.org.c_str());
    s += fmt("\n    Output Path : %s", e.out.c_str());
    s += fmt("\n    Path Option : %u", e.path);
    s += fmt("\n    Name Option : %s", e.name);
    s += fmt("\n     Log enable : %s", e.log_on);
    s += fmt("\n    Log DT Blks : %s", e.dt);
    s += fmt("\n       Log File : %s", e.log.c_str());
    s += fmt("\n     QCC enable : %s", e.qc);
    s += fmt("\n       QCC File : %s", e.qcc.c_str());
    s += fmt("\n    Sample Rate : %.4f", e.rate);
    s += fmt("\n    Max Samples : %lu", e.limit);
    s += fmt("\n   Skip Samples : %lu", e.skip);
    s += "\n\nPress CTRL-BRK or CTRL-C to abort.\n";
    return s;
}

// Header text after the System time line.
std::string header_tail(const EchoSettings& e, const std::string& cmd, const char* gather = "NO",
                        const char* trace = "YES") {
    std::string s;
    s += fmt("\r\n\r\n     Input File : %s", e.in.c_str());
    s += fmt("\r\n       INI File : %s", e.ini.c_str());
    s += fmt("\r\n  Original Path : %s", e.org.c_str());
    s += fmt("\r\n    Output Path : %s", e.out.c_str());
    s += fmt("\r\n    Path Option : %u", e.path);
    s += fmt("\r\n    Name Option : %s", e.name);
    s += fmt("\r\n         Gather : %s", gather);
    s += fmt("\r\n      trace Hdr : %s", trace);
    s += fmt("\r\n     Log enable : %s", e.log_on);
    s += fmt("\r\n    Log DT Blks : %s", e.dt);
    s += fmt("\r\n       Log File : %s", e.log.c_str());
    s += fmt("\r\n     QCC enable : %s", e.qc);
    s += fmt("\r\n       QCC File : %s", e.qcc.c_str());
    s += fmt("\r\n    Sample Rate : %.4f", e.rate);
    s += fmt("\r\n    Max Samples : %lu", e.limit);
    s += fmt("\r\n   Skip Samples : %lu", e.skip);
    s += fmt("\r\n   Command Line : %s", cmd.c_str());
    s += "\r\n\r\n";
    return s;
}

// Splits a file that begins with a Log_fhdr header into (header-after-time-line, rest).
std::pair<std::string, std::string> split_header(const std::string& file) {
    const std::string first = "PK_SAC - Version sps16   \r\nSystem time: ";
    // The time stamp changes from run to run, so its length is checked and its text is left out of
    // what the callers compare.
    EXPECT_EQ(file.substr(0, first.size()), first);
    const size_t stamp_end = file.find("\r\n", first.size());
    EXPECT_EQ(stamp_end, first.size() + 24) << "time stamp of 24 characters";
    // The text after the stamp itself begins with an empty line, so a search for one from there
    // would stop at once. Starting at the Command Line entry finds the end of the header, and the
    // 4 takes in that final CR LF CR LF.
    const size_t cmd = file.find("\r\n   Command Line : ");
    const size_t end = file.find("\r\n\r\n", cmd) + 4;
    return {file.substr(stamp_end, end - stamp_end), file.substr(end)};
}
}  // namespace

TEST(StartupRun, HelpScreenFollowsTheBannerWithTheDocumentedFormats) {
    pkrun::TempDir tmp;
    auto r = pkrun::run(Pk_sac, {}, tmp.path(), {"PKU"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, Banner + help_screen(0));
    // The refused -Z brings up the help screen, but -T017 was read before it. The leading 0 makes
    // it octal, so the screen shows 1 * 8 + 7 = 15.
    r = pkrun::run(Pk_sac, {"-T017", "x", "-Z"}, tmp.path(), {"PKU"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, Banner + help_screen(15));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(StartupRun, ProgramPathWithoutSlashLooksForABarePkuIni) {
    pkrun::TempDir tmp;
    const std::string cwd = cwd_of(tmp);
    touch(tmp.path() / "e.dat");
    const auto r = run_as("pk_sac", {"e.dat", "-q+"}, tmp.path());
    // The empty input file gives status 1, yet the run gets far enough to print the settings and
    // to write the headers of the log and QC files.
    EXPECT_EQ(r.status, 1);
    EchoSettings e{"e.dat",       "pku.ini - not found; using defaults", cwd, cwd + "/", cwd + "/e.pkl",
                   cwd + "/e.qcc"};
    e.qc = "YES";
    EXPECT_EQ(r.out, Banner + echo(e));
    const auto [hdr, rest] = split_header(golden::read_file(tmp.path() / "e.pkl"));
    EXPECT_EQ(hdr, header_tail(e, "pk_sac e.dat -q+"));
    EXPECT_EQ(rest, "");
    const auto [qhdr, qrest] = split_header(golden::read_file(tmp.path() / "e.qcc"));
    EXPECT_EQ(qhdr, header_tail(e, "pk_sac e.dat -q+"));
    // The QC file has one more empty line after its header, which the log does not have. The later
    // QC tests put the same characters in front of their expected blocks.
    EXPECT_EQ(qrest, "\r\n\r\n");
}

TEST(StartupRun, ProgramDirectoryIniIsFoundRelativeToTheWorkingDirectory) {
    pkrun::TempDir tmp;
    const std::string cwd = cwd_of(tmp);
    touch(tmp.path() / "e.dat");
    fs::create_directory(tmp.path() / "bin");
    touch(tmp.path() / "bin" / "pku.ini");
    // The first argument is only the name the program is told it was started by; the executable
    // that runs is still Pk_sac. The folder in that name leads to bin/pku.ini, and the path stays
    // relative in the echo.
    const auto r = run_as("bin/pk_sac", {"-l-", "e.dat"}, tmp.path());
    EXPECT_EQ(r.status, 1);
    EchoSettings e{"e.dat", "bin/pku.ini", cwd, cwd + "/", cwd + "/e.pkl", cwd + "/e.qcc"};
    // The echo still names the log file when logging is off, although none is created.
    e.log_on = "NO";
    EXPECT_EQ(r.out, Banner + echo(e));
    EXPECT_FALSE(fs::exists(tmp.path() / "e.pkl"));
}

TEST(StartupRun, UnopenableMainLogEndsWithStatus20BeforeTheEcho) {
    // A main log name longer than a file name may be: no QC file is made.
    // (A name that is held already is passed over, never opened.)
    pkrun::TempDir a;
    // File names are limited to 255 bytes on Linux. The input name has 252 + 2 = 254 and can be
    // created, while the log name has 252 + 4 = 256 and cannot.
    const std::string base(252, 'e');
    touch(a.path() / (base + ".d"), 1024);
    const auto ra = pkrun::Child(Pk_sac, {base + ".d", "-Q+"}, as_run(a.path())).finish();
    EXPECT_EQ(ra.status, 20);
    EXPECT_EQ(ra.out, Banner + "\nFile open error for '" + cwd_of(a) + "/" + base + ".pkl'");
    // One entry is the input file itself, so neither a log nor a QC file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(a.path()), fs::directory_iterator()), 1);
}

TEST(StartupRun, OutputPathThatIsMissingNamesThePathAsTyped) {
    pkrun::TempDir tmp;
    touch(tmp.path() / "e.dat", 1024);
    const auto r = pkrun::run(Pk_sac, {"e.dat", "no/such/dir/"}, tmp.path(), {"PKU"});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out, Banner + "\nUnable to change to directory 'no/such/dir/'");
}

namespace {
// A small recording: unit 0 (the unit FFFF), event 5, channel 0 with two
// data packets the second of which starts before the first one ended (an
// overlap), then packets as listed.
std::vector<pb::Packet> overlap_recording(bool with_trailer) {
    pb::Header h;
    h.unit = 0x0000;
    h.event = 5;
    h.time = {10, 1, 0, 0, 0};
    std::vector<pb::Packet> pk;
    pk.push_back(pb::make_packet("EH", h).text(eh::RATE, "100 "));
    // At 100 samples per second these four last 0.04 s, so the next packet is expected just after
    // 01:00:00 and instead starts a minute earlier.
    const std::vector<int32_t> s1 = {1, 2, 3, 4};
    const std::vector<int32_t> s2 = {10, -10};
    h.seq = 2;
    pk.push_back(pb::make_dt_int32(h, s1));
    h.seq = 3;
    h.time = {10, 0, 59, 0, 0};  // earlier: sign < 0
    pk.push_back(pb::make_dt_int32(h, s2));
    // The tests address the packets by position: 0 is the EH, 1 and 2 are the data packets and 3
    // is the ET, which exists only with this flag.
    if (with_trailer) {
        h.seq = 4;
        h.time = {10, 1, 0, 1, 0};
        pk.push_back(pb::make_packet("ET", h).text(eh::RATE, "100 "));
    }
    return pk;
}
}  // namespace

TEST(StartupRun, ContinuityMarkerIsPrintedOnceOnTheNextHeadLine) {
    pkrun::TempDir tmp;
    const auto pk = overlap_recording(true);
    pb::write_packets((tmp.path() / "in.dat").string(), pk);
    const auto r = pkrun::run(Pk_sac, {"in.dat", "-Q+", "-D+", "-vn"}, tmp.path(), {"PKU"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Main log: the ET line carries the "-" of the second DT packet.
    const std::string main_log = split_header(golden::read_file(tmp.path() / "in.pkl")).second;
    std::string want;
    for (size_t i = 0; i < pk.size(); ++i)
        want += model_head(pk[i].data(), i == 0 ? 1 : i == 3 ? 2 : 3, i == 3 ? -1 : 0, uint32_t(i));
    EXPECT_EQ(main_log, want);
    // Unit log and unit QC file: the ET line comes after the main log's and shows a blank.
    const std::string unit_log = golden::read_file(tmp.path() / "IDFFFF.pkl");
    EXPECT_NE(unit_log.find(model_head(pk[3].data(), 2, 0, 3)), std::string::npos);
    EXPECT_NE(unit_log.find(model_head(pk[1].data(), 3, 0, 1)), std::string::npos);  // -D+
    EXPECT_NE(unit_log.find(model_head(pk[2].data(), 3, 0, 2)), std::string::npos);
    const std::string unit_qcc = split_header(golden::read_file(tmp.path() / "IDFFFF.qcc")).second;
    // The overlap does not split the statistics: the samples of both packets count as one set of
    // six for channel 0.
    const auto [qu, qm] =
        model_qcc(0xFFFF, {{0, {1, 2, 3, 4, 10, -10}}}, 0, model_head(pk[3].data(), 2, 0, 3), false);
    EXPECT_EQ(unit_qcc, "\r\n\r\n" + qu);
    EXPECT_EQ(split_header(golden::read_file(tmp.path() / "in.qcc")).second, "\r\n\r\n" + qm);
}

TEST(StartupRun, WithoutLogsTheMarkerReachesTheQcHeadLine) {
    pkrun::TempDir tmp;
    const auto pk = overlap_recording(true);
    pb::write_packets((tmp.path() / "in.dat").string(), pk);
    const auto r = pkrun::run(Pk_sac, {"in.dat", "-Q+", "-L-", "-vn"}, tmp.path(), {"PKU"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(tmp.path() / "in.pkl"));
    EXPECT_FALSE(fs::exists(tmp.path() / "IDFFFF.pkl"));
    const std::string unit_qcc = split_header(golden::read_file(tmp.path() / "IDFFFF.qcc")).second;
    const auto [qu, qm] =
        model_qcc(0xFFFF, {{0, {1, 2, 3, 4, 10, -10}}}, 0, model_head(pk[3].data(), 2, -1, 3), false);
    EXPECT_EQ(unit_qcc, "\r\n\r\n" + qu);
    // Skips the four characters of the leading empty line to reach the packet code and its mark.
    // With no log to print the marker first, it is still pending when the QC head line is written.
    EXPECT_EQ(unit_qcc.substr(4, 3), "ET-");
}

TEST(StartupRun, MissingTrailerNoteGoesToConsoleAndUnitQcOnly) {
    pkrun::TempDir tmp;
    const auto pk = overlap_recording(false);
    pb::write_packets((tmp.path() / "in.dat").string(), pk);
    const auto r = pkrun::run(Pk_sac, {"in.dat", "-Q+", "-vn"}, tmp.path(), {"PKU"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nNo ET block for U:FFFF E:0005"), std::string::npos) << r.out;
    // The console output must still end with a line end after the note, which itself has none.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
    const auto [qu, qm] =
        model_qcc(0xFFFF, {{0, {1, 2, 3, 4, 10, -10}}}, 0, "No ET block for U:FFFF E:0005\r\n", false);
    EXPECT_EQ(split_header(golden::read_file(tmp.path() / "IDFFFF.qcc")).second, "\r\n\r\n" + qu);
    EXPECT_EQ(split_header(golden::read_file(tmp.path() / "in.qcc")).second, "\r\n\r\n" + qm);
    for (const char* f : {"in.pkl", "IDFFFF.pkl"})
        EXPECT_EQ(golden::read_file(tmp.path() / f).find("No ET block"), std::string::npos) << f;
}

TEST(StartupRun, NhSectionOfTheMainQcFile) {
    pkrun::TempDir tmp;
    pb::Header h;
    h.unit = 0x0102;
    h.event = 77;
    const pb::Packet nh = pb::make_packet("NH", h);
    const pb::Packet nt = pb::make_packet("NT", h);
    pb::write_packets((tmp.path() / "in.dat").string(), {nh, nt, nh});
    const auto r = pkrun::run(Pk_sac, {"in.dat", "-Q+", "-vn"}, tmp.path(), {"PKU"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string want;
    // Block numbers count all packets, so the two NH packets are 0 and 2, and the NT between them
    // gets no section. A section is a head line and the column heading, without any rows.
    for (uint32_t blk : {0u, 2u})
        want += "\r\n\r\n" + model_head(nh.data(), 11, 0, blk) +
                "\r\n                        Min          Max        Range" + "         Mean       St Dev";
    EXPECT_EQ(split_header(golden::read_file(tmp.path() / "in.qcc")).second, "\r\n\r\n" + want);
    // The unit QC file gets nothing from NH and NT packets.
    EXPECT_EQ(split_header(golden::read_file(tmp.path() / "ID0102.qcc")).second, "\r\n\r\n");
}

TEST(StartupRun, RealRecordingsLogAndQcFilesFollowTheFormats) {
    if (!fs::exists(SHARED_DATA_DIR)) GTEST_SKIP() << "real recordings absent";
    for (const char* name : {"steim1_3ch", "int16_3ch"}) {
        const fs::path input = fs::path(SHARED_DATA_DIR) / "recordings" / (std::string(name) + ".pas");
        const auto samples = pb::read_samples_txt(
            (fs::path(SHARED_DATA_DIR) / "recordings" / (std::string(name) + ".samples.txt")).string());
        pkrun::TempDir tmp;
        const auto r = pkrun::run(Pk_sac, {input.string(), "-Q+", "-D+", "-vn"}, tmp.path(), {"PKU"});
        ASSERT_EQ(r.status, 0) << name;
        const auto pk = pb::read_packets(input.string());
        // The unit number comes from the list of samples, and at() makes an empty list fail
        // clearly here.
        const uint16_t unit = samples.at(0).unit;
        // Main log: one head line per packet, in order, numbered from 0.  A
        // continuity marker can only follow a data packet (the rate of
        // int16_3ch, 0.1 in single precision, makes each packet of a channel
        // start 1 ms after the time the previous one predicts: "+").
        const std::string main_log =
            split_header(golden::read_file(tmp.path() / (std::string(name) + ".pkl"))).second;
        std::string want;
        for (size_t i = 0; i < pk.size(); ++i) {
            const std::string code(reinterpret_cast<const char*>(pk[i].data()), 2);
            // The table holds two letters per type without separators, so a code found at position
            // 2k has type k + 1.
            const int type = 1 + int(std::string_view(Pkt_codes).find(code)) / 2;
            const size_t at = want.size();
            // want has so far the same length as the part of the log already matched, so its size
            // is where line i starts, and the mark is two characters in. The check keeps a log
            // that is too short from being read past its end.
            ASSERT_LT(at + 2, main_log.size());
            const char mark = main_log[at + 2];
            const bool after_dt = i > 0 && pk[i - 1][0] == 'D' && pk[i - 1][1] == 'T';
            ASSERT_TRUE(mark == ' ' || (after_dt && (mark == '+' || mark == '-'))) << name << " line " << i;
            // The mark is taken over from the log after the check above, so the final comparison
            // covers everything else in the line.
            want += model_head(pk[i].data(), type, mark == ' ' ? 0 : mark == '+' ? 1 : -1, uint32_t(i));
        }
        EXPECT_EQ(main_log, want) << name;
        // Unit log: every head line (DT ones too with -D+) in the same order.
        const std::string unit_log = golden::read_file(tmp.path() / fmt("ID%04X.pkl", unit));
        size_t pos = 0;
        for (size_t i = 0; i < pk.size(); ++i) {
            const std::string code(reinterpret_cast<const char*>(pk[i].data()), 2);
            const int type = 1 + int(std::string_view(Pkt_codes).find(code)) / 2;
            // Each search starts at the previous hit, which enforces the order of the packets.
            // Lines cannot be confused, because each ends in its own block number. The mark is
            // blank, as the main log has already printed and cleared it.
            pos = unit_log.find(model_head(pk[i].data(), type, 0, uint32_t(i)), pos);
            ASSERT_NE(pos, std::string::npos) << name << " packet " << i;
        }
        // QC files: the event's channels, numbered from 0.
        // Ring order: a new channel goes after the current one,
        // and the current channel is that of the latest data packet.
        std::vector<int> ring;
        size_t cur = 0;
        for (const auto& p : pk) {
            if (p[0] != 'D' || p[1] != 'T') continue;
            const int ch = int(bcd_value(p.data(), 19, 1));
            auto it = std::find(ring.begin(), ring.end(), ch);
            if (it == ring.end()) {
                const size_t at = ring.empty() ? 0 : cur + 1;
                // Inserting after the current channel can leave the ring out of numerical order:
                // data from 0, 1, 0, 2 gives the ring 0, 2, 1, with 2 as the current channel.
                ring.insert(ring.begin() + long(at), ch);
                cur = at;
            } else {
                cur = size_t(it - ring.begin());
            }
        }
        std::vector<QcChan> chans;
        // The sample lists count channels from 1 and the packets from 0, hence the 1 taken off in
        // the comparison. The size check that follows fails if a channel in the list has no data
        // packet.
        for (int ch : ring)
            for (const auto& c : samples)
                if (c.channel - 1 == ch) chans.push_back({uint16_t(ch), c.samples});
        ASSERT_EQ(chans.size(), samples.size());
        // The walk starts from the channel of the latest data packet, and the head line is that of
        // the recording's last packet, taken as an ET.
        const auto [qu, qm] =
            model_qcc(unit, chans, cur, model_head(pk.back().data(), 2, 0, uint32_t(pk.size() - 1)), false);
        EXPECT_EQ(split_header(golden::read_file(tmp.path() / fmt("ID%04X.qcc", unit))).second,
                  "\r\n\r\n" + qu)
            << name;
        EXPECT_EQ(split_header(golden::read_file(tmp.path() / (std::string(name) + ".qcc"))).second,
                  "\r\n\r\n" + qm)
            << name;
    }
}
