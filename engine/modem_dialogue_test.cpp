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
    // A message that arrives during the question is no part of the answer.
    EXPECT_EQ(
        CleanIdentityAnswer("\r\nTS-1 GSM Modem\r\n\r\n+CMTI: \"SM\",1\r\n\r\nOK\r\n", "AT+CGMM"),
        "\r\nTS-1 GSM MODEM\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(
        CleanIdentityAnswer("\r\n+CMT: ,24\r\n0791\r\n\r\nRING\r\nModemco\r\nOK\r\n", "AT+CGMI"),
        "\r\n\r\n\r\n\r\n\r\nMODEMCO\r\n\r\n");
}

TEST(OperatorName, TakesTheThirdFieldWithoutQuotes) {
    EXPECT_EQ(OperatorName("AT+COPS?\r\r\n+COPS: 0,0,\"Tolvo Net\"\r\n\r\nOK\r\n"),
              "Tolvo Net\r\n\r\n\r\n");
    EXPECT_EQ(OperatorName("\r\n+COPS: 0\r\n\r\nOK\r\n"), "");  // no comma: no operator
    EXPECT_EQ(OperatorName(""), "");
    EXPECT_EQ(OperatorName("+COPS: 0,0\r\nOK"), std::nullopt);  // too few fields
}

TEST(AnswerCollector, IsCompleteOnceAWholeFinalResultLineHasCome) {
    const struct {
        const char* command;
        std::vector<std::string> reads;
        size_t completeAfter;  // reads taken when it became complete; 0: never
    } cases[] = {
        {"AT", {"AT\r", "\r\nOK\r\n"}, 2},           // echo first
        {"AT", {"\r\nO", "K", "\r\n"}, 3},           // split, line end last
        {"AT", {"\r\nOK"}, 0},                       // no line end yet
        {"AT+CGMI", {"AT+CGMI\r\r\nNOKIA\r\n"}, 0},  // OK inside a word
        {"AT+CPIN?", {"\r\n+CPIN: SIM PIN\r\n", "\r\nOK\r\n"}, 2},
        {"AT+CPIN?",
         {"\r\n+CMTI: \"SM\",1\r\n\r\nRING\r\n", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
         2},  // unsolicited lines before
        {"AT+CPIN=\"1234\"", {"AT+CPIN=\"1234\"\r\r\n+CME ERROR: 16\r\n"}, 1},
        {"AT+CPIN=\"1234\"", {"\r\n+CME ERROR:\r\n"}, 0},  // cut: not a final
        {"AT+CPMS=\"SM\"", {"\r\n+CMS ERROR: 302\r\n"}, 1},
        {"AT+CSQ", {"\r\nERROR\r\n"}, 1},
        {"AT+CSQ", {"\r\n+CSQ: 20,99\r\n", "", "\r\nOK\r\n"}, 3},
    };
    for (const auto& c : cases) {
        AnswerCollector collector(c.command);
        std::string all;
        size_t completeAfter = 0;
        for (size_t i = 0; i < c.reads.size() && completeAfter == 0; ++i) {
            collector.Take(c.reads[i]);
            all += c.reads[i];
            if (collector.Complete()) completeAfter = i + 1;
        }
        EXPECT_EQ(completeAfter, c.completeAfter) << c.command << " " << c.reads.front();
        EXPECT_EQ(collector.text(), all) << c.command;  // the tests see every byte, echo too
    }
}

TEST(AnswerCollector, AnAnswerWithoutEndIsCutAtItsBound) {
    AnswerCollector collector("AT+CGMI");
    const std::string noise(AnswerCollector::kMaxAnswer - 1, 'x');
    collector.Take(noise);
    EXPECT_FALSE(collector.Complete());
    collector.Take("yz\r\nOK\r\n");
    EXPECT_TRUE(collector.Complete());
    EXPECT_EQ(collector.text(), noise + "y");
}

TEST(PinCommand, SendsThePinAsAQuotedString) {
    EXPECT_EQ(PinCommand("0000"), "AT+CPIN=\"0000\"");
    EXPECT_EQ(PinCommand("12345678"), "AT+CPIN=\"12345678\"");
    // Either would end the string or the line and let the settings file add commands.
    EXPECT_EQ(PinCommand("0000\";+CFUN=0;\""), std::nullopt);
    EXPECT_EQ(PinCommand("0000\rAT+CFUN=0"), std::nullopt);
}

TEST(AnswerGist, QuotesTheAnswerWithoutItsEcho) {
    EXPECT_EQ(AnswerGist("AT\r\r\nERROR\r\n"), "ERROR");
    // The echo of a PIN never reaches a log.
    EXPECT_EQ(AnswerGist("AT+CPIN=\"1234\"\r\r\n+CME ERROR: 16\r\n"), "+CME ERROR: 16");
    EXPECT_EQ(AnswerGist("\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"), "+CPIN: SIM PUK OK");
    EXPECT_EQ(AnswerGist("\x01\x02\r\n"), "??");
    EXPECT_EQ(AnswerGist(std::string(200, 'x')), std::string(80, 'x') + "...");
    EXPECT_EQ(AnswerGist(""), "");
}

TEST(SimBusy, KnowsBothErrorsNumericAndVerbose) {
    const struct {
        const char* answer;
        bool busy;
    } cases[] = {
        {"AT+CPIN?\r\r\n+CME ERROR: 14\r\n", true},
        {"\r\n+CMS ERROR: 314\r\n", true},
        {"\r\n+CME ERROR: SIM busy\r\n", true},
        {"\r\n+CME ERROR: 140\r\n", false},
        {"\r\n+CMS ERROR: 302\r\n", false},
        {"\r\nERROR\r\n", false},  // AT+CMEE=0: a busy SIM cannot be told from a refusal
        {"\r\n+CPIN: READY\r\n\r\nOK\r\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimBusy(c.answer), c.busy) << c.answer;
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
