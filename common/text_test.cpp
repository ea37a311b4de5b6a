#include "common/text.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TEST(Trim, RemovesBlanksOnly) {
    EXPECT_EQ(Trim("  D:/Data/  "), "D:/Data/");
    EXPECT_EQ(Trim("\tx \r\n"), "\tx \r\n");
    EXPECT_EQ(Trim("   "), "");
}

TEST(UpperCase, KnowsLettersBeyondAscii) {
    EXPECT_EQ(UpperCase("hello wörld ñ été"), "HELLO WÖRLD Ñ ÉTÉ");
    EXPECT_EQ(UpperCase("привет"), "ПРИВЕТ");
    EXPECT_EQ(UpperCase("a\xff"
                        "b"),
              "A\xff"
              "B");  // invalid bytes pass through
}

TEST(ToUtf8, ReadsBytesThatAreNotUtf8AsWindows1252) {
    EXPECT_EQ(ToUtf8("caf\xc3\xa9"), "café");  // valid UTF-8 unchanged
    EXPECT_EQ(ToUtf8("caf\xe9 \x80 \x96 \x93\x9f"), "café € – “Ÿ");
    EXPECT_EQ(ToUtf8("\xed\xa0\x80"), "í\xc2\xa0€");  // a UTF-16 surrogate is not UTF-8
}

TEST(CompareIgnoreCase, OrdersAsciiWithoutCase) {
    EXPECT_EQ(CompareIgnoreCase("abc.XML", "ABC.xml"), 0);
    EXPECT_LT(CompareIgnoreCase("a", "B"), 0);
    EXPECT_LT(CompareIgnoreCase("ab", "ABC"), 0);
    EXPECT_TRUE(EndsWithIgnoreCase("x_.XML", ".xml"));
    EXPECT_FALSE(EndsWithIgnoreCase("xml", ".xml"));
}

TEST(ParseWholeNumber, AcceptsDigitsOnly) {
    long value = 0;
    EXPECT_TRUE(ParseWholeNumber("500", value));
    EXPECT_EQ(value, 500);
    EXPECT_TRUE(ParseWholeNumber("-3", value));
    EXPECT_EQ(value, -3);
    for (const char* bad : {"", " 5", "5x", "99999999999999999999", "+5"}) {
        EXPECT_FALSE(ParseWholeNumber(bad, value)) << bad;
    }
}

}  // namespace
}  // namespace tolvo
