// Event programs and the text as received, through real tolvoGSM processes and the simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "common/atomic_file.h"
#include "common/event_settings.h"
#include "common/paths.h"
#include "common/records.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

// Writes its arguments and TOLVO_ variables, one file each, into out/<event>/, then "done".
std::string InstallRecorder(const GatewayFixture& gateway) {
    const std::string program = gateway.Install("record-event.sh");
    std::ofstream(program) << R"(#!/bin/sh
out="$(dirname "$0")/out/$1"
mkdir -p "$out"
n=0
for a in "$@"; do n=$((n+1)); printf '%s' "$a" > "$out/arg$n"; done
for v in TOLVO_EVENT TOLVO_PORT TOLVO_NUMBER TOLVO_RECORD TOLVO_TEXT TOLVO_TIME \
         TOLVO_ORIGINAL_TEXT TOLVO_SMSC_TIME TOLVO_DETAIL; do
  eval "printf '%s' \"\$$v\"" > "$out/$v"
done
touch "$out/done"
)";
    chmod(program.c_str(), 0755);
    return program;
}

std::string Out(const GatewayFixture& gateway, const std::string& event, const std::string& file) {
    return FileText(gateway.Install("out/" + event + "/" + file));
}

bool WaitForEvent(const GatewayFixture& gateway, const std::string& event) {
    return GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Install("out/" + event + "/done")); }, seconds(90));
}

size_t SentLogCount(const GatewayFixture& gateway) {
    return ListXmlFiles(gateway.Data("gLogs/PortCOM1/OUT")).size();
}

const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");

TEST(EngineEvents, SentAndReceivedRunTheirProgramsAndTheRecordKeepsTheTextAsItCame) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    // The events are the point here, not the announcement of the message: a listing every few
    // seconds finds it however the start-up and the send met its announcement.
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "3"}, {"ListEvery", "3"}});
    EventProgramSettings programs;
    programs.sent = programs.received = InstallRecorder(gateway);
    ASSERT_TRUE(WriteEventPrograms(gateway.install(), programs));
    ASSERT_TRUE(gateway.QueueRecord(1, "200001.xml", "+4915001", "hello out"));
    gateway.Inject(1, "+4917002", "Grüße, lower case");
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForEvent(gateway, "received")) << gateway.EngineOutput();
    ASSERT_TRUE(WaitForEvent(gateway, "sent")) << gateway.EngineOutput();

    // The received record and its log record: MsgTxt as before, the text as it came beside it.
    const std::vector<std::string> stored = ListXmlFiles(gateway.Data("Msgs/PortCOM1/IN"));
    ASSERT_EQ(stored.size(), 1u);
    const std::string recordPath = gateway.Data("Msgs/PortCOM1/IN/") + stored[0];
    for (const std::string& path : {recordPath, gateway.Data("gLogs/PortCOM1/IN/") + stored[0]}) {
        SCOPED_TRACE(path);
        const Result<MessageRecord> record = ReadMessageRecord(path);
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->text, "GRÜßE, LOWER CASE");
        EXPECT_EQ(record->original, "Grüße, lower case");
        EXPECT_TRUE(record->hasOriginal);
        EXPECT_TRUE(std::regex_match(record->smscTime, kIsoTime)) << record->smscTime;
        // The new children come after the ones every reader knows.
        const std::string text = FileText(path);
        EXPECT_LT(text.find("</MsgTime>"), text.find("<OrigTxt>")) << text;
        EXPECT_LT(text.find("</OrigTxt>"), text.find("<SmscTime>")) << text;
    }
    EXPECT_EQ(Out(gateway, "received", "arg1"), "received");
    EXPECT_EQ(Out(gateway, "received", "arg2"), "COM1");
    EXPECT_EQ(Out(gateway, "received", "arg3"), "+4917002");
    EXPECT_EQ(Out(gateway, "received", "arg4"), recordPath);
    EXPECT_EQ(Out(gateway, "received", "TOLVO_RECORD"), recordPath);
    EXPECT_EQ(Out(gateway, "received", "TOLVO_TEXT"), "GRÜßE, LOWER CASE");
    EXPECT_EQ(Out(gateway, "received", "TOLVO_ORIGINAL_TEXT"), "Grüße, lower case");
    EXPECT_TRUE(std::regex_match(Out(gateway, "received", "TOLVO_SMSC_TIME"), kIsoTime));

    EXPECT_EQ(Out(gateway, "sent", "arg1"), "sent");
    EXPECT_EQ(Out(gateway, "sent", "arg3"), "+4915001");
    EXPECT_EQ(Out(gateway, "sent", "arg4"), gateway.Data("gLogs/PortCOM1/OUT/200001.xml"));
    EXPECT_EQ(Out(gateway, "sent", "TOLVO_TEXT"), "hello out");
    EXPECT_EQ(Out(gateway, "sent", "TOLVO_EVENT"), "sent");
}

TEST(EngineEvents, ARefusedSendRunsTheFailedProgramWithItsCopyAndTheReason) {
    GatewayFixture gateway;
    gateway.StartSimulator({1}, {"--cmgs-error", "500"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "3"}});
    EventProgramSettings programs;
    programs.failed = InstallRecorder(gateway);
    ASSERT_TRUE(WriteEventPrograms(gateway.install(), programs));
    ASSERT_TRUE(gateway.QueueRecord(1, "200002.xml", "+4915003", "not to go"));
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForEvent(gateway, "failed")) << gateway.EngineOutput();
    EXPECT_EQ(Out(gateway, "failed", "arg3"), "+4915003");
    EXPECT_EQ(Out(gateway, "failed", "arg4"), gateway.Data("gLogs/PortCOM1/Err/200002.xml"));
    EXPECT_EQ(Out(gateway, "failed", "TOLVO_TEXT"), "not to go");
    EXPECT_NE(Out(gateway, "failed", "TOLVO_DETAIL").find("500"), std::string::npos)
        << Out(gateway, "failed", "TOLVO_DETAIL");
}

// More sent messages than programs may run at once: the ones that wait start as places free,
// though no further event comes to start them.
TEST(EngineEvents, EventsThatWaitForAFreePlaceRunOnceTheRunningOnesEnd) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "3"}, {"OutMsgCnt", "5"}});
    const std::string program = gateway.Install("held-event.sh");
    std::ofstream(program) << R"(#!/bin/sh
out="$(dirname "$0")/out"
mkdir -p "$out"
touch "$out/started-$3"
n=0
while [ ! -e "$out/go" ] && [ $n -lt 500 ]; do sleep 0.1; n=$((n+1)); done
touch "$out/done-$3"
)";
    chmod(program.c_str(), 0755);
    EventProgramSettings programs;
    programs.sent = program;
    ASSERT_TRUE(WriteEventPrograms(gateway.install(), programs));
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(gateway.QueueRecord(1, "30000" + std::to_string(i) + ".xml",
                                        "+491500" + std::to_string(i),
                                        "message " + std::to_string(i)));
    }
    gateway.StartEngine({"portCOM1"});
    const auto count = [&](const std::string& prefix) {
        size_t n = 0;
        for (int i = 1; i <= 5; ++i)
            n += PathExists(gateway.Install("out/" + prefix + "+491500" + std::to_string(i)));
        return n;
    };
    // Four run at once and hold their places; the fifth waits.
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return count("started-") == 4; }, seconds(90)))
        << gateway.EngineOutput();
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return SentLogCount(gateway) == 5; }, seconds(90)))
        << gateway.EngineOutput();
    EXPECT_EQ(count("started-"), 4u);
    std::ofstream(gateway.Install("out/go")).put('\n');
    EXPECT_TRUE(GatewayFixture::WaitFor([&] { return count("done-") == 5; }, seconds(90)))
        << count("done-") << " of 5 ended\n"
        << gateway.EngineOutput();
}

}  // namespace
}  // namespace tolvo::engine
