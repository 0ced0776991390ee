// Fixed-column records: reading and writing whole records with layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "textrec.h"

using namespace textrec;

namespace {

// Checks decode_fixed, which cuts a record into columns by a parsed layout and stores them in the
// given items, and encode_fixed, which builds a record from a layout and a list of values. A text
// item normally takes its length from the current size of its string, so strings are built at the
// wanted size before a read. Bad characters in a field raise ConversionError, while items that do
// not fit the layout raise std::logic_error. The last case sends one record through both
// directions with the same Layout.
TEST(DecodeFixed, ShortLineReadsAsBlankFields) {
    // Starting with nonblank and nonzero values proves that missing columns are stored as blanks
    // and zeros, not left alone.
    std::string s(4, 'x');
    std::int32_t i = 7;
    float f = 7.0f;
    decode_fixed("", parse_layout("(A4,I3,F6.2)"), {s, i, f});
    EXPECT_EQ(s, "    ");
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f, 0.0f);
    decode_fixed("AB", parse_layout("(A4,I3,F6.2)"), {s, i, f});
    EXPECT_EQ(s, "AB  ");
}

TEST(DecodeFixed, SkipsAndColumnsAfterLastDescriptorIgnored) {
    std::string a(2, ' '), b(2, ' ');
    std::int32_t k = 0;
    // Columns 1-2 go to a, 3 is skipped, 4-5 go to b, 6 is skipped and 7 is the I1 field; no
    // descriptor covers column 8 onwards.
    decode_fixed("12 34 5 trailing junk", parse_layout("(A2,1X,A2,1X,I1)"), {a, b, k});
    EXPECT_EQ(a, "12");
    EXPECT_EQ(b, "34");
    EXPECT_EQ(k, 5);
}

TEST(DecodeFixed, TextLengthRules) {
    std::string four(4, ' ');
    decode_fixed("ABCDEFGH", parse_layout("A8"), {four});
    EXPECT_EQ(four, "EFGH");  // w >= L: rightmost L
    std::string twenty(20, ' ');
    decode_fixed("ABCDEFGH", parse_layout("A8"), {twenty});
    EXPECT_EQ(twenty, "ABCDEFGH            ");
    std::string grown;  // text() sets the length explicitly
    decode_fixed("XY", parse_layout("A2"), {text(grown, 5)});
    EXPECT_EQ(grown, "XY   ");
    std::string bare(3, ' ');  // bare A takes the item length
    // The second A has no item left, so the read ends after three characters.
    decode_fixed("abcdef", parse_layout("A,A"), {bare});
    EXPECT_EQ(bare, "abc");
}

TEST(DecodeFixed, ImpliedDecimals) {
    float f = 0;
    // Without a point in the field the last d digits are decimals, so 12345 becomes 12.345; a
    // written point overrides d, as the next read shows.
    decode_fixed(" 12345", parse_layout("F6.3"), {f});
    EXPECT_EQ(f, 12.345f);
    decode_fixed("12.345", parse_layout("F6.3"), {f});
    EXPECT_EQ(f, 12.345f);
}

TEST(DecodeFixed, ConversionErrorNamesDescriptorAndColumns) {
    std::int32_t k = 0;
    std::string a(2, ' ');
    try {
        decode_fixed("ab x", parse_layout("(A2,1X,I1)"), {a, k});
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("I1 in columns 4-4"), std::string::npos) << e.what();
    }
    EXPECT_EQ(a, "ab");  // items before the bad field are stored
}

TEST(DecodeFixed, FewerItemsStopEarlyMoreItemsAreABug) {
    std::int32_t a = 0, b = 0, c = 0;
    decode_fixed("1 2 x", parse_layout("(I1,1X,I1,1X,I1)"), {a, b});  // 3rd never converted
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Two items for one descriptor is a mistake in the call, not in the data, hence the different
    // exception type.
    EXPECT_THROW(decode_fixed("1", parse_layout("I1"), {a, b}), std::logic_error);
    float f = 0;
    EXPECT_THROW(decode_fixed("1", parse_layout("I1"), {f}), std::logic_error);
    (void)c;
}

TEST(EncodeFixed, SolmeanRecordIs101Columns) {
    const Layout l = parse_layout("8(F8.3,1X),6(I4,1X)");
    // Eight reals of 8+1 columns and six integers of 4+1 make 102, less the final skip, which
    // writes nothing.
    const std::string rec =
        encode_fixed(l, {2.0f, 0.70710677f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(rec,
              "   2.000    0.707    1.000    0.000    1.000    0.000    1.000    0.000"
              "    1    2    3    4    5    6");
    EXPECT_EQ(rec.size(), 101u);
}

TEST(EncodeFixed, TrailingSkipWritesNothingInnerSkipDoes) {
    EXPECT_EQ(encode_fixed(parse_layout("(I2,3X)"), {5}), " 5");
    EXPECT_EQ(encode_fixed(parse_layout("(I2,3X,I1)"), {5, 1}), " 5   1");
    EXPECT_EQ(encode_fixed(parse_layout("(2X,'ab',1X)"), {}), "  ab");
}

TEST(EncodeFixed, StopsAtFirstDataDescriptorWithoutItem) {
    // The literal after the first I2 is still written; output stops at the second I2, so ' y'
    // never appears.
    EXPECT_EQ(encode_fixed(parse_layout("(I2,' x ',I2,' y')"), {1}), " 1 x ");
    EXPECT_EQ(encode_fixed(parse_layout("(I2,' x ')"), {1}), " 1 x ");
}

TEST(EncodeFixed, StationCardExample) {
    // The worked station card: ABCD 99 12.5 19 25.25 2100.
    const Layout l = parse_layout("(A4,A11,I2,F8.4,1X,I3,F8.4,1X,I4,A43)");
    const std::string rec = encode_fixed(l, {"ABCD", "  IS  VNE  ", 19, 25.25f, 99, 12.5f, 2100,
                                             "0.0     0.00  0.00  0.00  0.00 0  1.00--SHE"});
    EXPECT_EQ(rec,
              "ABCD  IS  VNE  19 25.2500  99 12.5000 2100"
              "0.0     0.00  0.00  0.00  0.00 0  1.00--SHE");
    EXPECT_EQ(rec.size(), 85u);
}

TEST(EncodeFixed, TextWidths) {
    // Writing keeps the leftmost characters of a long text, whereas reading a wide field keeps the
    // rightmost; short text is right-justified.
    EXPECT_EQ(encode_fixed(parse_layout("(A4)"), {"ABCDEFGHIJKLMNOPQRST"}), "ABCD");
    EXPECT_EQ(encode_fixed(parse_layout("(A6)"), {"AB"}), "    AB");
    EXPECT_EQ(encode_fixed(parse_layout("(A)"), {"AB  "}), "AB  ");
    EXPECT_EQ(encode_fixed(parse_layout("(A8,1X,A5)"), {"a\tb     ", "12345"}), "a\tb      12345");
}

TEST(EncodeFixed, KindMismatchAndSurplusAreBugs) {
    EXPECT_THROW(encode_fixed(parse_layout("I2"), {1.0f}), std::logic_error);
    EXPECT_THROW(encode_fixed(parse_layout("F4.1"), {1}), std::logic_error);
    EXPECT_THROW(encode_fixed(parse_layout("A2"), {1}), std::logic_error);
    EXPECT_THROW(encode_fixed(parse_layout("I2"), {1, 2}), std::logic_error);
}

TEST(EncodeFixed, NaNInSolmeanFields) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(encode_fixed(parse_layout("2(F8.3,1X),I4"), {nan, nan, 0}), "     NaN      NaN    0");
}

TEST(RoundTrip, FixedWriteThenRead) {
    const Layout l = parse_layout("(A4,1X,I5,1X,F9.3)");
    // 12.25 is exact in binary and fits three decimals, so the value read back can be compared
    // with plain equality.
    const std::string rec = encode_fixed(l, {"STA1", -42, 12.25f});
    EXPECT_EQ(rec, "STA1   -42    12.250");
    std::string s(4, ' ');
    std::int32_t k = 0;
    float f = 0;
    decode_fixed(rec, l, {s, k, f});
    EXPECT_EQ(s, "STA1");
    EXPECT_EQ(k, -42);
    EXPECT_EQ(f, 12.25f);
}

}  // namespace
