// Edit-descriptor layouts: parsing, repeat counts, groups, literals, errors.
#include <gtest/gtest.h>

#include "textrec.h"

using textrec::FieldKind;
using textrec::FieldSpec;
using textrec::Layout;
using textrec::parse_layout;

namespace {

// Checks parse_layout by comparing its result with Layout lists put together from small FieldSpec
// helpers. Repeat counts and groups must come out fully expanded, so the expected lists are flat.
// The later cases turn a layout back into text and confirm that malformed input throws
// LayoutError.
FieldSpec A(int w) { return {FieldKind::Text, w, 0, ""}; }
FieldSpec I(int w) { return {FieldKind::Integer, w, 0, ""}; }
FieldSpec F(int w, int d) { return {FieldKind::Real, w, d, ""}; }
FieldSpec X(int n) { return {FieldKind::Skip, n, 0, ""}; }
// The width of a literal is the length of its text after unquoting, so 'it''s' has width 4.
FieldSpec L(const std::string& s) { return {FieldKind::Literal, static_cast<int>(s.size()), 0, s}; }

TEST(Layout, SimpleListWithAndWithoutParentheses) {
    const Layout expected = {A(4), X(1), I(2), F(8, 3)};
    EXPECT_EQ(parse_layout("(A4,1X,I2,F8.3)"), expected);
    EXPECT_EQ(parse_layout("A4,1X,I2,F8.3"), expected);
    EXPECT_EQ(parse_layout(" ( a4 , 1x , i2 , f8.3 ) "), expected);
}

TEST(Layout, RepeatedGroupsExpand) {
    Layout expected;
    for (int i = 0; i < 8; ++i) {
        expected.push_back(F(8, 3));
        expected.push_back(X(1));
    }
    for (int i = 0; i < 6; ++i) {
        expected.push_back(I(4));
        expected.push_back(X(1));
    }
    EXPECT_EQ(parse_layout("8(F8.3,1X),6(I4,1X)"), expected);
    // Parentheses around the whole layout add no fields; both forms give 16 + 12 = 28 entries.
    EXPECT_EQ(parse_layout("(8(F8.3,1X),6(I4,1X))"), expected);
}

TEST(Layout, RepeatCountBeforeDescriptorAndNestedGroups) {
    EXPECT_EQ(parse_layout("3I2"), (Layout{I(2), I(2), I(2)}));
    EXPECT_EQ(parse_layout("2(A1,2(I1))"), (Layout{A(1), I(1), I(1), A(1), I(1), I(1)}));
    EXPECT_EQ(parse_layout("2(1X)"), (Layout{X(1), X(1)}));
}

TEST(Layout, SkipCountIsTheWidthNotARepeat) {
    // 10X is one skip of ten columns, unlike 2(1X), which stays two separate skips.
    EXPECT_EQ(parse_layout("10X"), (Layout{X(10)}));
    EXPECT_EQ(parse_layout("X"), (Layout{X(1)}));
}

TEST(Layout, Literals) {
    EXPECT_EQ(parse_layout("'  IS  VNE  ',I2"), (Layout{L("  IS  VNE  "), I(2)}));
    EXPECT_EQ(parse_layout("\"a,b\",'it''s'"), (Layout{L("a,b"), L("it's")}));
    // A literal needs no commas to set it off from its neighbours.
    EXPECT_EQ(parse_layout("I2'x'I3"), (Layout{I(2), L("x"), I(3)}));
}

// Width 0 marks a bare A; it cannot clash with a written width, because A0 is rejected.
TEST(Layout, BareAMeansItemLength) { EXPECT_EQ(parse_layout("A"), (Layout{A(0)})); }

TEST(Layout, ToStringRoundTrips) {
    const Layout l = parse_layout("(A4,A,2X,I3,F6.3,'it''s')");
    EXPECT_EQ(textrec::to_string(l), "(A4,A,2X,I3,F6.3,'it''s')");
    EXPECT_EQ(parse_layout(textrec::to_string(l)), l);
    // The skip and the literal use no item, so four of the six fields count.
    EXPECT_EQ(textrec::data_field_count(l), 4u);
}

TEST(Layout, MalformedLayoutsThrow) {
    for (const char* bad : {"(A4", "A4)", "Q3", "I", "F8", "F8.", "I0", "A0", "0X", "0(I2)", "A4,,I2", ",A4",
                            "A4,", "'abc", "2'abc'", "(A4,)", "F.3", "3"}) {
        EXPECT_THROW(parse_layout(bad), textrec::LayoutError) << bad;
    }
}

}  // namespace
