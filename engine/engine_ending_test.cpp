// Real tolvoGSM processes against the simulator: the start-up dialogue waits for each final
// result code (a slow SIM, a strict modem), every wait is bounded, and the engine ends at once
// on an ending signal, leaving "Not Started" and every record sent or queued.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/port_files.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

size_t CountXml(const std::string& folder) {
    return ListXmlFiles(folder).size();
}

bool WaitForStatus(const GatewayFixture& gateway, int port, const std::string& status) {
    return GatewayFixture::WaitFor([&] { return gateway.Status(port) == status; }, seconds(40));
}

void WriteWaits(const GatewayFixture& gateway, const std::string& rd1, const std::string& rd2) {
    std::ofstream(gateway.Install("ReadWriteTime.xml"))
        << "<ReadWriteTime><RD1>" << rd1 << "</RD1><RD2>" << rd2 << "</RD2></ReadWriteTime>";
}

TEST(EngineDialogue, APinIsUnlockedOnSlowAndStrictModems) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } modems[] = {
        // The SIM answers AT+CPIN? after 2 s: the step waits for its OK, not for RD1.
        {"slow SIM", {"--delay-command", "+CPIN? 2000"}},
        // The PIN must come as a string: AT+CPIN="0000".
        {"strict modem", {"--pin-format", "quoted"}},
    };
    for (const auto& modem : modems) {
        SCOPED_TRACE(modem.name);
        GatewayFixture gateway;
        std::vector<std::string> options{"--pin", "required", "--pin-code", "0000"};
        options.insert(options.end(), modem.options.begin(), modem.options.end());
        gateway.StartSimulator({2}, options);
        // A locked SIM refuses SM; Func 0 keeps the poll cycle from writing its statuses soon.
        gateway.AddPort(2, {{"PIN", "0000"}, {"SIMPH", "ME"}, {"Func", "0"}});
        gateway.StartEngine({"portCOM2"});
        // The modem information file is the last write of a start-up that succeeded.
        EXPECT_TRUE(GatewayFixture::WaitFor(
            [&] { return PathExists(gateway.Install("ModemInfo/MCOM2.xml")); }, seconds(40)))
            << gateway.Status(2) << "\n"
            << gateway.EngineOutput();
        EXPECT_EQ(gateway.Status(2), "Started");
    }
}

// An identity answer as the modem information file keeps it, without its line breaks.
std::string Bare(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// A step of the start-up dialogue goes on without an answer that takes longer than its bound,
// but that answer, when it comes, belongs to it: the later steps still read their own answers.
TEST(EngineDialogue, ALateAnswerIsNotTakenForTheNextStepsAnswer) {
    const struct {
        const char* name;
        const char* delay;
        const char* revision;  // as the modem information file keeps it
    } cases[] = {
        // 12 s: after the step's 10 s.
        {"late AT+CPMS", "+CPMS 12000", "1.0.0"},
        {"late AT+CGMR", "+CGMR 12000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFixture gateway;
        gateway.StartSimulator({1}, {"--delay-command", c.delay});
        gateway.AddPort(1, {{"Func", "0"}});
        gateway.StartEngine({"portCOM1"});
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(60)))
            << gateway.Status(1) << "\n"
            << gateway.EngineOutput();
        const Result<ModemInfo> info = LoadModemInfo(gateway.install(), "COM1");
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(Bare(info->name), "TOLVO");
        EXPECT_EQ(Bare(info->model), "TS-1 GSM MODEM");
        EXPECT_EQ(Bare(info->revision), c.revision);
        EXPECT_EQ(Bare(info->imei), "356938035643809");
        EXPECT_EQ(Bare(info->network), "Tolvo Net");
    }
}

TEST(EngineDialogue, AnAbsurdWaitIsBoundedAndSignalsStillEndTheEngine) {
    const struct {
        const char* name;
        const char* rd1;
        const char* rd2;
        const char* pin;        // set: the PIN is entered and RD2 waited
        const char* waitingIn;  // the status the signal comes in
    } cases[] = {
        {"RD1", "99999999999", "300", "", "Started"},
        {"RD2", "50", "99999999999", "0000", "PIN sent... Awaiting response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFixture gateway;
        WriteWaits(gateway, c.rd1, c.rd2);
        gateway.StartSimulator({1}, {"--pin", *c.pin ? "required" : "none"});
        // The first cycle follows start-up at once: Func 0 keeps it from writing its statuses
        // over "Started" soon.
        gateway.AddPort(1, {{"PIN", c.pin}, {"SIMPH", "ME"}, {"Func", "0"}});
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        ASSERT_TRUE(WaitForStatus(gateway, 1, c.waitingIn)) << gateway.Status(1) << "\n"
                                                            << gateway.EngineOutput();
        gateway.Kill(engine, SIGTERM);
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(10)), 0) << gateway.EngineOutput();
        EXPECT_EQ(gateway.Status(1), "Not Started");
        EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM1"));
        // Said once, at start.
        const std::string output = gateway.EngineOutput();
        const std::string said = std::string(c.name) + " 99999999999 ms set to 60000 ms";
        const size_t at = output.find(said);
        EXPECT_NE(at, std::string::npos) << output;
        EXPECT_EQ(output.find(said, at + 1), std::string::npos) << output;
    }
}

TEST(EngineEnding, EveryEndingSignalLeavesNotStartedAndNoFlag) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        GatewayFixture gateway;
        gateway.StartSimulator({1});
        gateway.AddPort(1, {{"Func", "3"}});
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(40)));
        // Wait for a running status of the poll cycle, then end the engine.
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return gateway.Status(1).starts_with("Checking"); }, seconds(20)));
        gateway.Kill(engine, signal);
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(10)), 0) << gateway.EngineOutput();
        EXPECT_EQ(gateway.Status(1), "Not Started");
        EXPECT_EQ(FileText(gateway.Install("SettingsFS/FSPortCOM1.xml")),
                  "<FieldStr><FS>0</FS></FieldStr>");
        EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM1"));
    }
}

TEST(EngineEnding, ASignalMidQueueEndsWithinOneRecordAndKeepsTheRest) {
    constexpr size_t kRecords = 200;
    GatewayFixture gateway;
    gateway.StartSimulator({1}, {"--latency", "100"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "3"}, {"OutMsgCnt", "1000"}});
    for (size_t i = 0; i < kRecords; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04zu.xml", i);
        ASSERT_TRUE(gateway.QueueRecord(1, name, "+4915", "record " + std::to_string(i)));
    }
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return gateway.SentLog().size() >= 3; }, seconds(60)))
        << gateway.EngineOutput();
    gateway.Kill(engine, SIGTERM);
    // Sending all 200 at this pace takes over a minute; one record in hand takes a second.
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(15)), 0) << gateway.EngineOutput();
    EXPECT_EQ(gateway.Status(1), "Not Started");
    const size_t sent = gateway.SentLog().size();
    const size_t waiting = CountXml(gateway.Data("Msgs/PortCOM1/OUT"));
    EXPECT_EQ(sent + waiting, kRecords) << sent << " sent, " << waiting << " waiting";
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/Err")), 0u);
    EXPECT_GT(waiting, kRecords / 2);
}

// A modem silent in the middle of a cycle keeps the engine no longer than it takes to notice the
// signal or the removed flag: every wait for the modem ends then. What never reached the modem
// stays queued; a message whose PDU went out is copied to Err as one that may have been sent.
TEST(EngineEnding, EndingIsNotHeldUpByASilentModem) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* func;
        bool removeFlag;  // else SIGTERM
        size_t queued;    // records left in the queue
        size_t copied;    // records in Err: their PDU went out
    } cases[] = {
        {"silent listing", {"--delay-command", "+CMGL 600000"}, "2", false, 1, 0},
        {"silent at AT+CMGS", {"--delay-command", "+CMGS 600000"}, "1", false, 1, 0},
        {"silent at AT+CMGS, flag removed", {"--delay-command", "+CMGS 600000"}, "1", true, 1, 0},
        {"silent after the PDU", {"--silent-after-pdu"}, "1", false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFixture gateway;
        gateway.StartSimulator({1}, c.options);
        gateway.AddPort(1, {{"Func", c.func}, {"Log", "0"}});
        ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915", "held up"));
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        // The modem has the command it is silent to (the PDU too, when it took it).
        const std::string waiting =
            *c.func == '2' ? "Checking incoming messages..." : "Sending message to +4915";
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return gateway.Status(1) == waiting && gateway.SentLog().size() == c.copied; },
            seconds(40)))
            << gateway.Status(1) << "\n"
            << gateway.EngineOutput();
        if (c.removeFlag) {
            ASSERT_TRUE(DeleteStartFlag(gateway.install(), "portCOM1"));
        } else {
            gateway.Kill(engine, SIGTERM);
        }
        // The time-out of a command is 30 s; the answer to a PDU is given 5 s more.
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(15)), 0) << gateway.EngineOutput();
        EXPECT_EQ(gateway.Status(1), "Not Started");
        EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM1"));
        EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/OUT")), c.queued);
        EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/Err")), c.copied);
    }
}

}  // namespace
}  // namespace tolvo::engine
