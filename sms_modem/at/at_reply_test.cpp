#include "sms_modem/at/at_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo::at {
namespace {

struct FinalCase {
    const char* line;
    bool final;
    FinalKind kind;
    int code;
};

TEST(ClassifyFinalTest, TellsFinalResultsFromNearMisses) {
    const FinalCase cases[] = {
        {"OK", true, FinalKind::Ok, -1},
        {"ERROR", true, FinalKind::Error, -1},
        {"+CME ERROR: 123", true, FinalKind::CmeError, 123},
        {"+CME ERROR:", false, FinalKind::Ok, -1},
        {"+CME ERROR:   ", false, FinalKind::Ok, -1},
        {"+CME ERROR: SIM busy", true, FinalKind::CmeError, -1},
        {"+CMS ERROR: 321", true, FinalKind::CmsError, 321},
        {"+CMS ERROR: 38", true, FinalKind::CmsError, 38},
        {"+CMS ERROR:", false, FinalKind::Ok, -1},
        {"NO CARRIER", true, FinalKind::NoCarrier, -1},
        {"BUSY", true, FinalKind::Busy, -1},
        {"COMMAND NOT SUPPORT", true, FinalKind::CommandNotSupported, -1},
        {"OKAY", false, FinalKind::Ok, -1},
        {"ERRORS", false, FinalKind::Ok, -1},
        {"+CMGS: 12", false, FinalKind::Ok, -1},
        {"", false, FinalKind::Ok, -1},
    };
    for (const FinalCase& c : cases) {
        const auto final = ClassifyFinal(c.line);
        ASSERT_EQ(final.has_value(), c.final) << c.line;
        if (!final) continue;
        EXPECT_EQ(final->kind, c.kind) << c.line;
        EXPECT_EQ(final->code, c.code) << c.line;
    }
}

TEST(IsUnsolicitedTest, DependsOnTheCommandsOwnPrefix) {
    EXPECT_TRUE(IsUnsolicited("+CSQ: 20,99", "+CMGL:"));
    EXPECT_FALSE(IsUnsolicited("+CSQ: 20,99", "+CSQ:"));
    EXPECT_TRUE(IsUnsolicited("+CMTI: \"SM\",3", ""));
    EXPECT_TRUE(IsUnsolicited("RING", ""));
    EXPECT_FALSE(IsUnsolicited("RINGER 3000", ""));
    EXPECT_FALSE(IsUnsolicited("Modemco", ""));
    EXPECT_EQ(AnswerPrefix("AT+CMGL=4"), "+CMGL:");
    EXPECT_EQ(AnswerPrefix("at+cpms?"), "+CPMS:");
    EXPECT_EQ(AnswerPrefix("AT"), "");
    EXPECT_EQ(AnswerPrefix("ATZ"), "");
}

struct ReplyCase {
    const char* name;
    const char* command;
    std::vector<std::string> chunks;  // as the reads gave them
    bool ok;
    std::vector<std::string> lines;
    const char* error;  // when !ok
};

TEST(AtReplyReaderTest, ReadsAnswersAsModemsSendThem) {
    const ReplyCase cases[] = {
        {"no echo", "AT+CGMI", {"\r\nModemco\r\n\r\nOK\r\n"}, true, {"Modemco"}, ""},
        {"echo", "AT+CGMI", {"AT+CGMI\r\r\nModemco\r\n\r\nOK\r\n"}, true, {"Modemco"}, ""},
        {"split in every place",
         "AT+CGMI",
         {"AT+C", "GMI\r", "\r\nMod", "emco\r", "\n\r\nO", "K", "\r\n"},
         true,
         {"Modemco"},
         ""},
        {"urcs between lines",
         "AT+CMGL=4",
         {"\r\n+CMTI: \"SM\",4\r\n+CMGL: 1,0,,5\r\n+CSQ: 17,99\r\n0011\r\nRING\r\nOK\r\n"},
         true,
         {"+CMGL: 1,0,,5", "0011"},
         ""},
        {"+CMT with its pdu line",
         "AT+CGMM",
         {"\r\n+CMT: ,24\r\n07914477\r\nX100\r\nOK\r\n"},
         true,
         {"X100"},
         ""},
        {"own +CSQ kept", "AT+CSQ", {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n"}, true, {"+CSQ: 20,99"}, ""},
        {"cms error", "AT+CMGL=4", {"\r\n+CMS ERROR: 321\r\n"}, false, {}, "+CMS ERROR: 321"},
        {"cut cme error is no final",
         "AT+CGMI",
         {"\r\n+CME ERROR:\r\n"},
         false,
         {},
         "no final result"},
        {"noise dropped", "AT", {"\xff\x13\r\nOK\r\n"}, true, {}, ""},
        {"nothing", "AT", {""}, false, {}, "no final result"},
    };
    for (const ReplyCase& c : cases) {
        AtReplyReader reader(c.command);
        for (const std::string& chunk : c.chunks)
            reader.Feed(chunk);
        std::string all;
        for (const std::string& chunk : c.chunks)
            all += chunk;
        const ParsedReply parsed = ParseReply(c.command, all);
        EXPECT_EQ(parsed.reply.has_value(), c.ok) << c.name;
        if (c.ok) {
            ASSERT_EQ(reader.state(), AtReplyReader::State::Final) << c.name;
            EXPECT_EQ(reader.reply().lines, c.lines) << c.name;
        } else {
            EXPECT_EQ(parsed.error, c.error) << c.name;
        }
    }
}

TEST(AtReplyReaderTest, WaitsForThePromptThenForTheFinal) {
    AtReplyReader reader("AT+CMGS=5", AtReplyReader::Prompt::Expected);
    reader.Feed("AT+CMGS=5\r\r\n");
    EXPECT_EQ(reader.state(), AtReplyReader::State::Waiting);
    reader.Feed("> ");
    ASSERT_EQ(reader.state(), AtReplyReader::State::Prompt);
    reader.ExpectFinal("0011000B91");
    reader.Feed("0011000B91\x1a\r\n+CMGS: 7\r\n\r\nOK\r\n+CMTI: \"SM\",1");
    ASSERT_EQ(reader.state(), AtReplyReader::State::Final);
    EXPECT_EQ(reader.reply().final.kind, FinalKind::Ok);
    EXPECT_EQ(reader.reply().lines, std::vector<std::string>{"+CMGS: 7"});
    EXPECT_EQ(reader.LeftOver(), "\n+CMTI: \"SM\",1");
}

TEST(AtReplyReaderTest, ErrorInsteadOfThePromptIsFinal) {
    AtReplyReader reader("AT+CMGS=5", AtReplyReader::Prompt::Expected);
    reader.Feed("\r\n+CMS ERROR: 304\r\n");
    ASSERT_EQ(reader.state(), AtReplyReader::State::Final);
    EXPECT_EQ(reader.reply().final.code, 304);
}

TEST(AtReplyReaderTest, TellsGarbageFromSilence) {
    AtReplyReader silent("AT");
    silent.Feed("AT\r");
    EXPECT_FALSE(silent.HeardAnswer());
    AtReplyReader garbled("AT");
    garbled.Feed("\x8f\x02zq");
    EXPECT_TRUE(garbled.HeardAnswer());
    EXPECT_EQ(garbled.Sample(), "\\x8F\\x02zq");
}

TEST(AtReplyReaderTest, AnAnswerPastItsBoundsIsAnErrorFoundWhileReading) {
    const AnswerLimits limits{8, 3, 12};
    const struct {
        const char* name;
        std::string answer;
        AtReplyReader::State state;
        const char* passed;
    } cases[] = {
        {"at every bound", "\r\n12345678\r\n1234\r\n\r\nOK\r\n", AtReplyReader::State::Final, ""},
        {"line", "\r\n123456789\r\nOK\r\n", AtReplyReader::State::TooLong,
         "a line longer than 8 characters"},
        {"lines", "\r\n1\r\n2\r\n3\r\n4\r\nOK\r\n", AtReplyReader::State::TooLong,
         "more than 3 lines"},
        {"total", "\r\n12345678\r\n12345\r\nOK\r\n", AtReplyReader::State::TooLong,
         "more than 12 characters"},
        {"endless line", std::string(1 << 20, 'x') + "\r\nOK\r\n", AtReplyReader::State::TooLong,
         "a line longer than 8 characters"},
        {"echo and final are no answer lines", "AT+CGMI\r\r\n1\r\n2\r\n3\r\n\r\nOK\r\n",
         AtReplyReader::State::Final, ""},
    };
    for (const auto& c : cases) {
        AtReplyReader reader("AT+CGMI", AtReplyReader::Prompt::No, limits);
        reader.Feed(c.answer);
        EXPECT_EQ(reader.state(), c.state) << c.name;
        EXPECT_EQ(reader.LimitPassed(), c.passed) << c.name;
        if (c.state == AtReplyReader::State::TooLong) {
            EXPECT_TRUE(reader.reply().lines.empty()) << c.name;
            EXPECT_TRUE(reader.HeardAnswer()) << c.name;
        }
    }
    EXPECT_EQ(ParseReply("AT+CGMI", "\r\n123456789\r\nOK\r\n", limits).error,
              "answer too long: a line longer than 8 characters");
}

TEST(ErrorTextTest, GivesTheStandardWords) {
    EXPECT_EQ(CmsErrorText(321), "invalid memory index");
    EXPECT_EQ(CmsErrorText(330), "SMSC address unknown");
    EXPECT_EQ(CmsErrorText(500), "unknown error");
    EXPECT_EQ(CmsErrorText(38), "network: network out of order");
    EXPECT_EQ(CmsErrorText(600), "manufacturer-specific error 600");
    EXPECT_EQ(CmeErrorText(10), "SIM not inserted");
}

}  // namespace
}  // namespace tolvo::at
