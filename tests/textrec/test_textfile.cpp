// Text files: records, open input/output rules, end of file, run-time I/O
// errors and run_program.
#include <gtest/gtest.h>

#include "../tools/tool_run.h"
#include "textrec.h"

using namespace textrec;

namespace {

// Returns the full path as a std::string, so a test can give it to a constructor and later compare
// the same text with what IoError::file() reports.
std::string path(const toolrun::TempDir& d, const char* name) { return d.file(name).string(); }

TEST(InputFile, MissingFileIsIoErrorNamingIt) {
    toolrun::TempDir d;
    try {
        InputFile in(path(d, "nope.dat"));
        // Reached only when the constructor did not throw; without it the test would pass with
        // none of the checks below having run.
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.file(), path(d, "nope.dat"));
        EXPECT_NE(std::string(e.what()).find("nope.dat"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("run-time I/O error"), std::string::npos);
    }
}

TEST(InputFile, RecordsLfCrLfAndLastLineWithoutLf) {
    toolrun::TempDir d;
    // The explicit length of 16 keeps the NUL byte, which would otherwise end the literal early: 5
    // bytes for "one" and its CR LF, 4 for "two", 1 for the empty line and 6 for the last line,
    // which has no LF.
    d.write("in", std::string("one\r\ntwo\n\nlast\0x", 16));
    InputFile in(path(d, "in"));
    std::string r;
    ASSERT_TRUE(in.next_record(r));
    EXPECT_EQ(r, "one");
    ASSERT_TRUE(in.next_record(r));
    EXPECT_EQ(r, "two");
    ASSERT_TRUE(in.next_record(r));
    EXPECT_EQ(r, "");
    ASSERT_TRUE(in.next_record(r));
    EXPECT_EQ(r, std::string("last\0x", 6));
    EXPECT_FALSE(in.next_record(r));
    // The failed read at the end is not counted: "one", "two", the empty record and the last line
    // make 4. Asking again at the end still gives false.
    EXPECT_EQ(in.record_number(), 4u);
    EXPECT_FALSE(in.next_record(r));
}

TEST(InputFile, EmptyFileHasNoRecord) {
    toolrun::TempDir d;
    d.write("in", "");
    InputFile in(path(d, "in"));
    std::string r;
    EXPECT_FALSE(in.next_record(r));
    float f = 0;
    // Both try_ forms report the end of the file by returning false, where read_free and
    // skip_record throw IoError.
    EXPECT_FALSE(in.try_read_free({f}));
    EXPECT_FALSE(in.try_read_fixed("F6.3", {f}));
}

TEST(InputFile, ReadFixedAndFreeMix) {
    toolrun::TempDir d;
    d.write("in", "AB 12\n1.5 2\n3\nskipped\n4\n");
    InputFile in(path(d, "in"));
    std::string s(2, ' ');
    std::int32_t k = 0;
    // On "AB 12", A2 takes "AB", 1X passes over the blank and I2 reads 12.
    ASSERT_TRUE(in.try_read_fixed("(A2,1X,I2)", {s, k}));
    EXPECT_EQ(s, "AB");
    EXPECT_EQ(k, 12);
    float f = 0;
    std::int32_t a = 0, b = 0;
    // Three values are wanted but "1.5 2" holds two, so the read goes on into the next record and
    // takes 3 for b. The record "skipped" is then the next one, which skip_record passes over
    // unread.
    in.read_free({f, a, b});
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    in.skip_record();
    in.read_free({a});
    EXPECT_EQ(a, 4);
    // The record "4" was the last, so the try_ form returns false and the plain form throws at the
    // same position.
    EXPECT_FALSE(in.try_skip_record());
    EXPECT_THROW(in.skip_record(), IoError);
}

TEST(InputFile, EndOfFileWhereNotHandledIsIoError) {
    toolrun::TempDir d;
    d.write("in", "1 2\n");
    InputFile in(path(d, "in"));
    float a = 0, b = 0, c = 0;
    try {
        // The only record supplies a and b; looking for c in a further record meets the end of the
        // file.
        in.read_free({a, b, c});
        FAIL();
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("end of file"), std::string::npos) << e.what();
        EXPECT_EQ(e.file(), path(d, "in"));
    }
}

TEST(InputFile, ConversionErrorNamesFileAndRecord) {
    toolrun::TempDir d;
    d.write("in", "1\n2\nx\n");
    InputFile in(path(d, "in"));
    std::int32_t k = 0;
    in.read_fixed("I1", {k});
    in.read_fixed("I1", {k});
    // Two good reads come first, so the bad record "x" is the third and the message must say
    // "record 3", counting from 1.
    try {
        in.read_fixed("I1", {k});
        FAIL();
    } catch (const IoError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(path(d, "in")), std::string::npos) << m;
        EXPECT_NE(m.find("record 3"), std::string::npos) << m;
        EXPECT_NE(m.find("conversion error"), std::string::npos) << m;
    }
}

// A file of exactly the most a program reads is read whole; one byte more,
// in a record of its own or in the middle of a long one, is an I/O error
// naming the file (records read before it stay read).
TEST(InputFile, ReadsAtMostTheBoundOfAnInputFile) {
    // Each line is 1023 characters plus LF, 1024 bytes in all, so 16 MiB is filled by 16384
    // records. The assertion on the size stops the test if the bound is no longer a multiple of
    // 1024.
    toolrun::TempDir d;
    const std::string line(1023, 'x');
    std::string whole;
    while (whole.size() < kMaxInputBytes) whole += line + '\n';
    ASSERT_EQ(whole.size(), kMaxInputBytes);
    // The empty extra gives a file of exactly the bound, read to its end; "y" adds one byte as a
    // record of its own, and reading must throw.
    for (const std::string& extra : {std::string(), std::string("y")}) {
        d.write("in", whole + extra);
        InputFile in(path(d, "in"));
        std::string r;
        // Declared outside the try so that the catch can check that the same 16384 records came
        // through before the error.
        size_t records = 0;
        try {
            while (in.next_record(r)) ++records;
            EXPECT_TRUE(extra.empty());
            EXPECT_EQ(records, kMaxInputBytes / 1024);
        } catch (const IoError& e) {
            EXPECT_FALSE(extra.empty());
            EXPECT_EQ(records, kMaxInputBytes / 1024);
            EXPECT_EQ(e.file(), path(d, "in"));
            EXPECT_EQ(e.detail(), "holds more than 16 MiB, the most a program reads from one input file");
        }
    }
    // One record longer than the bound.
    d.write("in", std::string(kMaxInputBytes + 1, 'z'));
    // Opening lies outside EXPECT_THROW, so the error has to come from reading the record and not
    // from the constructor.
    InputFile in(path(d, "in"));
    std::string r;
    EXPECT_THROW(in.next_record(r), IoError);
}

TEST(OutputFile, CreatedEmptyWhenAbsentAndNothingWritten) {
    // The inner scope destroys the OutputFile before the checks, so the destructor alone, with no
    // close() call, must leave an empty file.
    toolrun::TempDir d;
    { OutputFile out(path(d, "o")); }
    ASSERT_TRUE(d.exists("o"));
    EXPECT_EQ(d.read("o"), "");
}

TEST(OutputFile, ExistingFileKeptWhenNothingWritten) {
    toolrun::TempDir d;
    d.write("o", "old content\nmore\n");
    {
        OutputFile out(path(d, "o"));
        out.close();
    }
    EXPECT_EQ(d.read("o"), "old content\nmore\n");
}

TEST(OutputFile, WritingReplacesPreviousContentEntirely) {
    toolrun::TempDir d;
    d.write("o", "a much longer previous content\nline two\nline three\n");
    {
        OutputFile out(path(d, "o"));
        out.write_record("new");
        // A free-format integer is right-justified in 12 columns, 11 blanks and the 5. In the
        // fixed record the closing 2X adds no trailing blanks, so 7 comes out as "  7".
        out.write_free({5});
        out.write_fixed("(I3,2X)", {7});
    }
    EXPECT_EQ(d.read("o"), "new\n           5\n  7\n");
}

TEST(OutputFile, NotTruncatedOnOpeningOnlyAtClose) {
    toolrun::TempDir d;
    d.write("o", "0123456789\n");
    OutputFile out(path(d, "o"));
    // Opening alone leaves the old bytes readable on disk; the 3 bytes of "ab" and its LF replace
    // all 11 once the file is closed. Writing after close() is a std::logic_error, a misuse by the
    // caller and not an I/O error.
    EXPECT_EQ(d.read("o"), "0123456789\n");
    out.write_record("ab");
    out.close();
    EXPECT_EQ(d.read("o"), "ab\n");
    EXPECT_THROW(out.write_record("x"), std::logic_error);
}

TEST(OutputFile, TrailingBlanksWritten) {
    toolrun::TempDir d;
    {
        OutputFile out(path(d, "o"));
        // Blanks passed in by the caller are kept, and an empty record still writes its line end.
        out.write_record("x   ");
        out.write_record("");
    }
    EXPECT_EQ(d.read("o"), "x   \n\n");
}

TEST(OutputFile, ManyRecordsBeyondTheBuffer) {
    toolrun::TempDir d;
    std::string expected;
    {
        OutputFile out(path(d, "o"));
        for (int i = 0; i < 20000; ++i) {
            out.write_free({i});
            // The expected text comes from the library's own encode_free, so this test checks that
            // no record is lost, repeated or reordered, not how a number is laid out.
            expected += encode_free({i}) + "\n";
        }
        EXPECT_EQ(out.records_written(), 20000u);
    }
    EXPECT_EQ(d.read("o"), expected);
}

TEST(OutputFile, CannotCreateIsIoError) {
    toolrun::TempDir d;
    EXPECT_THROW(OutputFile(path(d, "no/such/dir/o")), IoError);
}

TEST(RunProgram, NormalEndAndStop) {
    EXPECT_EQ(run_program("t", [] {}), 0);
    // stop() ends the body early with the same status, 0, as returning from it.
    EXPECT_EQ(run_program("t", [] { stop(); }), 0);
}

TEST(RunProgram, IoErrorGivesMessageAndStatusAndKeepsEarlierRecords) {
    toolrun::TempDir d;
    d.write("o", "previous previous previous\n");
    const std::string o = path(d, "o"), in = path(d, "missing");
    testing::internal::CaptureStderr();
    const int status = run_program("prog", [&] {
        OutputFile out(o);
        out.write_record("kept");
        // Opening the missing file throws here, so "never" is not written. The unwinding destroys
        // `out` inside run_program, and the file must then hold "kept" in place of the longer old
        // text.
        InputFile bad(in);
        out.write_record("never");
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kIoErrorStatus);
    EXPECT_NE(status, 0);
    // rfind with position 0 matches only at the start of the text, so the message must begin this
    // way while whatever follows is left open.
    EXPECT_EQ(err.rfind("prog: run-time I/O error on file \"" + in + "\": cannot open for reading", 0), 0u)
        << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(d.read("o"), "kept\n");
}

TEST(RunProgram, OtherExceptionsAreInternalErrors) {
    testing::internal::CaptureStderr();
    // An exception that is not an IoError gets its own status constant, and its what() text is
    // printed after the program name.
    const int status = run_program("prog", [] { throw std::logic_error("boom"); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kInternalErrorStatus);
    EXPECT_EQ(err, "prog: internal error: boom\n");
}

}  // namespace
