#include "tools/modem_sim/at_command.h"

#include <gtest/gtest.h>

namespace tolvo::modem_sim {
namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> texts;  // AtCommand::Text() of each command
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, GivesEachCommand) {
    Result<std::vector<AtCommand>> commands = SplitCommands(GetParam().line);
    ASSERT_TRUE(commands.ok()) << commands.error();
    std::vector<std::string> texts;
    for (const AtCommand& command : *commands)
        texts.push_back(command.Text());
    EXPECT_EQ(texts, GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(
    AtCommand, Split,
    testing::Values(SplitCase{"AT", {}}, SplitCase{"  at", {}}, SplitCase{"ATE0", {"E0"}},
                    SplitCase{"ATE", {"E"}}, SplitCase{"ATE0V1&F", {"E0", "V1", "&F"}},
                    SplitCase{"AT+CMGL=4", {"+CMGL=4"}}, SplitCase{"at+cpin?", {"+CPIN?"}},
                    SplitCase{"AT+CMGF=?", {"+CMGF=?"}}, SplitCase{"AT+CGMI", {"+CGMI"}},
                    SplitCase{"ATE0+CMEE=1;+CPMS?", {"E0", "+CMEE=1", "+CPMS?"}},
                    SplitCase{"AT+CSCA=\"+49;1\",145;+CSQ", {"+CSCA=\"+49;1\",145", "+CSQ"}},
                    SplitCase{"AT+CSQ;", {"+CSQ"}}, SplitCase{"ATS0?", {"S0?"}},
                    SplitCase{"AT$TSSPCSW=?", {"$TSSPCSW=?"}}));

TEST(AtCommand, BadSyntaxIsAnError) {
    for (const char* line : {"AX", "AT+", "AT+CSQ?x", "AT1", "ATS7", "AT&"}) {
        EXPECT_FALSE(SplitCommands(line).ok()) << line;
    }
}

TEST(AtCommand, ArgumentsAreSplitOutsideQuotes) {
    EXPECT_EQ(SplitArguments("\"SM\", 3,,x"), (std::vector<std::string>{"SM", "3", "", "x"}));
    EXPECT_EQ(SplitArguments("\"a,b\",1"), (std::vector<std::string>{"a,b", "1"}));
    EXPECT_EQ(SplitArguments(""), (std::vector<std::string>{""}));
}

TEST(AtCommand, NumbersAreDigitsInRange) {
    int value = -1;
    EXPECT_TRUE(ParseNumber("42", 0, 100, value));
    EXPECT_EQ(value, 42);
    for (const char* text : {"", "-1", "101", "4x", "99999999"}) {
        EXPECT_FALSE(ParseNumber(text, 0, 100, value)) << text;
    }
}

}  // namespace
}  // namespace tolvo::modem_sim
