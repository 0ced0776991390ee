// Reading SAC files for the quick look: header fields, start time from the
// file name, damaged files refused with a reason, samples streamed in chunks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pk_run.h"
#include "sac_input.h"
#include "sac_synth.h"

namespace fs = std::filesystem;

TEST(SacInput, HeaderFieldsAndStartTimeFromTheFileName) {
    pkrun::TempDir dir;
    sacsynth::Spec spec;
    spec.station = "KW1";
    // The component is split at its first hyphen: 91F5 becomes the unit and 1-3 stays as the
    // component, later hyphens included.
    spec.component = "91F5-1-3";
    spec.delta = 0.005f;
    // The last argument is in milliseconds: 2500 puts the start in the name 2.5 s after the
    // header's reference time, so the test can tell which of the two the reader took as start.
    const fs::path file = dir.path() / sacsynth::file_name(spec, "__KW1", 1, 3, 2500);
    sacsynth::write(file, spec, std::vector<float>(10, 1.0f));
    std::string why;
    const auto info = look::read_sac_info(file, why);
    ASSERT_TRUE(info) << why;
    EXPECT_EQ(info->npts, 10);
    // Compared in float precision, because 0.005f widened to double is not exactly 0.005.
    EXPECT_FLOAT_EQ(float(info->delta), 0.005f);
    EXPECT_EQ(info->station, "KW1");
    EXPECT_EQ(info->unit, "91F5");
    EXPECT_EQ(info->component, "1-3");
    EXPECT_DOUBLE_EQ(info->reference, look::utc_seconds(2026, 351, 12, 0, 0, 0));
    EXPECT_DOUBLE_EQ(info->start - info->reference, 2.5);
}

TEST(SacInput, TimeFromFileName) {
    // The 16 digits split as 2026 351 12 00 30 250: year, day of the year, hour, minute, second
    // and milliseconds.
    EXPECT_DOUBLE_EQ(*look::time_from_file_name("2026351120030250_STA01_1_1.sac"),
                     look::utc_seconds(2026, 351, 12, 0, 30, 250));
    // Days count from 1, so day 1 of 1970 adds nothing and the result is the one second passed.
    EXPECT_DOUBLE_EQ(look::utc_seconds(1970, 1, 0, 0, 1, 0), 1.0);
    // Day 60 is 31 + 29, which exists as a February day in leap years alone. 10957 days up to 2000
    // plus 59 make 11016, times 86400 gives 951782400.
    EXPECT_DOUBLE_EQ(look::utc_seconds(2000, 60, 0, 0, 0, 0), 951782400.0);  // 29 February 2000
    // Refused in turn: no text, too few digits, a letter in front, day 000 and hour 25.
    for (const char* bad :
         {"", "2026351", "x026351120030250_a.sac", "2026000120030250_a.sac", "2026351250030250_a.sac"})
        EXPECT_FALSE(look::time_from_file_name(bad)) << bad;
}

// Each damaged file is refused with a reason, never read past its end.
TEST(SacInput, DamagedFilesAreRefusedWithAReason) {
    pkrun::TempDir dir;
    // Writes a complete file of n samples. The damage comes from the spec, whose header fields may
    // contradict n, so the cases below change a copy of s and leave s itself intact.
    auto good = [&](const std::string& name, sacsynth::Spec spec, size_t n) {
        sacsynth::write(dir.path() / name, spec, std::vector<float>(n, 2.0f));
        return dir.path() / name;
    };
    sacsynth::Spec s;
    struct Case {
        fs::path file;
        std::string reason;
    };
    std::vector<Case> cases;
    {
        std::ofstream(dir.path() / "empty.sac");
        cases.push_back({dir.path() / "empty.sac", "shorter than a SAC header"});
        // 300 bytes is less than half of the 632-byte header.
        std::ofstream(dir.path() / "short.sac") << std::string(300, 'x');
        cases.push_back({dir.path() / "short.sac", "shorter than a SAC header"});
    }
    auto v7 = s;
    v7.nvhdr = 7;
    cases.push_back({good("v7.sac", v7, 5), "header version 6"});
    auto little = s;
    // This is 6 with its four bytes reversed, so it fails the same version check as 7 does.
    little.nvhdr = 0x06000000;  // a little-endian file read as big-endian
    cases.push_back({good("little.sac", little, 5), "header version 6"});
    auto nodelta = s;
    // -12345 is SAC's marker for an undefined field, so this header has no sample interval.
    nodelta.delta = -12345.0f;
    cases.push_back({good("nodelta.sac", nodelta, 5), "DELTA"});
    auto more = s;
    // The header promises 1000 samples and the file holds 500.
    more.npts = 1000;
    cases.push_back({good("truncated.sac", more, 500), "does not match the file size"});
    auto negative = s;
    negative.npts = -5;
    // With no samples the file is a bare header. A negative count must still be refused, not
    // turned into a huge unsigned one.
    cases.push_back({good("negative.sac", negative, 0), "does not match the file size"});
    auto unfinished = s;
    // A count of zero with 50 samples behind it has a reason of its own, apart from the size
    // mismatch above.
    unfinished.npts = 0;
    cases.push_back({good("unfinished.sac", unfinished, 50), "unfinished"});
    auto badtime = s;
    badtime.jday = 400;
    cases.push_back({good("badtime.sac", badtime, 5), "reference time"});
    auto huge = s;
    // The count and the file size agree here; the time span of five samples 1e30 s apart is what
    // gets refused.
    huge.delta = 1e30f;
    cases.push_back({good("huge.sac", huge, 5), "implausible length"});
    cases.push_back({dir.path() / "missing.sac", "cannot be read"});
    for (const auto& c : cases) {
        // Declared inside the loop, so a reason left by an earlier case cannot satisfy the search.
        std::string why;
        EXPECT_FALSE(look::read_sac_info(c.file, why)) << c.file;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
    }
}

TEST(SacInput, SamplesStreamInChunksFromAnyFirstSample) {
    pkrun::TempDir dir;
    std::vector<float> s(40000);
    // Every sample has its own value, exact in float, so a skipped, repeated or shifted sample
    // shows in the comparison.
    for (size_t k = 0; k < s.size(); ++k) s[k] = float(k) - 20000.0f;
    sacsynth::Spec spec;
    sacsynth::write(dir.path() / "a.sac", spec, s);
    std::string why;
    const auto info = look::read_sac_info(dir.path() / "a.sac", why);
    ASSERT_TRUE(info) << why;
    // 39999 is the last sample and yields one value. 40000 is one past the end: it yields nothing
    // and still counts as success.
    for (uint64_t first : {0u, 1u, 16384u, 39999u, 40000u}) {
        std::vector<float> got;
        uint64_t next = first;
        ASSERT_TRUE(look::stream_samples(
            *info, first,
            [&](const float* p, size_t n, uint64_t index) {
                // The index counts from the start of the file, not from first, and the chunks must
                // follow each other without gap or overlap.
                EXPECT_EQ(index, next);
                next += n;
                got.insert(got.end(), p, p + n);
                return true;
            },
            why))
            << why;
        EXPECT_EQ(got, std::vector<float>(s.begin() + long(first), s.end())) << "from " << first;
    }
    // The sink can stop the reading.
    size_t chunks = 0;
    // The sink returns true on call one and false on call two. Stopping early is not an error, so
    // the result stays true, and no third chunk may arrive.
    ASSERT_TRUE(look::stream_samples(
        *info, 0, [&](const float*, size_t, uint64_t) { return ++chunks < 2; }, why));
    EXPECT_EQ(chunks, 2u);
    // A file cut after its header was checked: the reader says so.
    fs::resize_file(dir.path() / "a.sac", 632 + 4 * 20000);
    // info still says 40000 samples while the file now holds 20000. The sink never stops, so the
    // false result must come from the reader.
    EXPECT_FALSE(look::stream_samples(
        *info, 0, [](const float*, size_t, uint64_t) { return true; }, why));
    EXPECT_NE(why.find("ends before sample"), std::string::npos) << why;
}

// NET.STA.LOC.CHA only where the headers carry a network, a station and a
// channel code of three characters in KCMPNM.
TEST(SacInput, SeedIdentifierWhereTheHeadersCarryIt) {
    pkrun::TempDir dir;
    // An empty id means no identifier is formed. A missing location merely leaves its place empty,
    // giving two dots in a row, while a missing network or station leaves no identifier at all.
    const struct {
        const char *network, *station, *location, *component, *id;
    } cases[] = {
        {"XX", "STA01", "00", "HHZ", "XX.STA01.00.HHZ"},
        {"XX", "STA01", "-12345", "HHZ", "XX.STA01..HHZ"},  // no location code
        {"-12345", "STA01", "00", "HHZ", ""},               // no network
        {"XX", "STA01", "00", "9F12-HHZ", ""},              // the unit in front
        {"XX", "STA01", "00", "HH", ""},
        {"XX", "-12345", "00", "HHZ", ""},
    };
    for (const auto& c : cases) {
        sacsynth::Spec s;
        s.network = c.network;
        s.station = c.station;
        s.location = c.location;
        s.component = c.component;
        // The cases share one file name, so the write must come before the read in each pass.
        sacsynth::write(dir.path() / "a.sac", s, std::vector<float>(4, 1.0f));
        std::string why;
        const auto info = look::read_sac_info(dir.path() / "a.sac", why);
        ASSERT_TRUE(info) << why;
        EXPECT_EQ(info->seed_id(), c.id) << c.network << " " << c.station << " " << c.component;
    }
}

TEST(SacInput, TriggerTimeWhenOIsSet) {
    pkrun::TempDir dir;
    sacsynth::Spec s;
    sacsynth::write(dir.path() / "none.sac", s, std::vector<float>(4, 1.0f));
    s.origin = -1.5f;  // a trigger before the reference time
    sacsynth::write(dir.path() / "early.sac", s, std::vector<float>(4, 1.0f));
    std::string why;
    EXPECT_FALSE(look::read_sac_info(dir.path() / "none.sac", why)->origin);
    // With value_or a missing origin shows up as 0.0 against -1.5 and fails the check, instead of
    // an empty optional being dereferenced.
    EXPECT_DOUBLE_EQ(look::read_sac_info(dir.path() / "early.sac", why)->origin.value_or(0.0), -1.5);
}
