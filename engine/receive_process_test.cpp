// The receive phase of real tolvoGSM processes against the modem simulator: kills, floods and
// broken PDUs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/serial_ports.h"
#include "engine/receive_phase.h"
#include "engine/testing/gateway_fixture.h"
#include "sms_modem/pdu/pdu.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

size_t CountXml(const std::string& folder) {
    return ListXmlFiles(folder).size();
}

// How often each text was stored in a folder of records.
std::map<std::string, int> StoredTexts(const std::string& folder) {
    std::map<std::string, int> texts;
    for (const std::string& name : ListXmlFiles(folder)) {
        const Result<MessageRecord> record = ReadMessageRecord(folder + "/" + name);
        ++texts[record ? record->text : "unreadable record " + name];
    }
    return texts;
}

bool WaitForStart(const GatewayFixture& gateway, int port) {
    return GatewayFixture::WaitFor(
        [&] {
            return PathExists(gateway.Install("ModemInfo/MCOM" + std::to_string(port) + ".xml"));
        },
        seconds(40));
}

// Waits until the engine has gone through at least `cycles` more poll cycles: each cycle
// renames a new status into the port's settings file, so each shows a new inode.
bool WaitForCycles(const GatewayFixture& gateway, int port, size_t cycles) {
    const std::string settings =
        gateway.Install("Settings/PortCOM" + std::to_string(port) + ".xml");
    std::set<ino_t> seen;
    const auto look = [&] {
        struct stat info {};
        if (stat(settings.c_str(), &info) == 0) seen.insert(info.st_ino);
        return seen.size() > cycles;
    };
    const auto deadline = std::chrono::steady_clock::now() + seconds(60);
    while (!look()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// The peak resident memory of a process in kB (VmHWM), 0 when unknown.
long PeakMemoryKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// The messages left in the modem of COM<port>, read once its engine has ended.
int MessagesInModem(const GatewayFixture& gateway, int port) {
    sms::SmsModem modem([&](const std::string&) -> Result<std::string> {
        return SerialDevicePath(gateway.install(), port);
    });
    modem.Port("COM" + std::to_string(port));
    if (!modem.Messages().Reload("SM")) return -1;
    return modem.Messages().Count();
}

// Texts seen by a keyword rule's program, one file per run.
std::map<std::string, int> RuleRuns(const std::string& folder) {
    std::map<std::string, int> runs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".args") ++runs[FileText(entry.path().string())];
    }
    return runs;
}

void InstallRecordingRule(const GatewayFixture& gateway, const std::string& out) {
    std::filesystem::create_directories(out);
    const std::string program = gateway.Install("record-words");
    std::ofstream(program) << "#!/bin/sh\nshift 2\necho \"$@\" > " << out << "/$$.tmp && mv " << out
                           << "/$$.tmp " << out << "/$$.args\n";
    chmod(program.c_str(), 0755);
    std::ofstream(gateway.Install("InRules/HELLO.xml"))
        << "<Keyword><DESC>count</DESC><Type>Exe</Type><SName></SName><ExePath>" << program
        << "</ExePath></Keyword>";
}

// The command lines the simulator has received (its --commands log), in order.
std::vector<std::string> CommandsReceived(const std::string& commandLog) {
    std::vector<std::string> commands;
    std::ifstream in(commandLog);
    for (std::string line; std::getline(in, line);)
        commands.push_back(JsonField(line, "command"));
    return commands;
}

int DeletesReceived(const std::string& commandLog) {
    const std::vector<std::string> commands = CommandsReceived(commandLog);
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [](const auto& c) { return c.starts_with("AT+CMGD="); }));
}

TEST(ReceivePhaseRun, DeletesEachMessageBeforeTheNextAndStopsWhenAsked) {
    GatewayFixture gateway;
    const std::string commandLog = gateway.Data("commands.jsonl");
    gateway.StartSimulator({1}, {"--commands", commandLog});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "1"}});
    for (int i = 1; i <= 5; ++i)
        gateway.Inject(1, "+4915" + std::to_string(i), "message " + std::to_string(i));
    ASSERT_TRUE(
        GatewayFixture::WaitFor([&] { return MessagesInModem(gateway, 1) == 5; }, seconds(10)));

    EngineState state;
    state.installFolder = gateway.install();
    state.portKey = "COM1";
    state.settings.comPort = "COM1";
    state.settings.simph = "SM";
    state.folders.received = gateway.Data("Msgs/PortCOM1/IN");
    state.folders.receivedLog = gateway.Data("gLogs/PortCOM1/IN");
    FixedClock clock{{2026, 12, 24, 9, 5, 3}};
    EngineReporter reporter(gateway.install(), clock);
    sms::SmsModem modem([&](const std::string&) -> Result<std::string> {
        return SerialDevicePath(gateway.install(), 1);
    });
    modem.Port("COM1");
    // Asked before each message: how many the phase has deleted by then. The phase holds the
    // line, so the modem's own log tells.
    std::vector<int> deleted;
    ReceivePhase(state, reporter).Run(modem, [&] {
        deleted.push_back(DeletesReceived(commandLog));
        return deleted.size() == 4;
    });
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(StoredTexts(state.folders.received),
              (std::map<std::string, int>{{"MESSAGE 1", 1}, {"MESSAGE 2", 1}, {"MESSAGE 3", 1}}));
    EXPECT_EQ(MessagesInModem(gateway, 1), 2);  // the rest wait for the next phase
}

// The modem is set up once for both phases, not once per phase, message or delete.
TEST(EngineSessions, TheLineIsOpenedAndTheModemSetUpOnceForBothPhases) {
    GatewayFixture gateway;
    const std::string commandLog = gateway.Data("commands.jsonl");
    gateway.StartSimulator({1}, {"--commands", commandLog});
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "0"}, {"OutMsgCnt", "5"}});
    for (int i = 1; i <= 3; ++i)
        gateway.Inject(1, "+4915" + std::to_string(i), "message " + std::to_string(i));
    ASSERT_TRUE(
        GatewayFixture::WaitFor([&] { return MessagesInModem(gateway, 1) == 3; }, seconds(10)));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(gateway.QueueRecord(1, std::to_string(100 + i) + ".xml", "+4915",
                                        "m" + std::to_string(i)));
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return gateway.SentLog().size() == 5; }, seconds(60)))
        << gateway.EngineOutput();
    gateway.Kill(engine, SIGTERM);
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(10)), 0);

    // The first poll cycle: after the start-up dialogue, which ends with AT+COPS?.
    const std::vector<std::string> commands = CommandsReceived(commandLog);
    const auto dialogueEnd = std::find(commands.begin(), commands.end(), "AT+COPS?");
    ASSERT_NE(dialogueEnd, commands.end());
    std::vector<std::string> cycle(dialogueEnd + 1, commands.end());
    for (std::string& command : cycle) {
        for (const char* parameters : {"AT+CMGS=", "AT+CSCA="})
            if (command.starts_with(parameters)) command = parameters;
    }
    std::vector<std::string> expected = {
        "AT",        "AT+CMEE=1", "AT+CMGF=0", "AT+CNMI=2,1,0,2,0", "AT+CPMS=\"SM\"",
        "AT+CMGL=4", "AT+CMGD=1", "AT+CMGD=2", "AT+CMGD=3",         "AT+CSCA="};
    expected.insert(expected.end(), 5, "AT+CMGS=");
    cycle.resize(std::min(cycle.size(), expected.size()));
    EXPECT_EQ(cycle, expected);
    EXPECT_EQ(StoredTexts(gateway.Data("Msgs/PortCOM1/IN")).size(), 3u);
}

TEST(EngineReceiveCrash, KilledInAReceivePhaseItRepeatsAtMostTheMessageInHandPerKill) {
    const struct {
        const char* name;
        int messages;
        bool rule;  // handled by a keyword rule rather than stored
    } cases[] = {{"stored", 60, false}, {"keyword rule", 30, true}};
    std::mt19937 random(20261224);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFixture gateway;
        // A slow modem, so that the kills land in the middle of the batch.
        gateway.StartSimulator({1}, {"--latency", "20", "--sm-size", "100"});
        gateway.AddPort(1, {{"Func", "2"}, {"Log", "1"}});
        const std::string out = gateway.Data("rule-runs");
        if (c.rule) InstallRecordingRule(gateway, out);
        for (int i = 0; i < c.messages; ++i)
            gateway.Inject(1, "+4915" + std::to_string(i), "hello " + std::to_string(i));
        const auto handled = [&] {
            if (!c.rule) return StoredTexts(gateway.Data("Msgs/PortCOM1/IN"));
            return RuleRuns(out);
        };
        const auto distinct = [&] { return handled().size(); };

        constexpr int kKills = 3;
        int kills = 0;
        for (; kills < kKills && distinct() < static_cast<size_t>(c.messages) - 5; ++kills) {
            const size_t before = distinct();
            const pid_t engine = gateway.StartEngine({"portCOM1"});
            // Two more: a rule's program started just before the last kill may still add one.
            ASSERT_TRUE(
                GatewayFixture::WaitFor([&] { return distinct() > before + 1; }, seconds(60)))
                << gateway.EngineOutput();
            std::this_thread::sleep_for(milliseconds(random() % 300));
            gateway.Kill(engine, SIGKILL);
            ASSERT_NE(gateway.WaitForExit(engine, seconds(10)), -1);
        }
        EXPECT_GE(kills, 2) << "the batch was handled before the engine was killed often enough";
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return distinct() == static_cast<size_t>(c.messages); }, seconds(120)))
            << distinct() << " of " << c.messages << "\n"
            << gateway.EngineOutput();
        ASSERT_TRUE(WaitForCycles(gateway, 1, 2));
        DeleteStartFlag(gateway.install(), "portCOM1");
        ASSERT_EQ(gateway.WaitForExit(engine, seconds(30)), 0);

        int repeats = 0;
        for (const auto& [text, times] : handled())
            repeats += times - 1;
        EXPECT_LE(repeats, kills);
        EXPECT_EQ(MessagesInModem(gateway, 1), 0);
        EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/IN")) == 0, c.rule);  // rules only log
    }
}

TEST(EngineReceiveFaults, AListingLongerThanTheMemoryIsSaidOnceAndHoldsNoMemory) {
    GatewayFixture gateway;
    // 100,000 lines of 8,000 characters while AT+CPMS says 30 slots.
    gateway.StartSimulator({1}, {"--cmgl-flood", "50000"});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForStart(gateway, 1)) << gateway.EngineOutput();
    const std::string systemLog = gateway.Data("gLogs/PortCOM1/SYS");
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return CountXml(systemLog) > 0; }, seconds(30)))
        << gateway.EngineOutput();
    ASSERT_TRUE(WaitForCycles(gateway, 1, 4));
    const long peakKb = PeakMemoryKb(engine);
    RecordProperty("EngineVmHWMkB", std::to_string(peakKb));
    std::printf("engine VmHWM after the flood cycles: %ld kB\n", peakKb);
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 64 * 1024);

    const std::map<std::string, int> said = StoredTexts(systemLog);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said.begin()->first,
              "[COM1] cannot read the messages of memory SM: the modem on COM1 answered "
              "AT+CMGL=4 with more than a memory of 30 messages holds (a line longer than 352 "
              "characters)");
    EXPECT_EQ(said.begin()->second, 1);
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/IN")), 0u);
}

TEST(EngineReceiveFaults, AnUnreadablePduIsStoredOnceBesideTheGoodOnesAndSaidOnce) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
    gateway.Inject(1, "+4915001", "first");
    // A PDU with an odd number of hex digits (the last one is missing).
    const std::string odd = "0791947106004034040C9194710600403400004210321254650005C8329BFD0";
    gateway.InjectRawPdu(1, odd);
    gateway.Inject(1, "+4915003", "third");
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForStart(gateway, 1));
    const std::string received = gateway.Data("Msgs/PortCOM1/IN");
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return CountXml(received) == 3; }, seconds(30)))
        << gateway.EngineOutput();
    ASSERT_TRUE(WaitForCycles(gateway, 1, 4));

    EXPECT_EQ(StoredTexts(received),
              (std::map<std::string, int>{
                  {"FIRST", 1}, {"THIRD", 1}, {"[unreadable message PDU " + odd + "]", 1}}));
    const std::map<std::string, int> said = StoredTexts(gateway.Data("gLogs/PortCOM1/SYS"));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said.begin()->first,
              "[COM1] the message at memory index 2 of SM cannot be read (a PDU with an odd "
              "number of hex digits): stored as received with its PDU");
    EXPECT_EQ(said.begin()->second, 1);
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/IN")), 3u);
}

// One part of a long message from `sender`, as the network delivers it.
std::string PartPdu(const std::string& sender, const std::string& text, int reference, int part,
                    int parts, std::int64_t timestampUtc = sms::SystemUtcNow()) {
    pdu::DeliverRequest request;
    request.from = sender;
    request.text = text;
    request.smsc = "+4917000000";
    request.timestampUtc = timestampUtc;
    request.udh = pdu::UserDataHeader{};
    request.udh->reference = reference;
    request.udh->part = part;
    request.udh->parts = parts;
    const Result<std::string> hex = pdu::EncodeDeliver(request);
    EXPECT_TRUE(hex) << hex.error();
    return hex ? *hex : "";
}

std::string SubmitPdu(const std::string& to, const std::string& text) {
    pdu::SubmitRequest request;
    request.to = to;
    request.text = text;
    const Result<std::vector<pdu::EncodedPdu>> pdus = pdu::EncodeSubmit(request);
    EXPECT_TRUE(pdus) << pdus.error();
    return pdus ? pdus->front().hex : "";
}

// A status report for +447911000004, both time stamps 2026-12-24 09:00:00.
constexpr const char* kStatusReportHex = "0006010C91449711000040622142900000006221429000000000";

// Messages whose parts wait in the data folder of COM<port>.
// Every held file with what it holds, for a failure's message.
std::string HeldContents(const GatewayFixture& gateway, int port) {
    const std::string folder = gateway.Data("Msgs/PortCOM" + std::to_string(port) + "/.incomplete");
    std::string shown;
    for (const std::string& name : ListFilesEnding(folder, ".held")) {
        const Result<std::string> content = ReadRegularFile(folder + "/" + name);
        shown += name + ": " + (content ? *content : content.error()) + "\n";
    }
    return shown;
}

size_t HeldFiles(const GatewayFixture& gateway, int port) {
    const std::string folder = gateway.Data("Msgs/PortCOM" + std::to_string(port) + "/.incomplete");
    size_t held = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        held += entry.path().extension() == ".held";
    return held;
}

void StopEngine(GatewayFixture& gateway, pid_t engine) {
    DeleteStartFlag(gateway.install(), "portCOM1");
    ASSERT_EQ(gateway.WaitForExit(engine, seconds(30)), 0) << gateway.EngineOutput();
}

TEST(EngineReceiveMemory, WhatIsNoWholeMessageLeavesAFullMemoryAndLaterMessagesArrive) {
    const std::int64_t now = sms::SystemUtcNow();
    const std::string submit = SubmitPdu("+4915009", "kept after sending");
    const struct {
        const char* name;
        const char* extension;
        std::function<std::string(int)> entry;  // the i-th of the ten that fill the memory
        const char* setAsideAs;                 // empty: held as a part
    } cases[] = {
        {"first parts of long messages", "pdu",
         [&](int i) { return PartPdu("+4915001", "part one " + std::to_string(i), i, 1, 2); }, ""},
        {"first parts, the service centre's clock a day ahead", "pdu",
         [&](int i) {
             return PartPdu("+4915001", "part one " + std::to_string(i), i, 1, 2, now + 86400);
         },
         ""},
        {"stored outgoing messages", "sent", [&](int) { return submit; },
         "stored outgoing message"},
        {"SMS-SUBMIT listed as received", "raw", [&](int) { return submit; }, "SMS-SUBMIT"},
        // Recorded as delivery reports instead (one report ten times: recorded once).
        {"status reports", "raw", [](int) { return std::string(kStatusReportHex); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFixture gateway;
        gateway.StartSimulator({1}, {"--sm-size", "10"});
        gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
        for (int i = 0; i < 10; ++i)
            gateway.InjectFile(1, c.extension, c.entry(i));
        ASSERT_TRUE(
            GatewayFixture::WaitFor([&] { return gateway.InjectWaiting() == 0; }, seconds(20)));
        std::map<std::string, int> later;
        for (int i = 1; i <= 5; ++i) {
            gateway.Inject(1, "+491600" + std::to_string(i), "later " + std::to_string(i));
            later["LATER " + std::to_string(i)] = 1;
        }
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        const std::string received = gateway.Data("Msgs/PortCOM1/IN");
        ASSERT_TRUE(GatewayFixture::WaitFor([&] { return CountXml(received) == 5; }, seconds(60)))
            << gateway.EngineOutput();
        ASSERT_TRUE(WaitForCycles(gateway, 1, 3));
        StopEngine(gateway, engine);

        EXPECT_EQ(StoredTexts(received), later);
        EXPECT_EQ(MessagesInModem(gateway, 1), 0);
        const std::string what = c.setAsideAs;
        const bool reports = std::string(c.extension) == "raw" && what.empty();
        EXPECT_EQ(HeldFiles(gateway, 1), what.empty() && !reports ? 10u : 0u);
        const std::map<std::string, int> said = StoredTexts(gateway.Data("gLogs/PortCOM1/SYS"));
        const std::map<std::string, int> setAside = StoredTexts(gateway.Data("gLogs/PortCOM1/Err"));
        if (reports) {
            EXPECT_TRUE(setAside.empty());
            EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/Rpt")), 1u);
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said.begin()->first.find("matches no message sent"), std::string::npos)
                << said.begin()->first;
            continue;
        }
        if (what.empty()) {
            EXPECT_TRUE(said.empty());
            EXPECT_TRUE(setAside.empty());
            continue;
        }
        // Each entry said once, in the port's system log, and kept with its PDU in Err.
        ASSERT_EQ(said.size(), 10u);
        for (const auto& [text, times] : said) {
            EXPECT_EQ(times, 1) << text;
            EXPECT_TRUE(text.starts_with("[COM1] the entry at memory index ")) << text;
            EXPECT_NE(text.find(" of SM is no message to receive (" + what +
                                "): set aside with its PDU in the Err log as "),
                      std::string::npos)
                << text;
        }
        int kept = 0;
        for (const auto& [text, times] : setAside) {
            EXPECT_TRUE(text.starts_with("[" + what + " PDU ")) << text;
            kept += times;
        }
        EXPECT_EQ(kept, 10);
    }
}

// The receive phase of one engine against the simulator, with both clocks in the test's hand.
class HeldMessagePhase {
  public:
    explicit HeldMessagePhase(GatewayFixture& gateway)
        : reporter(gateway.install(), clock), gateway_(gateway) {
        state.installFolder = gateway.install();
        state.portKey = "COM1";
        state.settings.comPort = "COM1";
        state.settings.simph = "SM";
        state.folders.received = gateway.Data("Msgs/PortCOM1/IN");
        state.folders.receivedLog = gateway.Data("gLogs/PortCOM1/IN");
        state.folders.systemLog = gateway.Data("gLogs/PortCOM1/SYS");
        state.folders.failed = gateway.Data("gLogs/PortCOM1/Err");
        state.folders.incomplete = gateway.Data("Msgs/PortCOM1/.incomplete");
        reporter.SetLogSetting("3");
        reporter.SetSystemLogFolder(state.folders.systemLog);
    }

    // One phase, once the simulator has stored every injected file.
    void Run() {
        ASSERT_TRUE(
            GatewayFixture::WaitFor([&] { return gateway_.InjectWaiting() == 0; }, seconds(20)));
        sms::SmsModem modem(
            [&](const std::string&) -> Result<std::string> {
                return SerialDevicePath(gateway_.install(), 1);
            },
            [this] { return utcNow; });
        modem.Port("COM1");
        ReceivePhase(state, reporter).Run(modem);
        EXPECT_EQ(MessagesInModem(gateway_, 1), 0);  // nothing stays in the memory
    }
    std::map<std::string, int> Received() const { return StoredTexts(state.folders.received); }
    std::map<std::string, int> Said() const { return StoredTexts(state.folders.systemLog); }

    static constexpr std::int64_t kStart = 1'800'000'000;
    std::int64_t utcNow = kStart;
    EngineState state;
    FixedClock clock{{2026, 12, 24, 9, 5, 3}};
    EngineReporter reporter;

  private:
    GatewayFixture& gateway_;
};

TEST(ReceivePhaseHeldMessages,
     ALongMessageIsJoinedAcrossListingsAndFinishedAsItCameWhenTheWaitEnds) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
    HeldMessagePhase phase(gateway);
    const std::int64_t dayAhead = HeldMessagePhase::kStart + 86400;  // the SMSC's clock is off
    gateway.InjectFile(1, "pdu", PartPdu("+4915001", "hello ", 1, 1, 2));
    gateway.InjectFile(1, "pdu", PartPdu("+4915002", "b one ", 2, 1, 3, dayAhead));
    gateway.InjectFile(1, "pdu", PartPdu("+4915002", " b three", 2, 3, 3, dayAhead));
    phase.Run();
    EXPECT_TRUE(phase.Received().empty());
    EXPECT_EQ(HeldFiles(gateway, 1), 2u);

    gateway.InjectFile(1, "pdu", PartPdu("+4915001", "world", 1, 2, 2));
    phase.utcNow += 10;
    phase.Run();
    EXPECT_EQ(phase.Received(), (std::map<std::string, int>{{"HELLO WORLD", 1}}));
    EXPECT_EQ(HeldFiles(gateway, 1), 1u);

    // The wait is measured from the first part held, by the engine's clock.
    phase.utcNow = HeldMessagePhase::kStart + kIncompleteWaitSeconds - 1;
    phase.Run();
    EXPECT_EQ(phase.Received().size(), 1u);
    phase.utcNow = HeldMessagePhase::kStart + kIncompleteWaitSeconds;
    phase.Run();
    phase.Run();
    EXPECT_EQ(phase.Received(),
              (std::map<std::string, int>{{"HELLO WORLD", 1},
                                          {"B ONE [PART 2 OF 3 MISSING] B THREE", 1}}));
    EXPECT_EQ(phase.Said(), (std::map<std::string, int>{
                                {"[COM1] the long message from +4915002 came incomplete: part 2 of "
                                 "3 missing when its wait ended; handled with the parts that "
                                 "arrived",
                                 1}}));
    EXPECT_EQ(HeldFiles(gateway, 1), 0u);
}

TEST(ReceivePhaseHeldMessages, AReferenceUsedAgainFinishesTheOlderMessageAsItCame) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
    HeldMessagePhase phase(gateway);
    gateway.InjectFile(1, "pdu", PartPdu("+4915003", "old", 7, 1, 2));
    phase.Run();
    // The same part again (listed once more after a kill, or sent twice): held once.
    gateway.InjectFile(1, "pdu", PartPdu("+4915003", "old", 7, 1, 2));
    phase.Run();
    EXPECT_TRUE(phase.Received().empty());
    gateway.InjectFile(1, "pdu", PartPdu("+4915003", "new", 7, 1, 2));
    phase.Run();
    EXPECT_EQ(phase.Received(), (std::map<std::string, int>{{"OLD[PART 2 OF 2 MISSING]", 1}}));
    gateway.InjectFile(1, "pdu", PartPdu("+4915003", "er", 7, 2, 2));
    phase.Run();
    EXPECT_EQ(phase.Received(),
              (std::map<std::string, int>{{"OLD[PART 2 OF 2 MISSING]", 1}, {"NEWER", 1}}));
    EXPECT_EQ(HeldFiles(gateway, 1), 0u);
}

// A message handled from the held parts whose file cannot be removed (the data folder turned
// read-only) is handled once, not again at every phase; its file goes once it can.
TEST(ReceivePhaseHeldMessages, AHandledMessageWhoseFileCannotGoIsHandledOnce) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
    HeldMessagePhase phase(gateway);
    gateway.InjectFile(1, "pdu", PartPdu("+4915005", "only ", 11, 1, 2));
    phase.Run();
    ASSERT_EQ(HeldFiles(gateway, 1), 1u);
    FrozenFolder frozen(phase.state.folders.incomplete);
    if (!frozen.frozen()) GTEST_SKIP() << "cannot make the folder read-only: " << frozen.error();
    phase.utcNow += kIncompleteWaitSeconds;
    for (int run = 0; run < 3; ++run)
        phase.Run();
    EXPECT_EQ(phase.Received(), (std::map<std::string, int>{{"ONLY [PART 2 OF 2 MISSING]", 1}}));
    frozen.Thaw();
    phase.Run();
    EXPECT_EQ(HeldFiles(gateway, 1), 0u);
    EXPECT_EQ(phase.Received().size(), 1u);
}

// A kill between holding a part and deleting it leaves the part in both places; when the rest
// comes the modem joins them, and the held copy must not come back later as an incomplete one.
TEST(ReceivePhaseHeldMessages, APartHeldAndStillInTheModemJoinsItsMessageOnce) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
    HeldMessagePhase phase(gateway);
    gateway.InjectFile(1, "pdu", PartPdu("+4915004", "one ", 9, 1, 2));
    phase.Run();
    ASSERT_EQ(HeldFiles(gateway, 1), 1u);
    gateway.InjectFile(1, "pdu", PartPdu("+4915004", "one ", 9, 1, 2));
    gateway.InjectFile(1, "pdu", PartPdu("+4915004", "two", 9, 2, 2));
    phase.Run();
    EXPECT_EQ(phase.Received(), (std::map<std::string, int>{{"ONE TWO", 1}}));
    EXPECT_EQ(HeldFiles(gateway, 1), 0u);

    // Held parts of other texts are an older message under the same reference: kept as it came.
    gateway.InjectFile(1, "pdu", PartPdu("+4915004", "old", 9, 1, 2));
    phase.Run();
    gateway.InjectFile(1, "pdu", PartPdu("+4915004", "new ", 9, 1, 2));
    gateway.InjectFile(1, "pdu", PartPdu("+4915004", "one", 9, 2, 2));
    phase.Run();
    EXPECT_EQ(phase.Received(),
              (std::map<std::string, int>{
                  {"ONE TWO", 1}, {"OLD[PART 2 OF 2 MISSING]", 1}, {"NEW ONE", 1}}));
    EXPECT_EQ(HeldFiles(gateway, 1), 0u);
}

TEST(EngineReceiveHeldMessages, WhatWasHeldBeforeAKillIsJoinedAfterTheRestart) {
    GatewayFixture gateway;
    const std::string commandLog = gateway.Data("commands.jsonl");
    gateway.StartSimulator({1}, {"--commands", commandLog});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "3"}});
    gateway.InjectFile(1, "pdu", PartPdu("+4915001", "before ", 4, 1, 2));
    pid_t engine = gateway.StartEngine({"portCOM1"});
    // The engine keeps the line: its delete, as the modem logged it, tells that the memory is
    // empty.
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return HeldFiles(gateway, 1) == 1 && DeletesReceived(commandLog) == 1; },
        seconds(60)))
        << gateway.EngineOutput();
    gateway.Kill(engine, SIGKILL);
    ASSERT_NE(gateway.WaitForExit(engine, seconds(10)), -1);

    gateway.InjectFile(1, "pdu", PartPdu("+4915001", "after", 4, 2, 2));
    engine = gateway.StartEngine({"portCOM1"});
    const std::string received = gateway.Data("Msgs/PortCOM1/IN");
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return CountXml(received) == 1; }, seconds(60)))
        << gateway.EngineOutput();
    ASSERT_TRUE(WaitForCycles(gateway, 1, 2));
    StopEngine(gateway, engine);
    EXPECT_EQ(StoredTexts(received), (std::map<std::string, int>{{"BEFORE AFTER", 1}}));
    EXPECT_EQ(HeldFiles(gateway, 1), 0u);
    EXPECT_EQ(MessagesInModem(gateway, 1), 0);
}

TEST(EngineReceiveCrash, KilledWhileHoldingAndJoiningItLosesNoPart) {
    constexpr int kMessages = 20;
    std::mt19937 random(20261225);
    GatewayFixture gateway;
    // A slow modem, so that the kills land in the middle of the batch.
    gateway.StartSimulator({1}, {"--latency", "20", "--sm-size", "100"});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "1"}});
    const std::string received = gateway.Data("Msgs/PortCOM1/IN");
    const auto distinct = [&] { return StoredTexts(received).size(); };
    int kills = 0;
    // Kills while `progress` grows, until it reaches `enough` or three kills were made.
    const auto killWhile = [&](const std::function<size_t()>& progress, size_t enough) {
        for (int round = 0; round < 3 && progress() < enough; ++round, ++kills) {
            const size_t before = progress();
            const pid_t engine = gateway.StartEngine({"portCOM1"});
            ASSERT_TRUE(
                GatewayFixture::WaitFor([&] { return progress() > before + 1; }, seconds(60)))
                << gateway.EngineOutput();
            std::this_thread::sleep_for(milliseconds(random() % 300));
            gateway.Kill(engine, SIGKILL);
            ASSERT_NE(gateway.WaitForExit(engine, seconds(10)), -1);
        }
    };
    // The first parts come alone and are held; then the second parts join them.
    for (int i = 0; i < kMessages; ++i)
        gateway.InjectFile(1, "pdu", PartPdu("+4915001", "first " + std::to_string(i), i, 1, 2));
    killWhile([&] { return HeldFiles(gateway, 1); }, kMessages - 5);
    for (int i = 0; i < kMessages; ++i)
        gateway.InjectFile(1, "pdu", PartPdu("+4915001", " second " + std::to_string(i), i, 2, 2));
    killWhile(distinct, kMessages - 5);

    const pid_t engine = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return distinct() == kMessages && HeldFiles(gateway, 1) == 0; }, seconds(120)))
        << distinct() << " of " << kMessages << "\nheld: " << HeldContents(gateway, 1)
        << "\nsaid: " << testing::PrintToString(StoredTexts(gateway.Data("gLogs/PortCOM1/SYS")))
        << "\n"
        << gateway.EngineOutput();
    ASSERT_TRUE(WaitForCycles(gateway, 1, 2));
    StopEngine(gateway, engine);

    EXPECT_GE(kills, 2);
    int repeats = 0;
    for (const auto& [text, times] : StoredTexts(received)) {
        // Whole: no part was lost on the way.
        EXPECT_TRUE(text.starts_with("FIRST ") && text.find(" SECOND ") != std::string::npos)
            << text;
        repeats += times - 1;
    }
    EXPECT_LE(repeats, kills);  // at most the message in hand, per kill
    EXPECT_EQ(MessagesInModem(gateway, 1), 0);
}

}  // namespace
}  // namespace tolvo::engine
