// Escaping of the text and links of the index page.
#include <gtest/gtest.h>

#include "html_index.h"

// Both quote marks become entities too, so the result also fits inside a quoted attribute; the tab
// and the newline each turn into one question mark.
TEST(HtmlIndex, TextIsEscaped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"STA01", "STA01"},
        {"A&B<C>", "A&amp;B&lt;C&gt;"},
        {"\"q\" 'x'", "&quot;q&quot; &#39;x&#39;"},
        {"tab\there\nnl", "tab?here?nl"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 passes unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(look::html_escape(c.in), c.out) << c.in;
}

// Slashes and dots stay, so relative paths still resolve; UTF-8 is encoded byte by byte, two bytes
// giving %C3%A9. Encoding the colon keeps "a:b" from being read as a URL scheme.
TEST(HtmlIndex, LinksArePercentEncodedSegmentBySegment) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"../2026_351/2026351120000000_STA01_1_1.sac", "../2026_351/2026351120000000_STA01_1_1.sac"},
        {"day 1/a#b?c%d.sac", "day%201/a%23b%3Fc%25d.sac"},
        {"x\"y<z>&'.png", "x%22y%3Cz%3E%26%27.png"},
        {"caf\xc3\xa9/~a-b_c.sac", "caf%C3%A9/~a-b_c.sac"},
        {"a:b;c=d+e", "a%3Ab%3Bc%3Dd%2Be"},
    };
    for (const auto& c : cases) EXPECT_EQ(look::url_path(c.in), c.out) << c.in;
}
