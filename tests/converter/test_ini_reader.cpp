// Station INI file readers: unit keys, channel keys, sections and positions.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <optional>
#include <string>

#include "ini_reader.h"
#include "pk_run.h"
#include "records.h"
#include "run_settings.h"
#include "sensor_catalogue.h"

using namespace pk;

namespace {

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}
std::string known(const std::optional<double>& v) { return v ? num(*v) : "none"; }

// A temporary folder holding the INI file that FileIni names.
class IniFileTest : public testing::Test {
protected:
    void TearDown() override {
        FileIni.clear();
        Ini_reset();
    }

    std::string path(const char* name = "pku.ini") const { return (dir_.path() / name).string(); }

    // Writes the file byte for byte and points FileIni at it.
    void write_ini(const std::string& content) {
        FileIni = path();
        std::ofstream(FileIni, std::ios::binary) << content;
        Ini_load();  // the file is read once; this is its new content
    }

    // A unit as the registry hands it to Unit_ini: ID, positions, default station.
    static UNIT_T fresh_unit(uint16_t id) {
        UNIT_T unit;
        unit.unit_id = id;
        std::snprintf(unit.station, sizeof unit.station, "%05hX", id);
        return unit;
    }

    // A channel as Chn_create hands it to Chn_ini.
    static CHNLST_T fresh_channel(UNIT_T& unit, uint16_t channel) {
        CHNLST_T chn;
        chn.unit = &unit;
        chn.unit_id = unit.unit_id;
        chn.channel = channel;
        chn.band = ' ';
        chn.type = ' ';
        chn.axis = Axis[channel % 6];
        chn.bits = 24;
        return chn;
    }

    UNIT_T read_unit(const std::string& content, uint16_t id = 0x9A12) {
        write_ini(content);
        UNIT_T unit = fresh_unit(id);
        Unit_ini(&unit);
        return unit;
    }

    CHNLST_T read_channel(const std::string& content, uint16_t channel, uint16_t id = 0x9A12) {
        write_ini(content);
        unit_ = fresh_unit(id);
        CHNLST_T chn = fresh_channel(unit_, channel);
        Chn_ini(&chn);
        return chn;
    }

    pkrun::TempDir dir_;
    UNIT_T unit_;
};

// ---------------------------------------------------------------- unit keys

struct UnitCase {
    std::string body;  // lines of the section [9A12]
    std::string (*field)(const UNIT_T&);
    const char* expected;
};

std::string station(const UNIT_T& u) { return u.station; }
std::string lat(const UNIT_T& u) { return known(u.ini_pos.lat); }
std::string lon(const UNIT_T& u) { return known(u.ini_pos.lon); }
std::string alt(const UNIT_T& u) { return known(u.ini_pos.alt); }
std::string orientation(const UNIT_T& u) { return std::to_string(u.orientation); }
std::string das_cnt(const UNIT_T& u) { return std::to_string(u.das_cnt); }
std::string chn_cnt(const UNIT_T& u) { return std::to_string(u.chn_cnt); }
std::string cos_stn(const UNIT_T& u) { return std::to_string(u.cos_stn); }
std::string geology(const UNIT_T& u) { return u.geology; }

TEST_F(IniFileTest, UnitKeys) {
    const std::string forty = "0123456789012345678901234567890123456789";
    const UnitCase cases[] = {
        // Station: right-aligned in five, cut to five, the last line wins.
        {"Station=KW1\n", station, "  KW1"},
        {"Station = AB ; hut\n", station, "  AB "},
        {"Station=;AB\n", station, "   AB"},
        {"Station=ABCDEFG\n", station, "ABCDE"},
        {"Station=AAAAA\nStation=BB\n", station, "   BB"},
        {"STATION=low\n", station, "  low"},
        {"StationName=XY\n", station, "   XY"},
        {"Station=KW1\r\n", station, "  KW1"},
        {"Station=\tT\n", station, "   \tT"},  // only blanks are stripped
        // A value of blanks only is an empty value, printed in five blanks.
        {"Station=   ; blanks only\n", station, "     "},
        // Lines that set nothing: indented, no "=", no value, comment.
        {" Station=XY\n", station, "09A12"},
        {"Station XY\n", station, "09A12"},
        {"Station=\n", station, "09A12"},
        {"Station=;\n", station, "09A12"},
        {";Station=XY\n", station, "09A12"},
        {"Stat=XY\n", station, "09A12"},
        // Position: the first number wins, 0 (the equator) included; a
        // value without a number is none.
        {"Latitude=0\nLatitude=12.5\n", lat, "0"},
        {"Longitude=0.0\nLongitude=-3\n", lon, "0"},
        {"Latitude=north\n", lat, "none"},
        {"Station=X\n", lat, "none"},
        {"Latitude=-1.5\nLatitude=12.5\n", lat, "-1.5"},
        {"Latitude=north\nLatitude=7.25\n", lat, "7.25"},
        {"Latitude=\t 3.5deg\n", lat, "3.5"},
        {"Longitude=-70.125 ; west\n", lon, "-70.125"},
        {"Altitude=2410\nAltitude=100\n", alt, "2410"},
        // Counters: first non-zero wins, low 16 bits of the number.
        {"Orientation=7\nOrientation=9\n", orientation, "7"},
        {"StatDASCnt=0\nStatDASCnt=3\n", das_cnt, "3"},
        {"StatDASCnt=65537\n", das_cnt, "1"},
        {"StatChnCnt=6x\n", chn_cnt, "6"},
        {"StatChnCnt=-1\n", chn_cnt, "65535"},
        // CosStn: always, the last line wins.
        {"CosStn=3\nCosStn=4\n", cos_stn, "4"},
        {"CosStn=abc\n", cos_stn, "0"},
        // Geology: the first 40 characters.
        {"CosGeology=granite ; weathered\n", geology, "granite "},
        {"CosGeology=A\nCosGeology=B\n", geology, "B"},
        {"CosGeology=" + forty + "XYZ\n", geology, forty.c_str()},
    };
    for (const auto& c : cases) {
        const UNIT_T unit = read_unit("[9A12]\n" + c.body);
        EXPECT_EQ(c.field(unit), c.expected) << c.body;
    }
}

TEST_F(IniFileTest, NetworkKeysLeaveEveryFieldAlone) {
    const UNIT_T unit = read_unit("[9A12]\nDASType=130\nNetwork=XX\nNetSEED=YY\nCosNet=ZZ\n");
    EXPECT_STREQ(unit.station, "09A12");
    EXPECT_FALSE(unit.ini_pos.lat);
    EXPECT_FALSE(unit.ini_pos.lon);
    EXPECT_FALSE(unit.ini_pos.alt);
    EXPECT_EQ(unit.orientation + unit.das_cnt + unit.chn_cnt + unit.cos_stn, 0);
    EXPECT_STREQ(unit.geology, "");
}

// ------------------------------------------------------- sections and files

TEST_F(IniFileTest, SectionHeaderMatchesSixCharactersAnyCase) {
    struct Case {
        const char* header;
        bool found;
    };
    const Case cases[] = {
        {"[9A12]", true},  {"[9a12] north site", true}, {"[9A12]x", true},  {"[9A12]\r", true},
        {"[9A1]", false},  {"[9A13]", false},           {" [9A12]", false}, {"9A12", false},
        {"[09A12]", false}};
    for (const auto& c : cases) {
        const UNIT_T unit = read_unit(std::string(c.header) + "\nStation=HIT\n");
        EXPECT_STREQ(unit.station, c.found ? "  HIT" : "09A12") << c.header;
    }
}

TEST_F(IniFileTest, SeveralUnitsEachReadTheirOwnSection) {
    const std::string content =
        "; stations of the network\n"  // 26 bytes
        "Station=TOP\n"                // outside every section: 12 bytes
        "[0001]\n"                     // offset 38
        "Station=ONE\nLatitude=1.5\n"
        "[9A12] second\n"  // offset 70
        "Station=TWO\n"
        "[FFFF]\n"                      // offset 96
        "Station=LAST\nLatitude=-2\n";  // ends at 128
    ASSERT_EQ(content.size(), 128u);
    struct Case {
        uint16_t id;
        const char* station;
        std::optional<double> lat;
        int32_t first;
        int32_t last;
    };
    const Case cases[] = {{0x0001, "  ONE", 1.5, 38, 84},
                          {0x9A12, "  TWO", std::nullopt, 70, 103},
                          {0xFFFF, " LAST", -2.0, 96, 128},
                          {0x0002, "00002", std::nullopt, 0, 128}};  // no section
    for (const auto& c : cases) {
        const UNIT_T unit = read_unit(content, c.id);
        EXPECT_STREQ(unit.station, c.station) << c.id;
        EXPECT_EQ(unit.ini_pos.lat, c.lat) << c.id;
        EXPECT_EQ(unit.ini_first, c.first) << c.id;
        EXPECT_EQ(unit.ini_last, c.last) << c.id;
    }
}

TEST_F(IniFileTest, SectionEndsAtAnyBracketLine) {
    const UNIT_T unit = read_unit("[9A12]\nStation=IN\n[comment]\nStation=OUT\n");
    EXPECT_STREQ(unit.station, "   IN");
    EXPECT_EQ(unit.ini_last, 28);  // just after "[comment]\n"
}

TEST_F(IniFileTest, SecondHeaderOfTheSameUnitEndsTheSection) {
    const UNIT_T unit = read_unit("[9A12]\nLatitude=1\n[9A12]\nLatitude=2\nStation=NO\n");
    EXPECT_EQ(unit.ini_pos.lat, 1.0);
    EXPECT_STREQ(unit.station, "09A12");
}

TEST_F(IniFileTest, MissingFileReadsNothingAndSaysNothing) {
    FileIni = path() + " - not found; using defaults";
    UNIT_T unit = fresh_unit(0x9A12);
    CHNLST_T chn = fresh_channel(unit, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Unit_ini(&unit), 0);
    EXPECT_EQ(Chn_ini(&chn), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(unit.station, "09A12");
    EXPECT_EQ(unit.ini_first, 0);
    EXPECT_EQ(unit.ini_last, -1);
}

TEST_F(IniFileTest, LongLinesAreReadInPiecesOf99) {
    // A 150-character line is two lines: its first 99 characters and the
    // rest.  The rest of a long comment that begins with a key is a key line;
    // a long value is cut to its field and its tail is an unknown line.
    const std::string comment = ";" + std::string(98, 'x') + "Station=TAIL" + std::string(40, 'y');
    const std::string geology = "CosGeology=" + std::string(500, 'g');
    const UNIT_T unit = read_unit("[9A12]\n" + comment + "\n" + geology + "\nLatitude=4\n");
    EXPECT_STREQ(unit.station, "TAILy");
    EXPECT_EQ(std::string(unit.geology), std::string(40, 'g'));
    EXPECT_EQ(unit.ini_pos.lat, 4.0);
}

TEST_F(IniFileTest, LineOfExactly99CharactersThenItsLineEnd) {
    // The line end after 99 characters comes as an empty piece: nothing is
    // lost or doubled.
    const std::string station = "Station=" + std::string(91, 'S');
    ASSERT_EQ(station.size(), 99u);
    const UNIT_T unit = read_unit("[9A12]\n" + station + "\nLatitude=4\n");
    EXPECT_STREQ(unit.station, "SSSSS");
    EXPECT_EQ(unit.ini_pos.lat, 4.0);
}

TEST_F(IniFileTest, LastLineWithoutLineEndAndByteOrderMark) {
    UNIT_T unit = read_unit("\xEF\xBB\xBF[9A12]\nStation=BOM\nLatitude=3");
    EXPECT_STREQ(unit.station, "  BOM");
    EXPECT_EQ(unit.ini_pos.lat, 3.0);
    EXPECT_EQ(unit.ini_first, 0);
}

TEST_F(IniFileTest, NulBytesInALineDoNotDerailReading) {
    const UNIT_T unit = read_unit(std::string("[9A12]\nCosGeology=ab\0cd\nStation=NUL\n", 36));
    EXPECT_STREQ(unit.geology, "ab");
    EXPECT_STREQ(unit.station, "  NUL");
}

TEST_F(IniFileTest, BadPositionWarnsAndReadsNothing) {
    write_ini("[9A12]\nStation=KW1\n");
    UNIT_T unit = fresh_unit(0x9A12);
    unit.ini_first = -4;
    testing::internal::CaptureStdout();
    Unit_ini(&unit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nWARNING: Unable to set position within the INI file " + FileIni);
    EXPECT_STREQ(unit.station, "09A12");
    EXPECT_EQ(unit.ini_last, -1);
}

TEST_F(IniFileTest, UnreadableFileEndsReadingSilently) {
    // FileIni naming a folder opens but cannot be read: the first read ends
    // the reading as the end of the file would, without a message.
    FileIni = dir_.path().string();
    UNIT_T unit = fresh_unit(0x9A12);
    CHNLST_T chn = fresh_channel(unit, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Unit_ini(&unit), 0);
    EXPECT_EQ(Chn_ini(&chn), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(unit.station, "09A12");
    EXPECT_EQ(unit.ini_first, 0);
    EXPECT_FALSE(chn.azimuth);
}

TEST_F(IniFileTest, SocketFifoAndDeviceAreRefusedWithoutWaiting) {
    // The file is read whole at start: what is not a regular file could
    // never be read to its end (a FIFO without writer blocks the open,
    // /dev/zero never ends), so it is refused at once and nothing is read.
    const std::string sock = path("pku.sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string fifo = path("pku.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const std::string& name : {sock, fifo, std::string("/dev/zero"), dir_.path().string()}) {
        FileIni = name;
        const auto t0 = std::chrono::steady_clock::now();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Ini_load()) << name;
        UNIT_T unit = fresh_unit(0x9A12);
        CHNLST_T chn = fresh_channel(unit, 0);
        EXPECT_EQ(Unit_ini(&unit), 0) << name;
        EXPECT_EQ(Chn_ini(&chn), 0) << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << name;
        EXPECT_EQ(unit.ini_last, -1) << name;
        EXPECT_STREQ(unit.station, "09A12") << name;
    }
    ::close(fd);
}

TEST_F(IniFileTest, RegularFileThatCannotBeOpenedWarnsAtEveryLookUp) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
    write_ini("[9A12]\nStation=KW1\n");
    ASSERT_EQ(::chmod(FileIni.c_str(), 0), 0);
    EXPECT_TRUE(Ini_load());  // a regular file: tried (for about five seconds), not refused
    UNIT_T unit = fresh_unit(0x9A12);
    CHNLST_T chn = fresh_channel(unit, 0);
    testing::internal::CaptureStdout();
    Unit_ini(&unit);
    Chn_ini(&chn);
    const std::string warning = "\nWARNING: Unable to open the INI file " + FileIni;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), warning + warning);
    EXPECT_EQ(unit.ini_last, -1);
}

TEST_F(IniFileTest, FileIsReadOnceAndLookUpsUseThatCopy) {
    // Changing the file after the start changes nothing: every unit and
    // channel look-up works on what was read at start.
    write_ini("[9A12]\nStation=KW1\nCh1Azm=90\n[0001]\nStation=ONE\n");
    std::ofstream(FileIni, std::ios::binary) << "[9A12]\nStation=NEW\nCh1Azm=10\n";
    UNIT_T unit = fresh_unit(0x9A12);
    Unit_ini(&unit);
    CHNLST_T chn = fresh_channel(unit, 0);
    Chn_ini(&chn);
    UNIT_T one = fresh_unit(0x0001);
    Unit_ini(&one);
    EXPECT_STREQ(unit.station, "  KW1");
    EXPECT_EQ(chn.azimuth, 90);
    EXPECT_STREQ(one.station, "  ONE");
    EXPECT_EQ(one.ini_first, 29);
    EXPECT_EQ(one.ini_last, 48);
}

TEST_F(IniFileTest, ManySectionsEachFoundAsAWalkFromTheStartFindsIt) {
    // Thousands of sections, some headers repeated, some cut by long lines:
    // each unit gets the first header of its own, the positions a walk from
    // the start of the file gives, and the channel read of its section.
    std::string text;
    for (int id = 0; id < 3000; ++id) {
        char header[16];
        std::snprintf(header, sizeof header, "[%04X]", id);
        if (id % 7 == 0) text += std::string(98, ';') + header + "\n";  // a piece, not a header line
        text += header + std::string(id % 3 == 0 ? " site\n" : "\n");
        text += "Station=S" + std::to_string(id) + "\nCh2Dip=" + std::to_string(id % 90) + "\n";
    }
    text += "[0005]\nStation=LATE\n";
    write_ini(text);
    for (const uint16_t id : {0, 5, 7, 1234, 2999, 3000}) {
        UNIT_T unit = fresh_unit(id);
        const int found = Unit_ini(&unit);
        CHNLST_T chn = fresh_channel(unit, 1);
        Chn_ini(&chn);
        char header[16];
        std::snprintf(header, sizeof header, "\n[%04X]", id);
        const size_t at = text.find(header);
        if (id == 3000) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(unit.ini_first, 0);
            EXPECT_EQ(unit.ini_last, static_cast<int32_t>(text.size()));
            continue;
        }
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(found, 1) << id;
        EXPECT_EQ(unit.ini_first, static_cast<int32_t>(at + 1)) << id;
        char station[8];
        std::snprintf(station, sizeof station, "%5.5s", ("S" + std::to_string(id)).c_str());
        EXPECT_STREQ(unit.station, station) << id;
        EXPECT_EQ(chn.dip, id % 90) << id;
    }
}

// The positions a reader of the file itself finds, line by line through a
// 100-byte buffer (pieces of at most 99 characters), from offset 0: the
// offset of the unit's first header line, and the offset where the
// section's reading stops.  The copy in memory and its table of headers must
// give the very same, whatever the file holds.
struct FilePositions {
    bool found = false;
    long first = 0;
    long last = -1;
};

FilePositions positions_in_file(const std::string& path, uint16_t id) {
    FilePositions r;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) return r;
    char header[16];
    std::snprintf(header, sizeof header, "[%04hX]", id);
    std::string line;
    for (;;) {
        const long pos = std::ftell(fp);
        line.clear();
        int c = 0;
        bool got = false;
        while (line.size() < 99 && (c = std::getc(fp)) != EOF) {
            if (c == '\n') {
                got = true;
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        if (!got) got = line.size() == 99 || !line.empty();
        if (!got) break;
        if (pos == 0 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        line.resize(std::strlen(line.c_str()));
        if (!r.found) {
            if (line.size() >= 6 && strncasecmp(line.c_str(), header, 6) == 0) {
                r.found = true;
                r.first = pos;
            }
            continue;
        }
        if (line.starts_with('[')) break;
    }
    r.last = std::ftell(fp);
    std::fclose(fp);
    return r;
}

TEST_F(IniFileTest, PositionsAreThoseOfReadingTheFileWhateverItHolds) {
    const std::string pieces[] = {
        "[1234]",
        "[1234] north",
        "[abcd]",
        "[ABCD]",
        "[12",
        "[0001]",
        "\n",
        "\n",
        "\n",
        "Station=A",
        "\xEF\xBB\xBF",
        std::string(1, '\0'),
        std::string(50, 'x'),
        std::string(93, 'y'),
        std::string(98, 'z'),
        std::string(99, 'w'),
        std::string(150, 'v'),
        "[",
        "; [1234]",
    };
    std::mt19937 rng(1234);
    for (int file = 0; file < 300; ++file) {
        std::string text;
        const int n = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        write_ini(text);
        for (const uint16_t id : {0x1234, 0xABCD, 0x0001, 0x7777}) {
            const FilePositions want = positions_in_file(FileIni, id);
            UNIT_T unit = fresh_unit(id);
            EXPECT_EQ(Unit_ini(&unit), want.found ? 1 : 0) << testing::PrintToString(text);
            EXPECT_EQ(unit.ini_first, want.found ? want.first : 0) << testing::PrintToString(text);
            EXPECT_EQ(unit.ini_last, want.last) << testing::PrintToString(text);
            CHNLST_T chn = fresh_channel(unit, 0);
            EXPECT_EQ(Chn_ini(&chn), want.found ? 1 : 0) << testing::PrintToString(text);
            EXPECT_EQ(unit.ini_first, want.found ? want.first : 0);
        }
    }
}

// ------------------------------------------------------------- channel keys

TEST_F(IniFileTest, ChannelNumberInTheKey) {
    struct Case {
        const char* line;
        uint16_t channel;
        bool applies;
    };
    const Case cases[] = {
        {"Ch10Azm=90", 9, true},  {"ChAAzm=90", 9, true},    {"CH10azm=90", 9, true},
        {"cH10AZM=90", 9, true},  {"Ch1Azm=90", 0, true},    {"Ch7Azm=90", 6, true},
        {"Ch07Azm=90", 6, true},  {"Ch99Azm=90", 98, true},  {"ChZAzm=90", 34, true},
        {"ChaAzm=90", 41, true},  {"Ch0Azm=90", 0, false},   {" Ch1Azm=90", 0, false},
        {"Ch1 Azm=90", 0, false}, {"Ch1Azm=90", 1, false},   {"Ch10Azm=90", 0, false},
        {"ChA0Azm=90", 9, false}, {"Ch100Azm=90", 9, false}, {"Ch-1Azm=90", 0, false},
        {"ChAzm=90", 0, false},   {"C1Azm=90", 0, false},    {"Ch", 0, false},
    };
    for (const auto& c : cases) {
        const CHNLST_T chn = read_channel("[9A12]\n" + std::string(c.line) + "\n", c.channel);
        EXPECT_EQ(chn.azimuth, c.applies ? std::optional<uint16_t>(90) : std::nullopt)
            << c.line << " channel " << c.channel;
    }
}

struct ChnCase {
    const char* body;  // lines of the section [9A12], for channel 0
    std::string (*field)(const CHNLST_T&);
    const char* expected;
};

std::string fsa(const CHNLST_T& c) { return num(c.fsa); }
std::string bits(const CHNLST_T& c) { return std::to_string(c.bits); }
std::string codes(const CHNLST_T& c) { return {c.band, c.type, c.axis}; }
std::string make(const CHNLST_T& c) { return c.sns_make; }
std::string model(const CHNLST_T& c) { return c.sns_model; }
std::string serial(const CHNLST_T& c) { return std::to_string(c.sns_sn); }
std::string constants(const CHNLST_T& c) {
    return num(c.sns_freq) + " " + num(c.sns_damp) + " " + num(c.sns_vpu) + " " + num(c.sns_fsa);
}
std::string azimuth(const CHNLST_T& c) { return c.azimuth ? std::to_string(*c.azimuth) : "none"; }
std::string depth(const CHNLST_T& c) { return known(c.depth); }
std::string dip(const CHNLST_T& c) { return c.dip ? std::to_string(*c.dip) : "none"; }
std::string seis_comp(const CHNLST_T& c) { return c.seis_comp; }
std::string position(const CHNLST_T& c) {
    return known(c.pos.lat) + " " + known(c.pos.lon) + " " + known(c.pos.alt) + " " + azimuth(c) + " " +
           dip(c) + " " + depth(c);
}

TEST_F(IniFileTest, ChannelKeys) {
    const ChnCase cases[] = {
        {"Ch1FSA=2.5\nCh1FSA=5\n", fsa, "5"},
        {"Ch1Res=16\n", bits, "16"},
        {"Ch1Res=280\n", bits, "24"},  // low 8 bits
        {"Ch1Res=\n", bits, "24"},
        {"Ch1Band=HX\nCh1Type=h\nCh1Axis=z\n", codes, "HHz"},
        {"Ch1Band= E ;c\nCh1Type=;n\n", codes, "ENZ"},
        {"Ch1Band=\nCh1Type\n", codes, "  Z"},
        {"Ch1SnsMake=Foo\nCh1SnsMake=Bar\n", make, "Foo"},
        {"Ch1SnsMake=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n", make, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {"Ch1SnsModel=ABCDEFGHIJKLMNOPQRST\n", model, "ABCDEFGHIJKLMN"},
        {"Ch1SnsModel=A\nCh1SnsModel=B\n", model, "B"},
        {"Ch1SnsSN=1234\nCh1SnsSN=-7\n", serial, "-7"},
        {"Ch1SnsFSA=0\nCh1SnsFSA=5\nCh1SnsVPU=2\nCh1SnsVPU=3\n"
         "Ch1SnsFreq=4.5\nCh1SnsFreq=1\nCh1SnsDamp=0.7\nCh1SnsDamp=0.2\n",
         constants, "4.5 0.7 2 5"},
        {"Ch1Azm=90\nCh1Azm=180\n", azimuth, "180"},
        {"Ch1Azm=-1\n", azimuth, "65535"},
        {"Ch1Depth=12.5\nCh1Depth=0\n", depth, "0"},
        {"Ch1Dip=-90\n", dip, "-90"},
        {"Ch1Dip=40000\n", dip, "-25536"},  // low 16 bits
        {"Ch1SeisComp=HHZ2X\n", seis_comp, "HHZ2"},
        {"Ch1SeisComp=BHZ\n", seis_comp, "BHZ"},
        // Recognised keys without effect on the record.
        {"Ch1Lat=5\nCh1Lon=6\nCh1Alt=7\nCh1NZNP=1\nCh1Zero=1\nCh1Pole=1\nCh1Norm=1\nCh1StnChn=1\n", position,
         "none none none none none none"},
        // Prefix matching in table order: SnsFSA is not FSA.
        {"Ch1SnsFSA=7\n", fsa, "0"},
        {"Ch1FSAX=7\n", fsa, "7"},
    };
    for (const auto& c : cases) {
        const CHNLST_T chn = read_channel("[9A12]\n" + std::string(c.body), 0);
        EXPECT_EQ(c.field(chn), c.expected) << c.body;
    }
}

TEST_F(IniFileTest, SensorModelTakesTheCatalogueRow) {
    struct Case {
        const char* body;
        uint16_t ndx;
        const char* constants;
    };
    const Case cases[] = {
        {"Ch1SnsMake=Paktron\nCh1SnsModel=Lark-TI\n", 19, "900 0.1 1.2 5"},
        // Constants written before the model win over the catalogue ...
        {"Ch1SnsFreq=1.0\nCh1SnsMake=Paktron\nCh1SnsModel=Lark-S\n", 18, "1 0.1 2.4 10"},
        // ... those after it only fill what the row left at 0.
        {"Ch1SnsMake=Paktron\nCh1SnsModel=Lark-S\nCh1SnsFreq=1.0\n", 18, "900 0.1 2.4 10"},
        {"Ch1SnsMake=Guralp\nCh1SnsModel=CMG-40T\nCh1SnsFreq=1.0\n", 31, "1 0 0 0"},
        // The make must come first to take part in the look-up.
        {"Ch1SnsModel=Lark-S\nCh1SnsMake=Paktron\n", 41, "0 0 0 0"},
        // A specific row stays; the catch-all row gives way to a later model.
        {"Ch1SnsMake=Paktron\nCh1SnsModel=Lark-S\nCh1SnsModel=Wren-S\n", 18, "900 0.1 2.4 10"},
        {"Ch1SnsModel=X\nCh1SnsMake=Paktron\nCh1SnsModel=Wren-T\n", 23, "1300 0.1 1.6 10"},
        {"Ch1SnsMake=Paktron\n", 0, "0 0 0 0"},
    };
    for (const auto& c : cases) {
        const CHNLST_T chn = read_channel("[9A12]\n" + std::string(c.body), 0);
        EXPECT_EQ(chn.sns_ndx, c.ndx) << c.body;
        EXPECT_EQ(constants(chn), c.constants) << c.body;
    }
}

TEST_F(IniFileTest, ChannelReadsOnlyItsUnitsSectionAndKeepsItsPosition) {
    const std::string content =
        "Ch1Azm=10\n"                     // before any section: 10 bytes
        "[0001]\nCh1Azm=20\n"             // offset 10
        "[9A12]\nCh1Azm=30\nCh2Azm=31\n"  // offset 27
        "[0003]\nCh1Azm=40\n";
    write_ini(content);
    UNIT_T unit = fresh_unit(0x9A12);
    CHNLST_T first = fresh_channel(unit, 0);
    EXPECT_EQ(Chn_ini(&first), 1);
    EXPECT_EQ(first.azimuth, 30);
    EXPECT_EQ(unit.ini_first, 27);
    EXPECT_EQ(unit.ini_last, -1);  // kept by the unit reader only

    // Later reads start at the remembered section.
    CHNLST_T second = fresh_channel(unit, 1);
    EXPECT_EQ(Chn_ini(&second), 1);
    EXPECT_EQ(second.azimuth, 31);
    EXPECT_EQ(unit.ini_first, 27);
}

TEST_F(IniFileTest, UnitThenChannelsAsTheRegistryCallsThem) {
    write_ini("[0001]\nStation=ONE\nCh1Azm=20\n[0002]\nStation=TWO\nCh1Azm=90\nCh1Dip=-90\n");
    UNIT_T unit = fresh_unit(0x0002);
    EXPECT_EQ(Unit_ini(&unit), 1);
    EXPECT_EQ(unit.ini_first, 29);
    EXPECT_EQ(unit.ini_last, 69);
    CHNLST_T chn = fresh_channel(unit, 0);
    EXPECT_EQ(Chn_ini(&chn), 1);
    EXPECT_EQ(chn.azimuth, 90);
    EXPECT_EQ(chn.dip, -90);
    EXPECT_EQ(unit.ini_last, 69);
}

TEST_F(IniFileTest, ChannelOfAUnitWithoutSection) {
    const CHNLST_T chn = read_channel("[0001]\nCh1Azm=20\nCh1Type=h\n", 0, 0x0005);
    EXPECT_FALSE(chn.azimuth);
    EXPECT_EQ(chn.type, ' ');
    EXPECT_EQ(chn.bits, 24);
    EXPECT_EQ(unit_.ini_first, 0);
}

// A number key whose value reads as a number that is not finite is found
// in any section, named by its section, its key as written and its value;
// text keys, keys of no channel and finite numbers are not.
TEST_F(IniFileTest, NonFiniteNumberIsFoundWithSectionAndKey) {
    struct Case {
        const char* line;
        const char* key;  // nullptr: nothing found
        const char* value;
    };
    const Case cases[] = {
        {"Ch2Depth=1e999", "Ch2Depth", "1e999"},
        {"ch2depth = inf ; comment", "ch2depth", "inf"},
        {"Latitude=-INF", "Latitude", "-INF"},
        {"Altitude=nan", "Altitude", "nan"},
        {"Longitude=infinity", "Longitude", "infinity"},
        {"ChASnsVPU=NaN(1)", "ChASnsVPU", "NaN(1)"},
        {"Ch1SnsFreq=0x1p99999", "Ch1SnsFreq", "0x1p99999"},
        {"Ch1Azm=1e999", "Ch1Azm", "1e999"},  // read with atoi (1), but written as infinite
        {"Ch12Dip=-inf", "Ch12Dip", "-inf"},
        {"Ch3FSA=inf", "Ch3FSA", "inf"},
        {"StatDASCnt=inf", "StatDASCnt", "inf"},
        {"Ch2Depth=1e308", nullptr, nullptr},
        {"Ch2Depth=1e-999", nullptr, nullptr},      // rounds to 0: finite
        {"Ch2Depth=infant", "Ch2Depth", "infant"},  // atof reads "inf" from it
        {"Ch2Depth=x inf", nullptr, nullptr},       // no number: 0
        {"Station=inf", nullptr, nullptr},
        {"Ch1SnsModel=nan", nullptr, nullptr},
        {"Ch0Depth=inf", nullptr, nullptr},  // no channel 0
        {"Ch2Lat=inf", nullptr, nullptr},    // recognised, never read
        {" Ch2Depth=inf", nullptr, nullptr},
        {"Ch2Depth", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        write_ini(std::string("[0001] first\nStation=ONE\n[9F12] vault\nCh1Azm=90\n") + c.line +
                  "\nCh3Dip=0\n");
        std::string section, key, value;
        const bool found = Ini_non_finite(section, key, value);
        EXPECT_EQ(found, c.key != nullptr) << c.line;
        if (!found || c.key == nullptr) continue;
        EXPECT_EQ(section, "[9F12]") << c.line;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
    // The first one of the file is named.
    write_ini("[0001]\nLatitude=12\nAltitude=inf\n[0002]\nCh1Depth=nan\n");
    std::string section, key, value;
    ASSERT_TRUE(Ini_non_finite(section, key, value));
    EXPECT_EQ(section + " " + key + "=" + value, "[0001] Altitude=inf");
}

}  // namespace
