// pk_sac with --mseed and --stationxml on the demo recording and the real
// ones: the archive holds exactly the samples of the SAC files (read back
// with libmseed and with mseed2sac, big-endian SAC) and those of the independent decoder; a
// rerun leaves it byte for byte; the StationXML validates; a network code
// too long for SEED stops the run before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mseed_read.h"
#include "pk_run.h"
#include "sac_reader.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path DEMO = fs::path(TEST_SOURCE_DIR) / ".." / "demo";
// The recordings under REAL may be absent: the tests that use them check that each file exists
// first, so a checkout without them still runs on the demo recording.
const fs::path REAL = fs::path(SHARED_DATA_DIR) / "recordings";

// The directory iterator gives entries in no fixed order, so the paths are sorted to make each
// walk repeatable. A root that does not exist makes the iterator throw, hence callers check the
// status of the conversion first.
std::vector<fs::path> day_files(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Keyed by the path relative to root, so comparing two trees with == finds a file added, removed,
// renamed or changed by a single byte.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const fs::path& p : day_files(root)) out[fs::relative(p, root).string()] = pkrun::read_file(p);
    return out;
}

// Samples of all files and channels go into one sorted list. Comparing two such lists finds a
// lost, doubled or altered value whatever the order of the files; times and channel names play no
// part in it.
std::vector<int32_t> archive_values(const fs::path& root) {
    std::vector<int32_t> out;
    for (const fs::path& p : day_files(root))
        for (const auto& r : msread::read(p)) out.insert(out.end(), r.samples.begin(), r.samples.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Counterpart of archive_values() for SAC files, whose samples are floats: they are rounded to the
// nearest integer so that both lists have the same type, and sorted the same way.
std::vector<int32_t> sac_values(const std::vector<fs::path>& files) {
    std::vector<int32_t> out;
    for (const fs::path& p : files)
        for (float v : sacread::read(p).samples) out.push_back(static_cast<int32_t>(std::lround(v)));
    std::sort(out.begin(), out.end());
    return out;
}

// The archive, the StationXML and the output directory are given as relative paths and so land in
// dir, the working directory of the run. Only out is created here; archive and st.xml are left to
// pk_sac, which lets tests take their absence as proof that nothing was written. Switches in extra
// follow the fixed ones, so a test can pass -LY after the -LN given here.
pkrun::Result convert(const fs::path& dir, const fs::path& recording, const fs::path& ini,
                      const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-LN", "-VN", "--mseed", "archive", "--stationxml", "st.xml"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(recording.string());
    args.push_back("out/");
    fs::create_directories(dir / "out");
    return pkrun::run(PK_SAC_PATH, args, dir, {"PKU=" + ini.string()});
}

// The StationXML document validates against the FDSN schema (where the
// schema is at hand).
void expect_schema_valid(const fs::path& document) {
    if (!fs::exists(STATIONXML_SCHEMA)) return;
    // The document is the word after the script, which the shell hands over as $0; quoted there, a
    // path with spaces stays one argument. The redirection puts xmllint's messages into the output
    // shown on failure.
    const pkrun::Result lint = pkrun::run(
        "/bin/sh",
        {"-c", std::string("xmllint --noout --schema '") + STATIONXML_SCHEMA + "' \"$0\" 2>&1", document},
        document.parent_path());
    EXPECT_EQ(lint.status, 0) << lint.out;
}

struct Recording {
    fs::path file;
    fs::path ini;
};

// The demo recording is always in the list, so the loop over it never runs empty. The real ones
// are paired with a station file path that is not meant to exist, so they also cover a run without
// station file settings.
std::vector<Recording> recordings() {
    std::vector<Recording> list{{DEMO / "sample.pas", DEMO / "pku.ini"}};
    for (const char* name : {"steim1_3ch.pas", "int16_3ch.pas"})
        if (fs::exists(REAL / name)) list.push_back({REAL / name, "/nonexistent/pku.ini"});
    return list;
}

TEST(ArchiveRun, ArchiveHoldsTheSacSamplesAndARerunAddsNothing) {
    for (const Recording& rec : recordings()) {
        SCOPED_TRACE(rec.file.string());
        pkrun::TempDir dir;
        const pkrun::Result r = convert(dir.path(), rec.file, rec.ini);
        ASSERT_EQ(r.status, 0) << r.out;
        const auto sac = sac_values(sacread::find_all(dir.path() / "out"));
        // Two empty lists would compare equal below, so a run that wrote no samples has to fail
        // here.
        ASSERT_FALSE(sac.empty());
        EXPECT_EQ(archive_values(dir.path() / "archive"), sac);
        for (const fs::path& p : day_files(dir.path() / "archive")) {
            for (const auto& record : msread::read(p)) {
                EXPECT_EQ(record.reclen, 4096);
                EXPECT_EQ(record.quality, 'D');
                // rfind with position 0 matches only at the start of the name, so this is a prefix
                // test. An empty location code leaves two dots in a row, as in XX.KW2..HHZ.D.
                EXPECT_EQ(
                    fs::path(p).filename().string().rfind(
                        record.net + "." + record.sta + "." + record.loc + "." + record.chan + ".D.", 0),
                    0u);
            }
        }
        // Archive and StationXML are remembered and left in place for the second run, while out is
        // removed and made anew by convert(). The rerun therefore meets its own samples in the
        // archive and must change neither.
        const auto before = tree(dir.path() / "archive");
        const std::string xml = pkrun::read_file(dir.path() / "st.xml");
        fs::remove_all(dir.path() / "out");
        ASSERT_EQ(convert(dir.path(), rec.file, rec.ini).status, 0);
        EXPECT_TRUE(tree(dir.path() / "archive") == before);
        EXPECT_EQ(pkrun::read_file(dir.path() / "st.xml"), xml);
    }
}

TEST(ArchiveRun, Mseed2sacReadsTheArchiveAsTheSacFiles) {
    if (std::system("command -v mseed2sac >/dev/null 2>&1") != 0) GTEST_SKIP() << "mseed2sac is not on PATH";
    pkrun::TempDir dir;
    ASSERT_EQ(convert(dir.path(), DEMO / "sample.pas", DEMO / "pku.ini").status, 0);
    fs::create_directories(dir.path() / "back");
    for (const fs::path& p : day_files(dir.path() / "archive")) {
        // mseed2sac writes into its working directory, so it runs in back, which holds nothing
        // else: the loop below can take every entry there as a SAC file.
        const pkrun::Result r =
            pkrun::run("/bin/sh", {"-c", "mseed2sac -f 4 \"$0\" 2>&1", p.string()}, dir.path() / "back");
        EXPECT_EQ(r.status, 0) << r.out;
    }
    std::vector<fs::path> back;
    for (const auto& e : fs::directory_iterator(dir.path() / "back")) back.push_back(e.path());
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(sac_values(back), sac_values(sacread::find_all(dir.path() / "out")));
}

// The values of the independent decoder ("U:... N:..." lines, then one
// sample per line).
std::vector<int32_t> decoder_values(const fs::path& file) {
    // A file that cannot be opened gives an empty list, which then differs from any archive that
    // holds samples.
    std::ifstream in(file);
    std::vector<int32_t> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != 'U') out.push_back(std::stoi(line));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ArchiveRun, RealRecordingsGiveTheIndependentDecodersSamples) {
    // One recording at hand is enough for the test to count; it is reported as skipped only when
    // neither is there.
    bool any = false;
    for (const char* name : {"steim1_3ch", "int16_3ch"}) {
        const fs::path rec = REAL / (std::string(name) + ".pas");
        if (!fs::exists(rec)) continue;
        any = true;
        pkrun::TempDir dir;
        ASSERT_EQ(convert(dir.path(), rec, "/nonexistent/pku.ini").status, 0);
        EXPECT_EQ(archive_values(dir.path() / "archive"),
                  decoder_values(REAL / (std::string(name) + ".samples.txt")))
            << name;
    }
    if (!any) GTEST_SKIP() << "no real recordings in " << REAL;
}

TEST(ArchiveRun, NetworkCodesFromTheStationFile) {
    pkrun::TempDir dir;
    // This copy is edited in place further down: the 13 characters of Station=STA01 are replaced
    // by the same line plus a network and a location. Were that text missing from the demo station
    // file, find() would return npos and replace() would throw.
    std::string ini = pkrun::read_file(DEMO / "pku.ini");
    // Too long for SEED: refused before anything is written.
    dir.write("long.ini", "[9F12] north vault\nNetwork=ABC\n");
    const pkrun::Result r = convert(dir.path(), DEMO / "sample.pas", dir.path() / "long.ini", {"-LY"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Network=ABC in section [9F12]"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "archive"));
    EXPECT_TRUE(sacread::find_all(dir.path() / "out").empty());

    // Given for one unit, missing for the other (XX, said once in its log).
    dir.write("net.ini",
              ini.replace(ini.find("Station=STA01"), 13, "Station=STA01\nNetwork=ZA\nLocation=00"));
    fs::remove_all(dir.path() / "out");
    ASSERT_EQ(convert(dir.path(), DEMO / "sample.pas", dir.path() / "net.ini", {"-LY"}).status, 0);
    // The location 00 stands between the dots of the first name; the second unit has none, so its
    // name has two dots together. Day 351 of 2026 is 17 December.
    EXPECT_TRUE(fs::exists(dir.path() / "archive/2026/ZA/STA01/HHZ.D/ZA.STA01.00.HHZ.D.2026.351"));
    EXPECT_TRUE(fs::exists(dir.path() / "archive/2026/XX/KW2/HHZ.D/XX.KW2..HHZ.D.2026.351"));
    const std::string log = pkrun::read_file(dir.path() / "out" / "ID3A07.pkl");
    const std::string note = "No network code for unit 3A07 in the station file: XX is used";
    EXPECT_NE(log.find(note), std::string::npos);
    // First and last occurrence are the same position, so the note is in the log exactly once.
    EXPECT_EQ(log.find(note), log.rfind(note));
    const std::string xml = pkrun::read_file(dir.path() / "st.xml");
    EXPECT_NE(xml.find("<Network code=\"ZA\">"), std::string::npos);
    EXPECT_NE(xml.find("<Name>north vault</Name>"), std::string::npos);
    expect_schema_valid(dir.path() / "st.xml");
}

}  // namespace

namespace {

// The StationXML takes only finite numbers: a station file value that reads
// as one that is not is refused before anything is written, naming its
// section and key, with the status of the other refused values; a finite
// value in its place is written, and the document validates.
TEST(ArchiveRun, NonFiniteStationFileValueIsRefused) {
    pkrun::TempDir dir;
    const std::string ini = pkrun::read_file(DEMO / "pku.ini");
    // Each call starts from a fresh copy of the demo station file and adds one line after the
    // first Ch1Azm=0, which puts it in that section. The lambda returns by value, so the reference
    // that replace() gives to the local string does not outlive it.
    const auto with = [&](const std::string& line) {
        std::string text = ini;
        return text.replace(text.find("Ch1Azm=0"), 8, "Ch1Azm=0\n" + line);
    };
    // 1e999 is an ordinary number in form but beyond the range of a double, which ends near
    // 1.8e308; the other two spell out an infinity and a NaN.
    for (const char* line : {"Ch2Depth=1e999", "Ch1SnsVPU=inf", "Altitude=nan"}) {
        dir.write("bad.ini", with(line));
        fs::remove_all(dir.path() / "out");
        const pkrun::Result r = convert(dir.path(), DEMO / "sample.pas", dir.path() / "bad.ini");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(std::string(line) + " in section [9F12] of the station file"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("not a finite number"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir.path() / "st.xml")) << line;
        EXPECT_FALSE(fs::exists(dir.path() / "archive")) << line;
        EXPECT_TRUE(sacread::find_all(dir.path() / "out").empty()) << line;
    }
    // SAC headers with SEED metadata carry the same values (STDP, STEL...).
    fs::remove_all(dir.path() / "out");
    fs::create_directories(dir.path() / "out");
    // bad.ini still holds the last value of the loop, Altitude=nan. convert() would add --mseed
    // and --stationxml, so pk_sac is called directly to show that the SAC metadata alone is enough
    // for the refusal.
    const pkrun::Result sac_only =
        pkrun::run(PK_SAC_PATH, {"-LN", "-VN", "--sac-metadata", (DEMO / "sample.pas").string(), "out/"},
                   dir.path(), {"PKU=" + (dir.path() / "bad.ini").string()});
    EXPECT_EQ(sac_only.status, 2) << sac_only.out;
    EXPECT_NE(sac_only.out.find("Altitude=nan in section [9F12]"), std::string::npos) << sac_only.out;
    EXPECT_TRUE(sacread::find_all(dir.path() / "out").empty());
    dir.write("good.ini", with("Ch2Depth=12.5"));
    ASSERT_EQ(convert(dir.path(), DEMO / "sample.pas", dir.path() / "good.ini").status, 0);
    EXPECT_NE(pkrun::read_file(dir.path() / "st.xml").find("<Depth>12.5</Depth>"), std::string::npos);
    expect_schema_valid(dir.path() / "st.xml");
}

TEST(ArchiveRun, RecordLengthOptionAndRefusedValues) {
    pkrun::TempDir dir;
    ASSERT_EQ(convert(dir.path(), DEMO / "sample.pas", DEMO / "pku.ini", {"--mseed-record", "512"}).status,
              0);
    size_t records = 0;
    for (const fs::path& p : day_files(dir.path() / "archive")) {
        for (const auto& r : msread::read(p)) {
            EXPECT_EQ(r.reclen, 512);
            ++records;
        }
        // No partial record at the end: the file size is a whole multiple of the record length
        // asked for.
        EXPECT_EQ(fs::file_size(p) % 512, 0u);
    }
    EXPECT_GT(records, 8u);
    // Neither 1000 nor 4097 is a power of two, as miniSEED record lengths are; they are given once
    // as a separate word and once after an equals sign. The other two leave a path empty or
    // without a value of its own.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--mseed-record", "1000"},
                                                {"--mseed-record=4097"},
                                                {"--mseed="},
                                                {"--stationxml"}}) {
        std::vector<std::string> args = bad;
        args.push_back((DEMO / "sample.pas").string());
        const pkrun::Result r = pkrun::run(PK_SAC_PATH, args, dir.path());
        EXPECT_EQ(r.status, 2) << testing::PrintToString(bad);
    }
}

}  // namespace
