// Free-format reading: separators, record ends, quotes, slash, null values,
// repeat counts, end of file and conversion errors.
#include <gtest/gtest.h>

#include <cmath>

#include "textrec.h"

using namespace textrec;

namespace {

// Checks how text is cut into records and how decode_free reads values from a StringSource into
// the caller's variables. The source keeps its position between calls, so cases with several reads
// depend on their order. A read draws further records until its items are filled, a slash ends it
// or the text runs out, and the rest of the record it stopped in is dropped. Many targets start at
// -1, so an item left untouched can be told from a stored one.
TEST(SplitRecords, LineEndsAndCarriageReturns) {
    EXPECT_EQ(split_records(""), std::vector<std::string>{});
    EXPECT_EQ(split_records("a\nb"), (std::vector<std::string>{"a", "b"}));
    // A final newline closes the last record and does not open an empty one, yet a lone newline
    // still counts as one empty record.
    EXPECT_EQ(split_records("a\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split_records("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split_records("a\r\r\n"), (std::vector<std::string>{"a\r"}));  // one CR only
    EXPECT_EQ(split_records("\n"), (std::vector<std::string>{""}));
}

TEST(DecodeFree, BlanksCommasAndTabsSeparate) {
    // A comma together with the blanks around it is one separator, so "3 , 4" leaves no null value
    // in between.
    StringSource src("1 2,3 , 4\t5,   6\n");
    std::int32_t a[6] = {};
    ASSERT_EQ(decode_free(src, {a[0], a[1], a[2], a[3], a[4], a[5]}), ReadStatus::Ok);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a[3], 4);
    EXPECT_EQ(a[4], 5);
    EXPECT_EQ(a[5], 6);
}

TEST(DecodeFree, SixItemsFromFourPlusNextLineThenNextReadStartsOneFurther) {
    StringSource src("1 2 3 4\n5 6 7 8\n9\n10\n");
    std::int32_t a[6] = {};
    ASSERT_EQ(decode_free(src, {a[0], a[1], a[2], a[3], a[4], a[5]}), ReadStatus::Ok);
    EXPECT_EQ(a[4], 5);
    EXPECT_EQ(a[5], 6);  // 7 and 8 are discarded with the rest of record 2
    std::int32_t b = 0;
    ASSERT_EQ(decode_free(src, {b}), ReadStatus::Ok);
    EXPECT_EQ(b, 9);
    ASSERT_EQ(decode_free(src, {b}), ReadStatus::Ok);
    EXPECT_EQ(b, 10);
    // Reaching the end of the text stores nothing, so b still holds the 10 of the read before.
    EXPECT_EQ(decode_free(src, {b}), ReadStatus::EndOfFile);
    EXPECT_EQ(b, 10);
}

TEST(DecodeFree, RestOfRecordDiscardedAfterLastItem) {
    // The first read is satisfied by 1 and never converts the words after it, so they raise no
    // error.
    StringSource src("1 2 junk that is not a number\n3\n");
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(decode_free(src, {a}), ReadStatus::Ok);
    ASSERT_EQ(decode_free(src, {b}), ReadStatus::Ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
}

TEST(DecodeFree, BlankLinesArePassedOver) {
    // Record ends and blank records act as blanks here; they yield no null values, and f comes
    // from the fourth record.
    StringSource src("\n   \n\t\n2.5\n");
    float f = 0;
    ASSERT_EQ(decode_free(src, {f}), ReadStatus::Ok);
    EXPECT_EQ(f, 2.5f);
}

TEST(DecodeFree, RealForms) {
    // D marks an exponent just as E does, and a sign directly after the digits starts one too:
    // 1.5+2 is 1.5e2, or 150.
    StringSource src("1 2.5 -3e2 4.0D-1 .5 6. +7 1.5+2\n");
    float f[8] = {};
    ASSERT_EQ(decode_free(src, {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]}), ReadStatus::Ok);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 2.5f);
    EXPECT_EQ(f[2], -300.0f);
    EXPECT_EQ(f[3], 0.4f);
    EXPECT_EQ(f[4], 0.5f);
    EXPECT_EQ(f[5], 6.0f);
    EXPECT_EQ(f[6], 7.0f);
    EXPECT_EQ(f[7], 150.0f);
}

TEST(DecodeFree, TextItems) {
    // Inside quotes a doubled delimiter stands for one character, so "q""r" gives three characters
    // and one blank of padding.
    StringSource src("ABCDEFG 'x y' \"q\"\"r\" AB, 'it''s' end/\n");
    std::string t1(4, ' '), t2(4, ' '), t3(4, ' '), t4(4, ' '), t5(4, ' '), t6(4, ' ');
    ASSERT_EQ(decode_free(src, {t1, t2, t3, t4, t5, t6}), ReadStatus::Ok);
    EXPECT_EQ(t1, "ABCD");  // truncated to L
    EXPECT_EQ(t2, "x y ");  // quoted, blank inside, padded
    EXPECT_EQ(t3, "q\"r ");
    EXPECT_EQ(t4, "AB  ");
    EXPECT_EQ(t5, "it's");
    EXPECT_EQ(t6, "end ");  // unquoted text ends at the slash
}

TEST(DecodeFree, QuotedTextContinuesOverRecordEnd) {
    // The record end inside the quotes adds no character: ab and cd join to abcd, then two blanks
    // fill the length of 6.
    StringSource src("'ab\ncd' 5\n");
    std::string t(6, ' ');
    std::int32_t k = 0;
    ASSERT_EQ(decode_free(src, {t, k}), ReadStatus::Ok);
    EXPECT_EQ(t, "abcd  ");
    EXPECT_EQ(k, 5);
}

TEST(DecodeFree, StationRecord) {
    // The third read needs two records: 'AB' 1 2 fills three items and 3 4 5 the rest.
    StringSource src("ABCD 99 12.5 19 25.25 2100\nLONGNAME,1,2,3,4,5\n'AB' 1 2\n3 4 5\n");
    std::string s(4, ' ');
    std::int32_t k1 = 0, k2 = 0, k3 = 0;
    float x1 = 0, x2 = 0;
    ASSERT_EQ(decode_free(src, {s, k1, x1, k2, x2, k3}), ReadStatus::Ok);
    EXPECT_EQ(s, "ABCD");
    EXPECT_EQ(k1, 99);
    EXPECT_EQ(x1, 12.5f);
    EXPECT_EQ(k2, 19);
    EXPECT_EQ(x2, 25.25f);
    EXPECT_EQ(k3, 2100);
    ASSERT_EQ(decode_free(src, {s, k1, x1, k2, x2, k3}), ReadStatus::Ok);
    EXPECT_EQ(s, "LONG");
    ASSERT_EQ(decode_free(src, {s, k1, x1, k2, x2, k3}), ReadStatus::Ok);
    EXPECT_EQ(s, "AB  ");
    EXPECT_EQ(k3, 5);
}

TEST(DecodeFree, SlashEndsReadAndKeepsRest) {
    // The slash leaves c and d unread, and the 3 4 behind it is lost with the record, so the next
    // read starts at 5.
    StringSource src("1 2 / 3 4\n5\n");
    std::int32_t a = -1, b = -1, c = -1, d = -1;
    ASSERT_EQ(decode_free(src, {a, b, c, d}), ReadStatus::Ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(d, -1);
    ASSERT_EQ(decode_free(src, {a}), ReadStatus::Ok);  // next read: next record
    EXPECT_EQ(a, 5);
}

TEST(DecodeFree, SlashRightAfterValue) {
    StringSource src("7/\n");
    std::int32_t a = -1, b = -1;
    ASSERT_EQ(decode_free(src, {a, b}), ReadStatus::Ok);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -1);
}

TEST(DecodeFree, NullValuesKeepPreviousValues) {
    StringSource src("1,,3\n,5 , , 7\n");
    std::int32_t a = -1, b = -1, c = -1;
    ASSERT_EQ(decode_free(src, {a, b, c}), ReadStatus::Ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 3);
    a = b = c = -1;
    std::int32_t d = -1;
    ASSERT_EQ(decode_free(src, {a, b, c, d}), ReadStatus::Ok);
    EXPECT_EQ(a, -1);  // a comma first in the read: null
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(d, 7);
}

TEST(DecodeFree, CommaAtRecordEndAndNextRecord) {
    // A comma at the end of a record and the record end count as one separator, so b takes the 2.
    StringSource src("1,\n2\n");
    std::int32_t a = -1, b = -1;
    ASSERT_EQ(decode_free(src, {a, b}), ReadStatus::Ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Here the comma opening the second record closes an empty value, which makes b null and
    // passes 2 on to c.
    StringSource src2("1,\n,2\n");
    std::int32_t c = -1;
    a = b = -1;
    ASSERT_EQ(decode_free(src2, {a, b, c}), ReadStatus::Ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 2);
}

TEST(DecodeFree, RepeatCounts) {
    StringSource src("3*1.5 2* 9\n");
    // The -1 entries mark the two items that the bare 2* must skip without storing.
    float f[6] = {0, 0, 0, -1, -1, 0};
    ASSERT_EQ(decode_free(src, {f[0], f[1], f[2], f[3], f[4], f[5]}), ReadStatus::Ok);
    EXPECT_EQ(f[0], 1.5f);
    EXPECT_EQ(f[1], 1.5f);
    EXPECT_EQ(f[2], 1.5f);
    EXPECT_EQ(f[3], -1.0f);  // 2* : two null values
    EXPECT_EQ(f[4], -1.0f);
    EXPECT_EQ(f[5], 9.0f);
    StringSource src2("5*2\n");  // more copies than items: the rest dropped
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(decode_free(src2, {a, b}), ReadStatus::Ok);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    // The count applies to the whole quoted text, and the blank inside does not split it.
    StringSource src3("2*'ab c'\n");
    std::string t1(4, ' '), t2(4, ' ');
    ASSERT_EQ(decode_free(src3, {t1, t2}), ReadStatus::Ok);
    EXPECT_EQ(t1, "ab c");
    EXPECT_EQ(t2, "ab c");
}

TEST(DecodeFree, EndOfFileInsideGroupKeepsFilledItems) {
    // The items filled before the text ran out are not rolled back; d keeps its -1.
    StringSource src("1 2\n3\n");
    std::int32_t a = 0, b = 0, c = 0, d = -1;
    EXPECT_EQ(decode_free(src, {a, b, c, d}), ReadStatus::EndOfFile);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, -1);
}

TEST(DecodeFree, EmptySourceIsEndOfFile) {
    StringSource src("");
    float f = 0;
    EXPECT_EQ(decode_free(src, {f}), ReadStatus::EndOfFile);
}

TEST(DecodeFree, ZeroItemsSkipsOneRecord) {
    // With no items to fill, the record is passed over without being parsed, so the unclosed quote
    // does no harm.
    StringSource src("anything, 'even unbalanced\n4\n");
    ASSERT_EQ(decode_free(src, std::span<const In>()), ReadStatus::Ok);
    std::int32_t k = 0;
    ASSERT_EQ(decode_free(src, {k}), ReadStatus::Ok);
    EXPECT_EQ(k, 4);
    // Even a read without items needs a record to consume, and none is left.
    EXPECT_EQ(decode_free(src, std::span<const In>()), ReadStatus::EndOfFile);
}

TEST(DecodeFree, ConversionErrors) {
    struct {
        const char* text;
        // The flag picks the type of the target; abc and the quoted '5' are listed under both,
        // since neither type accepts them.
        bool integer;
    } cases[] = {
        {"1.5\n", true},    {"abc\n", true},  {"1e3\n", true},  {"'5'\n", true}, {"abc\n", false},
        {"1.2.3\n", false}, {"'5'\n", false}, {"0*1\n", false}, {"1-\n", false},
    };
    for (const auto& c : cases) {
        StringSource src(c.text);
        std::int32_t k = 0;
        float f = 0;
        if (c.integer) {
            EXPECT_THROW(decode_free(src, {k}), ConversionError) << c.text;
        } else {
            EXPECT_THROW(decode_free(src, {f}), ConversionError) << c.text;
        }
    }
    // A closing quote must be followed by a separator, a slash or the record end; here a c follows
    // it directly.
    StringSource bad_quote("'ab'c 1\n");
    std::string t(2, ' ');
    EXPECT_THROW(decode_free(bad_quote, {t}), ConversionError);
}

TEST(DecodeFree, ErrorMessageNamesItem) {
    // Five good integers come first, so the message must count items from 1 to name 6.5 as item 6.
    StringSource src("1 2 3 4 5 6.5\n");
    std::int32_t k[6] = {};
    try {
        decode_free(src, {k[0], k[1], k[2], k[3], k[4], k[5]});
        FAIL();
    } catch (const ConversionError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("\"6.5\""), std::string::npos) << m;
        EXPECT_NE(m.find("item 6"), std::string::npos) << m;
    }
}

TEST(DecodeFree, SpecialRealValues) {
    StringSource src("NaN -Inf infinity\n");
    float a = 0, b = 0, c = 0;
    ASSERT_EQ(decode_free(src, {a, b, c}), ReadStatus::Ok);
    // NaN compares unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(a));
    EXPECT_EQ(b, -INFINITY);
    EXPECT_EQ(c, INFINITY);
}

}  // namespace
