#include "engine/modem_dialogue.h"

#include <gtest/gtest.h>

namespace tolvo::engine {
namespace {

TEST(SignalValue, ScalesTheRssiWithoutClamping) {
    const struct {
        const char* answer;
        std::optional<long> value;
    } cases[] = {
        {"+CSQ: 99,99", 327},
        {"+CSQ: 0,0", -3},
        {"+CSQ: 1,0", 0},
        {"+CSQ: 16,99", 50},
        {"+CSQ: 31,0", 100},
        {"AT+CSQ\r\r\n+CSQ: 20,0\r\n\r\nOK\r\n", 63},
        {"+CSQ:", std::nullopt},  // cut off
        {"+CSQ: x,0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignalValue(c.answer), c.value) << c.answer;
}

TEST(CleanIdentityAnswer, DropsTheEchoAndTheFinalOkOnly) {
    EXPECT_EQ(CleanIdentityAnswer("AT+CGMI\r\r\nModemco\r\n\r\nOK\r\n", "AT+CGMI"),
              "\r\r\nMODEMCO\r\n\r\n\r\n");
    EXPECT_EQ(CleanIdentityAnswer("\r\nNokia 30\r\n\r\nOK\r\n", "AT+CGMM"),
              "\r\nNOKIA 30\r\n\r\n\r\n");
    EXPECT_EQ(CleanIdentityAnswer("", "AT+CGSN"), "");
}

TEST(OperatorName, TakesTheThirdFieldWithoutQuotes) {
    EXPECT_EQ(OperatorName("AT+COPS?\r\r\n+COPS: 0,0,\"Tolvo Net\"\r\n\r\nOK\r\n"),
              "Tolvo Net\r\n\r\n\r\n");
    EXPECT_EQ(OperatorName("\r\n+COPS: 0\r\n\r\nOK\r\n"), "");  // no comma: no operator
    EXPECT_EQ(OperatorName(""), "");
    EXPECT_EQ(OperatorName("+COPS: 0,0\r\nOK"), std::nullopt);  // too few fields
}

TEST(LineSettingsText, UsesTheFirstLetterOfTheParity) {
    PortSettings settings;
    settings.baud = "19200";
    settings.parity = "Mark";
    settings.dataBits = "7";
    settings.stopBits = "2";
    EXPECT_EQ(LineSettingsText(settings), "baud=19200 parity=M data=7 stop=2");
}

}  // namespace
}  // namespace tolvo::engine
