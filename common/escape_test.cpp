#include "common/escape.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

struct EscapeCase {
    const char* plain;
    const char* escaped;
};

TEST(Escape, ReplacesTheFiveCharactersAmpersandFirst) {
    const EscapeCase cases[] = {
        {"Tom & Jerry's <b>", "Tom &amp; Jerry&apos;s &lt;b&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"&lt;", "&amp;lt;"},
        {"", ""},
        {"plain text", "plain text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Escape(c.plain), c.escaped) << c.plain;
        EXPECT_EQ(Unescape(c.escaped), c.plain) << c.escaped;
    }
}

TEST(Unescape, UndoesOneLevelOnly) {
    EXPECT_EQ(Unescape("&amp;lt;"), "&lt;");
    EXPECT_EQ(Unescape("&amp;amp;"), "&amp;");
    EXPECT_EQ(Unescape("a & b"), "a & b");  // a bare ampersand is left alone
}

TEST(Escape, RoundTripsTextThatLooksEscapedAlready) {
    for (const char* text : {"&amp;", "&&&;;", "&quot;'\"<>&apos;", "x&lt;y&gt;z"}) {
        EXPECT_EQ(Unescape(Escape(text)), text);
    }
}

}  // namespace
}  // namespace tolvo
