#include "engine/receive_phase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

TEST(ValidMessage, AllowsCapitalsDigitsAndTheMarksOnly) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"OK?", true},
        {"", true},
        {"A1.?!,:;-'/()+*=\\@&%<>#_$|[]{}^~`\"", true},
        {"OK THEN", false},
        {"LINE\nBREAK", false},
        {"ÄPFEL", false},
        {"lower", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidMessage(c.text), c.valid) << c.text;
}

TEST(KeywordOf, IsTheFirstWordOrTheAnyRuleOrBlank) {
    KeywordList keywords;
    keywords.files = {{"HELLO", "hello.xml"}};
    EXPECT_EQ(KeywordOf("HELLO WORLD", keywords), "HELLO");
    EXPECT_EQ(KeywordOf("HELL", keywords), "HELL");
    EXPECT_EQ(KeywordOf("", keywords), "BLANK");
    EXPECT_EQ(KeywordOf("   ", keywords), "BLANK");
    keywords.files.emplace("_A_N_Y", "_A_N_Y.xml");
    EXPECT_EQ(KeywordOf("HELLO WORLD", keywords), "_A_N_Y");
}

TEST(MessageWords, KeepsEveryWordLiterally) {
    EXPECT_EQ(MessageWords("HELLO ; $(reboot)  ../../x\r\n|"),
              (std::vector<std::string>{"HELLO", ";", "$(reboot)", "../../x", "|"}));
    EXPECT_TRUE(MessageWords("  ").empty());
}

TEST(ScriptFileName, MapsTheEntryToAFileOfTheScriptsFolder) {
    EXPECT_EQ(ScriptFileName(" hello(Perl) "), "HELLO.PL");
    EXPECT_EQ(ScriptFileName("a(JavaScript)"), "A.JS");
    EXPECT_EQ(ScriptFileName("b(VBScript)"), "B.VBS");
    EXPECT_EQ(ScriptFileName("../../etc/x(Perl)"), "");
    EXPECT_EQ(ScriptFileName(""), "");
}

class HandleMessageTest : public ::testing::Test {
  protected:
    HandleMessageTest() : reporter_(install_.path(), clock_) {
        state_.installFolder = install_.path();
        state_.portKey = "COM1";
        state_.settings.comPort = "COM1";
        state_.folders.received = install_.MakeFolder("Msgs/PortCOM1/IN");
        state_.folders.queue = install_.MakeFolder("Msgs/PortCOM1/OUT");
        state_.folders.receivedLog = install_.MakeFolder("gLogs/PortCOM1/IN");
        reporter_.SetLogSetting("1");
    }
    // Event programs still running say so through the reporter, which goes before the state.
    ~HandleMessageTest() override { state_.events.reset(); }

    TempFolder install_;
    FixedClock clock_{{2026, 12, 13, 9, 5, 3}};
    EngineState state_;
    EngineReporter reporter_;
};

TEST_F(HandleMessageTest, StoresTheUpperCasedTextEscaped) {
    ASSERT_TRUE(ReceivePhase(state_, reporter_).HandleMessage("+4915", "PRICE < 5 & RISING"));
    const std::string stored = FileText(state_.folders.received + "/202612130905030001.xml");
    EXPECT_NE(stored.find("<MsgTxt>PRICE &amp;lt; 5 &amp;amp; RISING</MsgTxt>"), std::string::npos)
        << stored;
    EXPECT_EQ(FileText(state_.folders.receivedLog + "/202612130905030001.xml"), stored);
}

TEST_F(HandleMessageTest, FollowsTheInvalidKeywordSettings) {
    const struct {
        const char* onlyLog;
        const char* reply;
        const char* replyText;
        size_t stored, logged, replies;
    } cases[] = {
        {"", "", "Thanks", 1, 1, 0}, {"DM", "SR", "Thanks", 0, 1, 1}, {"", "sr", "Thanks", 1, 1, 1},
        {"", "SR", "   ", 1, 1, 0},  {"dm", "", "", 0, 1, 0},
    };
    for (const auto& c : cases) {
        for (const std::string& folder :
             {state_.folders.received, state_.folders.queue, state_.folders.receivedLog}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
        }
        state_.invalidKey = {c.onlyLog, c.reply, c.replyText};
        ASSERT_TRUE(ReceivePhase(state_, reporter_).HandleMessage("+4915", "WHAT"));
        EXPECT_EQ(ListXmlFiles(state_.folders.received).size(), c.stored) << c.onlyLog << c.reply;
        EXPECT_EQ(ListXmlFiles(state_.folders.receivedLog).size(), c.logged) << c.onlyLog;
        const auto replies = ListXmlFiles(state_.folders.queue);
        ASSERT_EQ(replies.size(), c.replies) << c.onlyLog << c.reply;
        if (!replies.empty()) {
            const QueuedRecord reply = ReadQueuedRecord(state_.folders.queue + "/" + replies[0]);
            EXPECT_EQ(reply.dest, "+4915");
            EXPECT_EQ(reply.text, c.replyText);
        }
    }
}

// Stored, only logged, or taken by a keyword rule: the records keep the text as it came, and
// the "received" program hears of the message once it is on disk, with the record's path.
TEST_F(HandleMessageTest, KeepsTheTextAsItCameAndRaisesTheReceivedEventOnceWritten) {
    const std::string out = install_ / "out";
    const std::string program = install_.Write(
        "received.sh", "#!/bin/sh\nmkdir -p '" + out + "'\nprintf '%s' \"$4\" > '" + out +
                           "/record'\nprintf '%s' \"$TOLVO_ORIGINAL_TEXT\" > '" + out + "/text'\n");
    chmod(program.c_str(), 0755);
    install_.Write("InRules/HELLO.xml",
                   "<Keyword><Type>Exe</Type><ExePath>/bin/true</ExePath></Keyword>");
    const struct {
        const char* name;
        const char* onlyLog;
        const char* text;
        bool stored;
    } cases[] = {
        {"stored", "", "GRÜßE, LOWER CASE", true},
        {"only logged", "DM", "GRÜßE, LOWER CASE", false},
        {"taken by a rule", "", "HELLO GRÜßE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& folder :
             {state_.folders.received, state_.folders.receivedLog, out}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
        }
        std::string error;
        state_.keywords = LoadINRules(install_.path(), error);
        state_.invalidKey = {c.onlyLog, "", ""};
        EventProgramSettings programs;
        programs.received = program;
        state_.events = std::make_shared<EventPrograms>(programs, reporter_);
        const ReceivedText received{"Grüße, lower case", "2026-12-13T09:05:01+01:00"};
        ASSERT_TRUE(ReceivePhase(state_, reporter_).HandleMessage("+4915", c.text, received));

        const std::vector<std::string> logged = ListXmlFiles(state_.folders.receivedLog);
        ASSERT_EQ(logged.size(), 1u);
        const std::string logPath = state_.folders.receivedLog + "/" + logged[0];
        const std::string storedPath = state_.folders.received + "/" + logged[0];
        EXPECT_EQ(PathExists(storedPath), c.stored);
        for (const std::string& path :
             c.stored ? std::vector{storedPath, logPath} : std::vector{logPath}) {
            const Result<MessageRecord> record = ReadMessageRecord(path);
            ASSERT_TRUE(record) << record.error();
            EXPECT_EQ(record->text, c.text);  // upper-cased, as rules and the filter see it
            EXPECT_EQ(record->original, received.original);
            EXPECT_EQ(record->smscTime, received.smscTime);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (state_.events->Running() > 0 && std::chrono::steady_clock::now() < deadline) {
            state_.events->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(FileText(out + "/record"), c.stored ? storedPath : logPath);
        EXPECT_EQ(FileText(out + "/text"), received.original);
    }
}

TEST_F(HandleMessageTest, KeepsTheMessageWhenItCannotBeStored) {
    std::filesystem::remove_all(state_.folders.received);
    EXPECT_FALSE(ReceivePhase(state_, reporter_).HandleMessage("+4915", "WHAT"));
}

TEST_F(HandleMessageTest, ANameOutsideTheKeywordListNamesNoFile) {
    install_.Write("InRules/hello.xml",
                   "<Keyword><Type>Exe</Type><ExePath>/bin/true</ExePath>"
                   "</Keyword>");
    install_.Write("etc/passwd.xml",
                   "<Keyword><Type>Exe</Type><ExePath>/bin/false</ExePath>"
                   "</Keyword>");
    std::string error;
    state_.keywords = LoadINRules(install_.path(), error);
    ASSERT_TRUE(ReceivePhase(state_, reporter_).HandleMessage("+4915", "../ETC/PASSWD X"));
    EXPECT_EQ(ListXmlFiles(state_.folders.received).size(), 1u);  // no rule: stored
}

}  // namespace
}  // namespace tolvo::engine
