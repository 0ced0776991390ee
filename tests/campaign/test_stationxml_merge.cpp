// pk_stationxml_merge run on documents of several runs: one document of all
// their stations, the output may be an input, and clear failures.
#include <gtest/gtest.h>

#include "pk_run.h"
#include "stationxml_doc.h"
#include "temp_dir.h"

namespace {

// Times are in microseconds: 3600 s times 1000000.
constexpr pk::SxmlTime HOUR = 3600000000LL;
constexpr pk::SxmlTime T0 = 1797552000000000LL;  // 2026-12-18T00:00:00Z

// Apart from code and time span all stations are alike, so those two alone decide how the
// documents merge.
pk::SxmlStation station(const std::string& code, pk::SxmlTime first, pk::SxmlTime last) {
    pk::SxmlStation s;
    s.network = "XX";
    s.code = code;
    s.latitude = 1.0;
    s.longitude = 2.0;
    s.elevation = 3.0;
    pk::SxmlChannel c;
    c.code = "HHZ";
    c.sample_rate = 100.0;
    c.first = first;
    c.last = last;
    c.recorder = "9F12";
    s.channels.push_back(c);
    return s;
}

class StationXmlMerge : public testing::Test {
protected:
    // A failed ASSERT leaves this helper but not the calling test, which runs on without the file.
    void write(const std::string& name, const std::vector<pk::SxmlStation>& stations) {
        std::string error;
        ASSERT_TRUE(pk::stationxml_write((dir_.path() / name).string(), stations, error)) << error;
    }
    // The tool runs inside the test's folder, so the tests can pass bare file names.
    pkrun::Result run(const std::vector<std::string>& args) {
        return pkrun::run(PK_STATIONXML_MERGE_PATH, args, dir_.path());
    }
    // The document validates against the FDSN schema (where it is at hand).
    void expect_schema_valid(const std::string& name) {
        // Without the schema the check passes silently.
        if (!std::filesystem::exists(STATIONXML_SCHEMA)) return;
        // The name travels as $0 rather than as part of the command text, so the shell does not
        // interpret it. 2>&1 brings the messages of xmllint into lint.out for the failure report.
        const pkrun::Result lint = pkrun::run(
            "/bin/sh",
            {"-c", std::string("xmllint --noout --schema '") + STATIONXML_SCHEMA + "' \"$0\" 2>&1", name},
            dir_.path());
        EXPECT_EQ(lint.status, 0) << lint.out;
    }
    // googletest builds a new fixture object for each test, so no test sees another's files.
    pkrun::TempDir dir_;
};

TEST_F(StationXmlMerge, JoinsTheJobsDocumentsIntoOne) {
    write("a.xml", {station("STA01", T0, T0 + HOUR)});
    // STA01 recorded in hour 0 to 1 in a.xml and in hour 5 to 6 here. The merged station is
    // expected to span T0 to T0 + 6 hours, gap included.
    write("b.xml", {station("STA01", T0 + 5 * HOUR, T0 + 6 * HOUR), station("STA02", T0, T0 + HOUR)});
    ASSERT_EQ(run({"all.xml", "a.xml", "b.xml"}).status, 0);
    std::vector<pk::SxmlStation> expected;
    pk::stationxml_merge(expected, {station("STA01", T0, T0 + 6 * HOUR)});
    pk::stationxml_merge(expected, {station("STA02", T0, T0 + HOUR)});
    std::string error;
    EXPECT_EQ(dir_.read("all.xml"), pk::stationxml_text(expected, error));
    expect_schema_valid("all.xml");
    // The output may be one of the inputs; the inputs in another order give
    // the same bytes.
    ASSERT_EQ(run({"b.xml", "b.xml", "a.xml"}).status, 0);
    // STA02 appears in b.xml alone, so it would be lost if the tool emptied its output before
    // reading the inputs.
    EXPECT_EQ(dir_.read("b.xml"), dir_.read("all.xml"));
}

TEST_F(StationXmlMerge, FailsClearly) {
    write("a.xml", {station("STA01", T0, T0 + HOUR)});
    dir_.write("bad.xml", "<not>stationxml</not>");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 stands for a wrong command line, 1 for an input that is missing or unusable, 0 for
    // success.
    const std::vector<Case> cases = {
        {{}, 2},
        {{"out.xml"}, 2},
        {{"-x", "out.xml", "a.xml"}, 2},
        {{"out.xml", "missing.xml"}, 1},
        {{"out.xml", "a.xml", "bad.xml"}, 1},
        {{"--help"}, 0},
        {{"--version"}, 0},
    };
    for (const Case& c : cases) {
        const pkrun::Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    }
    // Holds even where the valid a.xml came before bad.xml: one bad input means no output at all.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.xml"));
    // rfind with position 0 can match at the very start only, which makes this a prefix test.
    EXPECT_EQ(run({"--version"}).out.rfind("pk_stationxml_merge ", 0), 0u);
}

// An input that is not a valid document is refused, naming it and what is
// wrong, and nothing is written; the documents written validate.
TEST_F(StationXmlMerge, RefusesAnInputThatIsNotValid) {
    write("a.xml", {station("STA01", T0, T0 + HOUR)});
    std::string spoiled = dir_.read("a.xml");
    // Two are words for non-finite values; 1e999 looks like a number but overflows a double.
    for (const char* number : {"inf", "NaN", "1e999"}) {
        std::string doc = spoiled;
        // rfind takes the last elevation, which is the channel's and not the station's, as the
        // expected message shows. The 24 below is the length of this search text.
        const size_t at = doc.rfind("<Elevation>3</Elevation>");
        ASSERT_NE(at, std::string::npos) << doc;
        doc.replace(at, 24, std::string("<Elevation>") + number + "</Elevation>");
        dir_.write("b.xml", doc);
        pkrun::Options opt;
        opt.workdir = dir_.path();
        // The wording of the message is checked, so stderr has to be captured, which the fixture's
        // run does not request.
        opt.capture_err = true;
        const pkrun::Result r = pkrun::run(PK_STATIONXML_MERGE_PATH, {"out.xml", "a.xml", "b.xml"}, opt);
        EXPECT_EQ(r.status, 1) << number;
        EXPECT_NE(r.err.find("'b.xml': channel HHZ of station STA01: Elevation '" + std::string(number) +
                             "' is not a finite number"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.xml")) << number;
    }
    // The same a.xml succeeds alone, so the refusals above were due to b.xml.
    ASSERT_EQ(run({"out.xml", "a.xml"}).status, 0);
    expect_schema_valid("out.xml");
}

}  // namespace
