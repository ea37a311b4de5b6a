#include "sms_modem/at/at_chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <thread>

namespace tolvo::at {
namespace {

using std::chrono::milliseconds;

// A modem scripted by command: each written command gets its canned reads. A command
// without an entry gets no answer (the read times out at once).
class ScriptedTransport final : public AtTransport {
  public:
    std::map<std::string, std::deque<ReadOutcome>> answers;
    // Answers that change: the first write of the command gets the first, and so on; after
    // them `answers` holds.
    std::map<std::string, std::deque<std::deque<ReadOutcome>>> answersInTurn;
    std::vector<std::string> written;

    WriteOutcome Write(std::string_view bytes, Deadline) override {
        written.emplace_back(bytes);
        std::string key(bytes);
        if (auto turn = answersInTurn.find(key);
            turn != answersInTurn.end() && !turn->second.empty()) {
            for (auto& read : turn->second.front())
                queue_.push_back(read);
            turn->second.pop_front();
        } else if (auto it = answers.find(key); it != answers.end()) {
            for (auto& read : it->second)
                queue_.push_back(read);
        }
        return {};
    }
    ReadOutcome Read(Deadline) override {
        if (queue_.empty()) return {ReadStatus::Timeout, "", 0};
        ReadOutcome read = queue_.front();
        queue_.pop_front();
        return read;
    }

  private:
    std::deque<ReadOutcome> queue_;
};

ReadOutcome Data(std::string bytes) {
    return {ReadStatus::Data, std::move(bytes), 0};
}

// In a script: the wait in hand ends without a byte; what follows comes to the next read.
const ReadOutcome kTimeout{ReadStatus::Timeout, "", 0};

TEST(AtChatTest, RunsACommandAnsweredInPieces) {
    ScriptedTransport modem;
    modem.answers["AT+CGMI\r"] = {Data("AT+CGMI\r\r\nMod"), Data("emco\r\n\r\nOK\r\n")};
    AtChat chat(modem);
    auto reply = chat.Run("AT+CGMI", milliseconds(100));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->lines, std::vector<std::string>{"Modemco"});
}

TEST(AtChatTest, KeepsTheKindAndCodeOfARefusal) {
    ScriptedTransport modem;
    modem.answers["AT+CPMS=\"XX\"\r"] = {Data("\r\n+CMS ERROR: 302\r\n")};
    AtChat chat(modem);
    auto reply = chat.Run("AT+CPMS=\"XX\"", milliseconds(100));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().failure, AtFailure::Refused);
    EXPECT_EQ(reply.error().final.kind, FinalKind::CmsError);
    EXPECT_EQ(reply.error().final.code, 302);
    EXPECT_EQ(reply.error().command, "AT+CPMS=\"XX\"");
}

TEST(AtChatTest, TellsSilenceGarbageAndHangUpApart) {
    ScriptedTransport modem;
    modem.answers["AT+CGMM\r"] = {Data("AT+CGMM\r")};
    modem.answers["AT+CGMR\r"] = {Data("\x81\x92\xfe garbage")};
    modem.answers["AT+CGSN\r"] = {ReadOutcome{ReadStatus::HangUp, "", 0}};
    AtChat chat(modem);
    EXPECT_EQ(chat.Run("AT+CGMM", milliseconds(10)).error().failure, AtFailure::NoAnswer);
    EXPECT_EQ(chat.Run("AT+CGMR", milliseconds(10)).error().failure, AtFailure::Garbled);
    EXPECT_EQ(chat.Run("AT+CGSN", milliseconds(10)).error().failure, AtFailure::HangUp);
}

TEST(AtChatTest, SendsDataAfterThePrompt) {
    ScriptedTransport modem;
    modem.answers["AT+CMGS=5\r"] = {Data("\r\n> ")};
    modem.answers["0011\x1a"] = {Data("\r\n+CMGS: 9\r\n\r\nOK\r\n")};
    AtChat chat(modem);
    auto reply = chat.RunWithData("AT+CMGS=5", "0011", milliseconds(100));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->lines, std::vector<std::string>{"+CMGS: 9"});
}

TEST(AtChatTest, WithoutAPromptSendsNoDataAndLeavesInputMode) {
    ScriptedTransport modem;
    AtChat chat(modem);
    auto reply = chat.RunWithData("AT+CMGS=5", "0011", milliseconds(10));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().failure, AtFailure::NoAnswer);
    EXPECT_EQ(modem.written, (std::vector<std::string>{"AT+CMGS=5\r", "\x1b"}));
}

// Whether the modem may have acted on the data decides whether a message may be sent again.
TEST(AtChatTest, SaysWhetherTheDataWentOutBeforeAFailure) {
    const struct {
        const char* name;
        std::deque<ReadOutcome> toCommand;
        std::deque<ReadOutcome> toData;
        AtFailure failure;
        bool dataSent;
    } cases[] = {
        {"refused before the prompt",
         {Data("\r\n+CMS ERROR: 302\r\n")},
         {},
         AtFailure::Refused,
         false},
        {"hang-up before the prompt",
         {ReadOutcome{ReadStatus::HangUp, "", 0}},
         {},
         AtFailure::HangUp,
         false},
        {"refused after the data",
         {Data("\r\n> ")},
         {Data("\r\n+CMS ERROR: 500\r\n")},
         AtFailure::Refused,
         true},
        {"silent after the data", {Data("\r\n> ")}, {}, AtFailure::NoAnswer, true},
        // A late OK of an earlier command is no prompt: the data must not count as sent.
        {"OK instead of the prompt", {Data("\r\nOK\r\n")}, {}, AtFailure::Garbled, false},
        {"hang-up after the data",
         {Data("\r\n> ")},
         {ReadOutcome{ReadStatus::HangUp, "", 0}},
         AtFailure::HangUp,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransport modem;
        modem.answers["AT+CMGS=5\r"] = c.toCommand;
        modem.answers["0011\x1a"] = c.toData;
        AtChat chat(modem);
        auto reply = chat.RunWithData("AT+CMGS=5", "0011", milliseconds(10));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().failure, c.failure);
        EXPECT_EQ(reply.error().dataSent, c.dataSent);
    }
}

TEST(AtChatTest, UnsolicitedCodeAfterAFinalDoesNotDisturbTheNextCommand) {
    ScriptedTransport modem;
    modem.answers["AT\r"] = {Data("\r\nOK\r\n+CMT")};
    modem.answers["AT+CGMI\r"] = {Data("I: \"SM\",2\r\n\r\nModemco\r\n\r\nOK\r\n")};
    AtChat chat(modem);
    ASSERT_TRUE(chat.Run("AT", milliseconds(100)));
    auto reply = chat.Run("AT+CGMI", milliseconds(100));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->lines, std::vector<std::string>{"Modemco"});
}

TEST(AtChatTest, SynchroniseRetriesUntilTheModemAnswers) {
    ScriptedTransport modem;
    modem.answers["AT\r"] = {};
    AtChat chat(modem);
    auto silent = chat.Synchronise(milliseconds(1));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().failure, AtFailure::NoAnswer);
    modem.written.clear();
    // The first AT is lost; the second is answered.
    int tries = 0;
    class LosingFirst final : public AtTransport {
      public:
        explicit LosingFirst(int& tries) : tries_(tries) {}
        WriteOutcome Write(std::string_view, Deadline) override {
            if (++tries_ > 1) pending_ = true;
            return {};
        }
        ReadOutcome Read(Deadline) override {
            if (!pending_) return {ReadStatus::Timeout, "", 0};
            pending_ = false;
            return {ReadStatus::Data, "\r\nOK\r\n", 0};
        }

      private:
        int& tries_;
        bool pending_ = false;
    } losing(tries);
    AtChat retrying(losing);
    EXPECT_TRUE(retrying.Synchronise(milliseconds(5000)));
    EXPECT_EQ(tries, 2);
}

// Bytes that come after a command gave up belong to it: the next command gets its own answer,
// here a refused PDU that must not pass for sent.
TEST(AtChatTest, ALateAnswerIsReadAwayAndNeverTakenForTheNextOne) {
    const struct {
        const char* name;
        const char* command;
        const char* data;  // empty: Run, else RunWithData
        std::deque<ReadOutcome> toCommand;
        std::deque<ReadOutcome> toData;
        std::deque<std::deque<ReadOutcome>> toEscapes;  // to each ESC in turn
        AtFailure failure;
        int escapes;  // ESCs written: each input mode that may be open is ended
    } cases[] = {
        {"the OK of a listing after its time-out",
         "AT+CMGL=4",
         "",
         {kTimeout, Data("\r\nOK\r\n")},
         {},
         {},
         AtFailure::NoAnswer,
         0},
        {"the rest of a listing after its time-out",
         "AT+CMGL=4",
         "",
         {Data("\r\n+CMGL: 1,0,,5\r\n"), kTimeout, Data("0011\r\n\r\nOK\r\n")},
         {},
         {},
         AtFailure::Garbled,
         0},
        {"a late OK behind an unsolicited code",
         "AT+CPMS=\"SM\"",
         "",
         {kTimeout, Data("\r\n+CMTI: \"SM\",3\r\n"), Data("\r\nOK\r\n")},
         {},
         {},
         AtFailure::NoAnswer,
         0},
        {"the answer to a PDU after its time-out",
         "AT+CMGS=5",
         "0011",
         {Data("\r\n> ")},
         {kTimeout, Data("\r\n+CMGS: 7\r\n\r\nOK\r\n")},
         {},
         AtFailure::NoAnswer,
         1},
        {"the prompt after an OK that came first",
         "AT+CMGS=5",
         "0011",
         {Data("\r\nOK\r\n\r\n> ")},
         {},
         {{Data("\r\nOK\r\n")}},  // ESC ends the input mode
         AtFailure::Garbled,
         1},
        // The ESC came before the prompt, and did nothing: the prompt is ended too.
        {"the prompt after the ESC",
         "AT+CMGS=5",
         "0011",
         {Data("\r\nOK\r\n")},
         {},
         {{Data("\r\n> ")}, {Data("\r\nOK\r\n")}},
         AtFailure::Garbled,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransport modem;
        modem.answers[std::string(c.command) + "\r"] = c.toCommand;
        modem.answers[std::string(c.data) + "\x1a"] = c.toData;
        modem.answersInTurn["\x1b"] = c.toEscapes;
        modem.answers["AT+CMGS=6\r"] = {Data("\r\n> ")};
        modem.answers["0022\x1a"] = {Data("\r\n+CMS ERROR: 500\r\n")};
        AtChat chat(modem);
        const auto first = *c.data ? chat.RunWithData(c.command, c.data, milliseconds(100))
                                   : chat.Run(c.command, milliseconds(100));
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().failure, c.failure);
        EXPECT_EQ(std::count(modem.written.begin(), modem.written.end(), "\x1b"), c.escapes);
        const auto next = chat.RunWithData("AT+CMGS=6", "0022", milliseconds(100));
        ASSERT_FALSE(next);
        EXPECT_EQ(next.error().failure, AtFailure::Refused) << next.error().detail;
        EXPECT_EQ(next.error().final.code, 500);
    }
}

// A modem that falls silent, and takes its time saying so, as a real line does: kTimeout in
// `reads` and the end of them wait out the deadline of the read.
class SilentLine final : public AtTransport {
  public:
    std::deque<ReadOutcome> reads;  // what comes before the silence
    std::vector<std::string> written;

    WriteOutcome Write(std::string_view bytes, Deadline) override {
        written.emplace_back(bytes);
        return {};
    }
    ReadOutcome Read(Deadline deadline) override {
        ReadOutcome read = kTimeout;
        if (!reads.empty()) {
            read = reads.front();
            reads.pop_front();
        }
        if (read.status == ReadStatus::Timeout) std::this_thread::sleep_until(deadline);
        return read;
    }
};

// Asked to stop, a wait ends long before its time-out, and says whether the data went out.
TEST(AtChatTest, AStopRequestEndsEveryWait) {
    const struct {
        const char* name;
        bool withData;
        std::deque<ReadOutcome> beforeSilence;
        bool dataSent;
        std::vector<std::string> written;
    } cases[] = {
        {"a command", false, {}, false, {"AT+CMGL=4\r"}},
        {"no prompt", true, {}, false, {"AT+CMGS=5\r", "\x1b"}},
        {"no answer to the PDU", true, {Data("\r\n> ")}, true, {"AT+CMGS=5\r", "0011\x1a", "\x1b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentLine modem;
        modem.reads = c.beforeSilence;
        AtChat chat(modem);
        int asked = 0;
        chat.StopWhen([&] { return ++asked > 3; });
        const auto reply = c.withData ? chat.RunWithData("AT+CMGS=5", "0011", std::chrono::hours(1))
                                      : chat.Run("AT+CMGL=4", std::chrono::hours(1));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().failure, AtFailure::Interrupted);
        EXPECT_EQ(reply.error().dataSent, c.dataSent);
        EXPECT_EQ(modem.written, c.written);
        // Nothing new is begun once a stop was asked.
        EXPECT_EQ(chat.RunWithData("AT+CMGS=5", "0011", std::chrono::hours(1)).error().failure,
                  AtFailure::Interrupted);
        EXPECT_EQ(modem.written, c.written);
    }
}

// A message that went out is not left in doubt for a stop request that came just before the
// modem's answer: that one wait goes on a little.
TEST(AtChatTest, AStopRequestStillTakesTheAnswerToAPduThatWentOut) {
    SilentLine modem;
    modem.reads = {Data("\r\n> "), kTimeout, kTimeout, Data("\r\n+CMGS: 4\r\n\r\nOK\r\n")};
    AtChat chat(modem);
    int asked = 0;
    chat.StopWhen([&] { return ++asked > 3; });  // before the command, the data, then one wait
    const auto reply = chat.RunWithData("AT+CMGS=5", "0011", std::chrono::hours(1));
    ASSERT_TRUE(reply) << static_cast<int>(reply.error().failure);
    EXPECT_EQ(reply->lines, std::vector<std::string>{"+CMGS: 4"});
    EXPECT_EQ(asked, 4);
}

}  // namespace
}  // namespace tolvo::at

namespace tolvo::at {
namespace {

// A line that gives what it is handed, whatever was written: a modem speaking on its own.
class IdleTransport final : public AtTransport {
  public:
    std::deque<ReadOutcome> reads;
    std::map<std::string, std::deque<ReadOutcome>> answers;

    WriteOutcome Write(std::string_view bytes, Deadline) override {
        if (auto it = answers.find(std::string(bytes)); it != answers.end()) {
            for (auto& read : it->second)
                reads.push_back(read);
        }
        return {};
    }
    ReadOutcome Read(Deadline) override {
        if (reads.empty()) return {ReadStatus::Timeout, "", 0};
        ReadOutcome read = reads.front();
        reads.pop_front();
        return read;
    }
};

ReadOutcome Bytes(std::string bytes) {
    return {ReadStatus::Data, std::move(bytes), 0};
}

std::vector<std::string> Codes(const std::vector<Unsolicited>& codes) {
    std::vector<std::string> lines;
    for (const Unsolicited& code : codes)
        lines.push_back(code.data.empty() ? code.line : code.line + " | " + code.data);
    return lines;
}

TEST(AtChatUnsolicitedTest, CodesInTheMiddleOfAnAnswerReachTheCaller) {
    IdleTransport modem;
    modem.answers["AT+CMGL=4\r"] = {
        Bytes("\r\n+CMGL: 1,0,,5\r\n+CMTI: \"SM\",2\r\n0011\r\n+CDS: 6\r\n07912143"),
        Bytes("65F7\r\nRING\r\n\r\nOK\r\n")};
    AtChat chat(modem);
    const AtResult<AtReply> reply = chat.Run("AT+CMGL=4", milliseconds(500));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->lines, (std::vector<std::string>{"+CMGL: 1,0,,5", "0011"}));
    EXPECT_EQ(Codes(chat.TakeUnsolicited()),
              (std::vector<std::string>{"+CMTI: \"SM\",2", "+CDS: 6 | 0791214365F7", "RING"}));
    EXPECT_TRUE(chat.TakeUnsolicited().empty());  // taken once
}

TEST(AtChatUnsolicitedTest, CodesBetweenCommandsAreReadInAnySplit) {
    struct Case {
        std::string name;
        std::vector<std::string> reads;
        std::vector<std::string> codes;
    };
    const std::vector<Case> cases = {
        {"one announcement", {"\r\n+CMTI: \"SM\",3\r\n"}, {"+CMTI: \"SM\",3"}},
        {"split inside the code", {"\r\n+CMT", "I: \"SM\",4\r\n"}, {"+CMTI: \"SM\",4"}},
        {"a status report and its PDU",
         {"\r\n+CDS: 6\r\n", "0791214365F7\r\n"},
         {"+CDS: 6 | 0791214365F7"}},
        {"a late OK and noise are no codes",
         {"\r\nOK\r\n\x01\xfe\r\n+CDSI: \"SR\",1\r\n"},
         {"+CDSI: \"SR\",1"}},
        {"a modem that started again", {"\r\nRDY\r\n"}, {"RDY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleTransport modem;
        for (const std::string& bytes : c.reads)
            modem.reads.push_back(Bytes(bytes));
        AtChat chat(modem);
        EXPECT_EQ(chat.ReadUnsolicited(std::chrono::steady_clock::now()), ReadStatus::Data);
        EXPECT_EQ(Codes(chat.TakeUnsolicited()), c.codes);
    }
}

TEST(AtChatUnsolicitedTest, ALineBegunBetweenCommandsGoesToTheNextAnswer) {
    IdleTransport modem;
    modem.reads.push_back(Bytes("\r\n+CMTI: \"SM\""));
    modem.answers["AT\r"] = {Bytes(",5\r\n\r\nOK\r\n")};
    AtChat chat(modem);
    EXPECT_EQ(chat.ReadUnsolicited(std::chrono::steady_clock::now()), ReadStatus::Data);
    EXPECT_TRUE(chat.TakeUnsolicited().empty());
    ASSERT_TRUE(chat.Run("AT", milliseconds(500)));
    EXPECT_EQ(Codes(chat.TakeUnsolicited()), (std::vector<std::string>{"+CMTI: \"SM\",5"}));
}

TEST(AtChatUnsolicitedTest, AHangUpBetweenCommandsIsSaid) {
    IdleTransport modem;
    modem.reads.push_back({ReadStatus::HangUp, "", 0});
    AtChat chat(modem);
    EXPECT_EQ(chat.ReadUnsolicited(std::chrono::steady_clock::now()), ReadStatus::HangUp);
    IdleTransport quiet;
    AtChat idle(quiet);
    EXPECT_EQ(idle.ReadUnsolicited(std::chrono::steady_clock::now()), ReadStatus::Timeout);
}

}  // namespace
}  // namespace tolvo::at
