// Sends the network refuses for a passing reason, with real tolvoGSM processes against the
// modem simulator: tried again after a pause, up to SendRetries times, counted across a kill.
#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

size_t CountXml(const std::string& folder) {
    return ListXmlFiles(folder).size();
}

// The AT+CMGS commands the simulator received (one per try of a one-part message).
size_t SendCommands(const std::string& commandsLog) {
    if (!PathExists(commandsLog)) return 0;
    const std::string text = FileText(commandsLog);
    size_t count = 0;
    for (size_t at = text.find("\"AT+CMGS="); at != std::string::npos;
         at = text.find("\"AT+CMGS=", at + 1)) {
        ++count;
    }
    return count;
}

// Short pauses between tries, so a test sees several.
const std::vector<std::string> kShortPauses{"TOLVOGSM_TEST_SEND_RETRY_PAUSE_MS=200"};

TEST(SendRetries, WhatBecomesOfARefusedRecordByItsCodeAndTheRetriesOfThePort) {
    const struct {
        const char* name;
        std::vector<std::string> refusals;  // simulator options
        const char* retries;                // SendRetries; nullptr: no such element
        size_t tries;                       // AT+CMGS seen
        bool sent;                          // else in Err
    } cases[] = {
        {"congestion twice, then taken",
         {"--cmgs-error", "42", "--cmgs-error-count", "2"},
         nullptr,
         3,
         true},
        {"no network service for good", {"--cmgs-error", "331"}, nullptr, 3, false},
        {"four retries", {"--cmgs-error", "38"}, "4", 5, false},
        {"a permanent code", {"--cmgs-error", "21"}, nullptr, 1, false},
        {"no retries", {"--cmgs-error", "42", "--cmgs-error-count", "1"}, "0", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder scratch;
        const std::string commands = scratch / "commands.jsonl";
        GatewayFixture gateway;
        std::vector<std::string> options{"--commands", commands};
        options.insert(options.end(), c.refusals.begin(), c.refusals.end());
        gateway.StartSimulator({1}, options);
        std::map<std::string, std::string> settings{{"Func", "1"}, {"Log", "3"}};
        if (c.retries != nullptr) settings["SendRetries"] = c.retries;
        gateway.AddPort(1, settings);
        ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915112345678", "retried"));
        gateway.StartEngine({"portCOM1"}, kShortPauses);
        // The record's last state: gone from the queue, logged or in Err, and no longer noted.
        const std::string last = c.sent ? "gLogs/PortCOM1/OUT" : "gLogs/PortCOM1/Err";
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] {
                return CountXml(gateway.Data("Msgs/PortCOM1/OUT")) == 0 &&
                       CountXml(gateway.Data(last)) == 1 &&
                       !PathExists(SendTriesPath(gateway.install(), "COM1"));
            },
            seconds(60)))
            << gateway.EngineOutput();
        EXPECT_EQ(SendCommands(commands), c.tries);
        EXPECT_EQ(gateway.SentLog().size(), c.sent ? 1u : 0u);
        EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/OUT")), c.sent ? 1u : 0u);
        EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/Err")), c.sent ? 0u : 1u);
        // Nothing is left noted once the record is gone.
        EXPECT_FALSE(PathExists(SendTriesPath(gateway.install(), "COM1")));
    }
}

// While the first record waits for its next try, the ones behind it go.
TEST(SendRetries, ARecordWaitingForItsNextTryHoldsUpNoOther) {
    const TempFolder scratch;
    const std::string commands = scratch / "commands.jsonl";
    GatewayFixture gateway;
    gateway.StartSimulator(
        {1}, {"--commands", commands, "--cmgs-error", "42", "--cmgs-error-count", "1"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "3"}});
    ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915112345678", "first, refused"));
    ASSERT_TRUE(gateway.QueueRecord(1, "b.xml", "+4915112345678", "second"));
    ASSERT_TRUE(gateway.QueueRecord(1, "c.xml", "+4915112345678", "third"));
    gateway.StartEngine({"portCOM1"}, {"TOLVOGSM_TEST_SEND_RETRY_PAUSE_MS=8000"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return gateway.SentLog().size() == 2 &&
                   ListXmlFiles(gateway.Data("Msgs/PortCOM1/OUT")) ==
                       std::vector<std::string>{"a.xml"};
        },
        seconds(60)))
        << gateway.EngineOutput();
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return gateway.SentLog().size() == 3; }, seconds(60)))
        << gateway.EngineOutput();
    const std::vector<std::string> sent = gateway.SentLog();
    EXPECT_EQ(JsonField(sent[0], "text"), "second");
    EXPECT_EQ(JsonField(sent[1], "text"), "third");
    EXPECT_EQ(JsonField(sent[2], "text"), "first, refused");
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/Err")), 0u);
}

// The tries are counted on disk: an engine killed between two tries and started again tries
// only the ones left.
TEST(SendRetries, AnEngineKilledBetweenTriesGoesOnCounting) {
    const TempFolder scratch;
    const std::string commands = scratch / "commands.jsonl";
    GatewayFixture gateway;
    gateway.StartSimulator({1}, {"--commands", commands, "--cmgs-error", "42"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "3"}});
    ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915112345678", "refused for good"));
    const std::string note = SendTriesPath(gateway.install(), "COM1");
    const std::vector<std::string> pause{"TOLVOGSM_TEST_SEND_RETRY_PAUSE_MS=5000"};
    const pid_t first = gateway.StartEngine({"portCOM1"}, pause);
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(note) && FileText(note).starts_with("1 "); }, seconds(60)))
        << gateway.EngineOutput();
    gateway.Kill(first, SIGKILL);
    EXPECT_EQ(gateway.WaitForExit(first, seconds(30)), 128 + SIGKILL);
    EXPECT_EQ(SendCommands(commands), 1u);
    EXPECT_EQ(ListXmlFiles(gateway.Data("Msgs/PortCOM1/OUT")), std::vector<std::string>{"a.xml"});
    gateway.StartEngine({"portCOM1"}, pause);
    // The system log says each try that is to come (the first engine may have been killed
    // before it said its own), and the end, which comes last.
    std::string said;
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            said.clear();
            for (const std::string& record : RecordTexts(gateway.Data("gLogs/PortCOM1/SYS")))
                said += record + "\n";
            return said.find("(tried 3 times)") != std::string::npos;
        },
        seconds(60)))
        << gateway.EngineOutput() << said;
    // One try before the kill and the two retries after it: not three more.
    EXPECT_EQ(SendCommands(commands), 3u);
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/Err")), 1u);
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/OUT")), 0u);
    EXPECT_FALSE(PathExists(note));
    EXPECT_NE(said.find("(try 3 of 3)"), std::string::npos) << said;
}

}  // namespace
}  // namespace tolvo::engine
