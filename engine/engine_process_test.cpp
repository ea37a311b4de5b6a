// Real tolvoGSM processes in temporary installations, against the modem simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "common/atomic_file.h"
#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/serial_ports.h"
#include "common/text.h"
#include "engine/testing/gateway_fixture.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

size_t CountXml(const std::string& folder) {
    return ListXmlFiles(folder).size();
}

std::string FirstRecordText(const std::string& folder) {
    const auto names = ListXmlFiles(folder);
    return names.empty() ? "" : ReadMessageRecord(folder + "/" + names[0])->text;
}

// Waits for start-up to finish: the modem information file is its last write.
bool WaitForStart(const GatewayFixture& gateway, int port) {
    return GatewayFixture::WaitFor(
        [&] {
            return PathExists(gateway.Install("ModemInfo/MCOM" + std::to_string(port) + ".xml"));
        },
        seconds(40));
}

TEST(Engine, WithoutArgumentEndsAndCreatesNothing) {
    GatewayFixture gateway;
    const auto before = std::distance(std::filesystem::directory_iterator(gateway.install()), {});
    EXPECT_EQ(gateway.WaitForExit(gateway.StartEngine({}), seconds(10)), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(gateway.install()), {}), before);
}

TEST(Engine, ServesTheTrimmedArgumentAndEndsWhenItsFlagGoes) {
    GatewayFixture gateway;
    gateway.StartSimulator({3});
    gateway.AddPort(3, {{"Func", "0"}});
    const pid_t engine = gateway.StartEngine({"  portcom3  "});
    ASSERT_TRUE(WaitForStart(gateway, 3)) << gateway.EngineOutput();
    EXPECT_TRUE(PathExists(gateway.Install("Startportcom3.sch")));
    EXPECT_EQ(FileText(gateway.Install("SettingsFS/FSPortCOM3.xml")),
              "<FieldStr><FS>63</FS></FieldStr>");
    EXPECT_NE(FileText(gateway.Install("ModemInfo/MCOM3.xml")).find("<Net>"), std::string::npos);

    ASSERT_TRUE(DeleteStartFlag(gateway.install(), "portCOM3"));  // another spelling
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(10)), 0) << gateway.EngineOutput();
    EXPECT_EQ(FileText(gateway.Install("SettingsFS/FSPortCOM3.xml")),
              "<FieldStr><FS>0</FS></FieldStr>");
    EXPECT_EQ(gateway.Status(3), "Not Started");
}

// A second engine for a running port, started by hand or by a unit beside the console, is
// refused before it touches the line or a file of the port; the first goes on alone.
TEST(Engine, ASecondEngineOfARunningPortIsRefusedAndTheFirstGoesOnAlone) {
    constexpr int kQueued = 6;
    constexpr int kArriving = 4;
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "3"}, {"OutMsgCnt", "2"}});
    const pid_t first = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForStart(gateway, 1)) << gateway.EngineOutput();

    for (const char* argument : {"portCOM1", " PORTcom1 "}) {
        const pid_t second = gateway.StartEngine({argument});
        EXPECT_EQ(gateway.WaitForExit(second, seconds(20)), 1) << argument;
        EXPECT_NE(gateway.EngineOutput().find("the engine of " + Trim(argument) +
                                              " is already running (pid " + std::to_string(first) +
                                              ", started "),
                  std::string::npos)
            << gateway.EngineOutput();
        // The first engine's flag, status and log are as it left them (Log 3: an error of
        // either engine would be in SYS).
        EXPECT_TRUE(StartFlagExists(gateway.install(), "portCOM1")) << argument;
        EXPECT_NE(gateway.Status(1), "Not Started") << argument;
        EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/SYS")), 0u) << argument;
    }

    for (int i = 0; i < kQueued; ++i) {
        ASSERT_TRUE(gateway.QueueRecord(1, std::to_string(10 + i) + ".xml", "+4915",
                                        "queued " + std::to_string(i)));
    }
    for (int i = 0; i < kArriving; ++i)
        gateway.Inject(1, "+4916", "arriving " + std::to_string(i));
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return CountXml(gateway.Data("gLogs/PortCOM1/OUT")) == kQueued &&
                   CountXml(gateway.Data("Msgs/PortCOM1/IN")) == kArriving;
        },
        seconds(90)))
        << gateway.EngineOutput();
    std::map<std::string, int> sent;
    for (const std::string& line : gateway.SentLog())
        ++sent[JsonField(line, "text")];
    for (int i = 0; i < kQueued; ++i)
        EXPECT_EQ(sent["queued " + std::to_string(i)], 1) << i;
    EXPECT_EQ(sent.size(), static_cast<size_t>(kQueued));
    std::map<std::string, int> stored;
    const std::string in = gateway.Data("Msgs/PortCOM1/IN");
    for (const std::string& name : ListXmlFiles(in))
        ++stored[ReadMessageRecord(in + "/" + name)->text];
    for (int i = 0; i < kArriving; ++i)
        EXPECT_EQ(stored["ARRIVING " + std::to_string(i)], 1) << i;
    EXPECT_EQ(ProbeEngine(gateway.install(), "portCOM1").process.pid, first);
    EXPECT_EQ(gateway.WaitForExit(first, std::chrono::milliseconds(0)), -1);  // still running
}

TEST(Engine, FuncZeroSendsAndReadsNothing) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "0"}});
    ASSERT_TRUE(gateway.QueueRecord(1, "1.xml", "+4915", "stay"));
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForStart(gateway, 1));
    gateway.Inject(1, "+4916", "hello");
    std::this_thread::sleep_for(seconds(5));  // two cycles
    EXPECT_TRUE(gateway.SentLog().empty());
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/OUT")), 1u);
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/IN")), 0u);
}

TEST(Engine, SendsOutMsgCntRecordsPerCycleInNameOrder) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "1"}, {"OutMsgCnt", "5"}, {"Log", "1"}});
    for (int i = 12; i >= 1; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.xml", i);
        ASSERT_TRUE(gateway.QueueRecord(1, name, "+4915" + std::to_string(i),
                                        "message " + std::to_string(i)));
    }
    gateway.StartEngine({"portCOM1"});
    // The modem has the twelfth message a moment before the engine files its record.
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return gateway.SentLog().size() >= 12 &&
                   CountXml(gateway.Data("gLogs/PortCOM1/OUT")) == 12;
        },
        seconds(60)))
        << gateway.EngineOutput();
    const auto sent = gateway.SentLog();
    std::vector<int> batches{1};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(JsonField(sent[i], "text"), "message " + std::to_string(i + 1));
        if (i == 0) continue;
        // Cycles are two seconds apart; the records of one cycle go out back to back.
        const auto secondOf = [](const std::string& line) {
            const std::string time = JsonField(line, "time");
            return std::stod(time.substr(17, 6)) + 60 * std::stoi(time.substr(14, 2));
        };
        if (secondOf(sent[i]) - secondOf(sent[i - 1]) > 1.0) {
            batches.push_back(1);
        } else {
            ++batches.back();
        }
    }
    EXPECT_EQ(batches, (std::vector<int>{5, 5, 2}));
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/OUT")), 12u);
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/OUT")), 0u);
}

TEST(Engine, ARefusedSendIsCopiedToErrAndLogged) {
    GatewayFixture gateway;
    gateway.StartSimulator({3}, {"--cmgs-error", "500"});
    gateway.AddPort(3, {{"Func", "1"}, {"Log", "3"}});
    ASSERT_TRUE(gateway.QueueRecord(3, "a.xml", "+4915", "first"));
    ASSERT_TRUE(gateway.QueueRecord(3, "b.xml", "+4916", "second"));
    const std::string original = FileText(gateway.Data("Msgs/PortCOM3/OUT/a.xml"));
    gateway.StartEngine({"portCOM3"});
    // Each record is copied, then deleted: the final state has both.
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return CountXml(gateway.Data("gLogs/PortCOM3/Err")) == 2 &&
                   CountXml(gateway.Data("Msgs/PortCOM3/OUT")) == 0;
        },
        seconds(60)))
        << gateway.EngineOutput();
    EXPECT_EQ(FileText(gateway.Data("gLogs/PortCOM3/Err/a.xml")), original);
    const std::string report = FirstRecordText(gateway.Data("gLogs/PortCOM3/SYS"));
    EXPECT_EQ(report.rfind("[COM3] ", 0), 0u) << report;
    EXPECT_GT(report.size(), 8u);
}

TEST(Engine, ARejectedPinEndsStartUp) {
    GatewayFixture gateway;
    gateway.StartSimulator({2}, {"--pin", "required", "--pin-code", "1234", "--rssi", "99"});
    gateway.AddPort(2, {{"PIN", "0000"}, {"SIMPH", "ME"}});  // a locked SIM refuses its own memory
    EXPECT_EQ(gateway.WaitForExit(gateway.StartEngine({"portCOM2"}), seconds(40)), 1);
    const std::string device = "COM2 (" + *SerialDevicePath(gateway.install(), 2) + ")";
    const std::string why = device + " answered the PIN with \"ERROR\"";
    EXPECT_EQ(gateway.Status(2), "Not Started [Invalid PIN] " + why);
    EXPECT_EQ(FirstRecordText(gateway.Data("gLogs/PortCOM2/SYS")), "Invalid PIN: " + why);
    EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM2"));
    // The signal was read before the PIN: 99 means unknown.
    EXPECT_EQ(FileText(gateway.Install("SettingsFS/FSPortCOM2.xml")),
              "<FieldStr><FS>327</FS></FieldStr>");
}

TEST(Engine, AKeywordRuleGetsTheMessageWordsAsLiteralArguments) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "1"}});
    const std::string out = gateway.Data("rule-calls");
    std::filesystem::create_directories(out);
    const std::string program = gateway.Install("record-args");
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << out
               << "/$$.tmp && mv " << out << "/$$.tmp " << out << "/$$.args\n";
    }
    chmod(program.c_str(), 0755);
    std::ofstream(gateway.Install("InRules/hello.xml"))
        << "<Keyword><DESC>test</DESC><Type>Exe</Type><SName></SName><ExePath>" << program
        << "</ExePath></Keyword>";
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForStart(gateway, 1));
    gateway.Inject(1, "+4915123", "Hello world");
    gateway.Inject(1, "+4915124", "hello ; $(reboot) ../../x |");
    gateway.Inject(1, "+4915125", "../../etc/passwd please");

    const auto calls = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (entry.path().extension() == ".args") found.insert(FileText(entry.path().string()));
        }
        return found;
    };
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return calls().size() == 2; }, seconds(30)))
        << gateway.EngineOutput();
    EXPECT_EQ(calls(),
              (std::set<std::string>{"COM1\n+4915123\nHELLO\nWORLD\n",
                                     "COM1\n+4915124\nHELLO\n;\n$(REBOOT)\n../../X\n|\n"}));
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return CountXml(gateway.Data("Msgs/PortCOM1/IN")) == 1; }, seconds(20)));
    // Rule messages are only logged; the path-like keyword names no rule and is stored.
    EXPECT_EQ(FirstRecordText(gateway.Data("Msgs/PortCOM1/IN")), "../../ETC/PASSWD PLEASE");
    // The stored record's log record follows it: under disk load it comes a little later.
    EXPECT_TRUE(GatewayFixture::WaitFor(
        [&] { return CountXml(gateway.Data("gLogs/PortCOM1/IN")) == 3; }, seconds(20)))
        << CountXml(gateway.Data("gLogs/PortCOM1/IN")) << " log records";
}

#ifdef TOLVO_BIN_FOLDER
TEST(Engine, APerlRuleAnswersTheSenderThroughTheMessageApi) {
    GatewayFixture gateway;
    gateway.StartSimulator({2});
    gateway.AddPort(2, {{"Func", "3"}, {"Log", "1"}});
    for (const char* entry : {"perl", "libtolvoMessage.so"}) {
        std::filesystem::create_symlink(std::string(TOLVO_BIN_FOLDER) + "/" + entry,
                                        gateway.Install(entry));
    }
    std::ofstream(gateway.Install("Scripts/answer.pl"))
        << "use strict; use warnings;\n"
           "use FindBin; use lib \"$FindBin::Bin/../perl\"; use Kestora;\n"
           "my ($port, $sender, @words) = @ARGV;\n"
           "my $out = Kestora::OutgoingMessage->new;\n"
           "$out->tolvoSMSport($port); $out->DestinationMobile($sender);\n"
           "$out->MessageText(\"You asked: @words\"); $out->Send or die \"not queued\";\n";
    std::ofstream(gateway.Install("InRules/ASK.xml"))
        << "<Keyword><DESC>answer</DESC><Type>Script</Type><SName>answer(Perl)</SName><ExePath>"
           "</ExePath></Keyword>";
    gateway.StartEngine({"portCOM2"});
    ASSERT_TRUE(WaitForStart(gateway, 2));
    gateway.Inject(2, "+4915900", "ask opening hours");
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return !gateway.SentLog().empty(); }, seconds(30)))
        << gateway.EngineOutput();
    EXPECT_EQ(JsonField(gateway.SentLog()[0], "to"), "+4915900");
    EXPECT_EQ(JsonField(gateway.SentLog()[0], "text"), "You asked: ASK OPENING HOURS");
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM2/IN")), 0u);  // a rule's message is only logged
}
#endif

TEST(Engine, TheIgnoreFlagDropsAMessageThatIsStillDeleted) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "1"}});
    std::ofstream(gateway.Install("Security.xml"))
        << "<Security><IgnoreMsg>1</IgnoreMsg></Security>";
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForStart(gateway, 1));
    gateway.Inject(1, "+4915", "hello world");  // the blank is not allowed
    gateway.Inject(1, "+4916", "Ok?");
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return CountXml(gateway.Data("Msgs/PortCOM1/IN")) == 1; }, seconds(30)))
        << gateway.EngineOutput();
    std::this_thread::sleep_for(seconds(3));
    EXPECT_EQ(FirstRecordText(gateway.Data("Msgs/PortCOM1/IN")), "OK?");
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/IN")), 1u);

    DeleteStartFlag(gateway.install(), "portCOM1");
    ASSERT_EQ(gateway.WaitForExit(engine, seconds(30)), 0);
    sms::SmsModem modem([&](const std::string&) -> Result<std::string> {
        return SerialDevicePath(gateway.install(), 1);
    });
    modem.Port("COM1");
    ASSERT_TRUE(modem.Messages().Reload("SM")) << modem.ErrorMsg();
    EXPECT_EQ(modem.Messages().Count(), 0);
}

TEST(Engine, WithDmAndSrAMessageWithoutRuleIsAnsweredAndOnlyLogged) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "1"}});
    std::ofstream(gateway.Install("IKeySettings/InvalidKeySettings.xml"))
        << "<IKey><IKSettDM>DM</IKSettDM><IKSettSR>SR</IKSettSR><IKRes>Unknown &amp;amp; ignored"
           "</IKRes></IKey>";
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(WaitForStart(gateway, 1));
    gateway.Inject(1, "+4915777", "whatever");
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return !gateway.SentLog().empty(); }, seconds(30)))
        << gateway.EngineOutput();
    EXPECT_EQ(JsonField(gateway.SentLog()[0], "to"), "+4915777");
    EXPECT_EQ(JsonField(gateway.SentLog()[0], "text"), "Unknown & ignored");
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM1/IN")), 0u);
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/IN")), 1u);
}

TEST(RoutingEngine, WithOnlyADefaultPortEndsAndLeavesItsFlag) {
    GatewayFixture gateway;
    std::ofstream(gateway.Install("RoutingRules.xml"))
        << "<RoutingRules><NR1> </NR1><PR1></PR1><DCOM>COM3</DCOM></RoutingRules>";
    EXPECT_EQ(gateway.WaitForExit(gateway.StartEngine({"PORTCOM0"}), seconds(10)), 0);
    EXPECT_TRUE(PathExists(gateway.Install("StartPORTCOM0.sch")));
}

TEST(RoutingEngine, RoutesByTheFirstMatchingPrefixAndEndsWithTheLastPort) {
    GatewayFixture gateway;
    gateway.AddPort(1);
    gateway.AddPort(2);
    gateway.AddPort(3);
    std::filesystem::create_directories(gateway.Data("Msgs/PortCOM0/OUT"));
    std::ofstream(gateway.Install("RoutingRules.xml"))
        << "<RoutingRules><NR1>+91</NR1><PR1>COM1</PR1><NR2>+9144</NR2><PR2>COM2</PR2>"
           "<DCOM>COM3</DCOM></RoutingRules>";
    std::ofstream(gateway.Install("StartportCOM1.sch"));
    ASSERT_TRUE(gateway.QueueRecord(0, "a.xml", "+914402776190", "to India"));
    ASSERT_TRUE(gateway.QueueRecord(0, "b.xml", "+33123", "elsewhere"));
    const pid_t engine = gateway.StartEngine({"PORTCOM0"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return CountXml(gateway.Data("Msgs/PortCOM0/OUT")) == 0; }, seconds(30)));
    EXPECT_EQ(ListXmlFiles(gateway.Data("Msgs/PortCOM1/OUT")), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(ListXmlFiles(gateway.Data("Msgs/PortCOM3/OUT")), std::vector<std::string>{"b.xml"});
    EXPECT_EQ(CountXml(gateway.Data("Msgs/PortCOM2/OUT")), 0u);

    std::filesystem::remove(gateway.Install("StartportCOM1.sch"));
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(5)), 0);
    EXPECT_FALSE(PathExists(gateway.Install("StartPORTCOM0.sch")));
}

// Every queued record is sent, copied to Err as tried, or still queued.
void ExpectNoRecordLost(const GatewayFixture& gateway, int port, size_t queued) {
    const std::string key = "PortCOM" + std::to_string(port);
    const size_t sent = gateway.SentLog().size();
    const size_t failed = CountXml(gateway.Data("gLogs/" + key + "/Err"));
    const size_t waiting = CountXml(gateway.Data("Msgs/" + key + "/OUT"));
    EXPECT_EQ(sent + failed + waiting, queued)
        << sent << " sent, " << failed << " failed, " << waiting << " waiting";
}

TEST(EngineFaults, AModemThatStopsAnsweringEndsTheEngineWithoutLosingRecords) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } faults[] = {
        // After the start-up dialogue, the set-up and a few messages: the modem is set up once,
        // not at every cycle, so few commands pass before the fault.
        {"silent", {"--no-answer", "--faults-after", "20"}},
        {"garbage", {"--garbage", "40", "--faults-after", "20"}},
        {"hang-up", {"--hangup-after", "20"}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        GatewayFixture gateway;
        gateway.StartSimulator({1}, fault.options);
        // The operator chose to end rather than wait for the modem.
        gateway.AddPort(1, {{"Func", "1"}, {"Log", "3"}, {"OutMsgCnt", "3"}, {"ModemLost", "End"}});
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(gateway.QueueRecord(1, std::to_string(100 + i) + ".xml", "+4915",
                                            "m" + std::to_string(i)));
        }
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(120)), 1) << gateway.EngineOutput();
        // The reason stays; the flag too (the port is meant to run); the signal is no more.
        const std::string report = FirstRecordText(gateway.Data("gLogs/PortCOM1/SYS"));
        EXPECT_EQ(report.rfind("[COM1] ", 0), 0u) << report;
        EXPECT_EQ(gateway.Status(1), "Not Started [" + report + "]");
        EXPECT_TRUE(StartFlagExists(gateway.install(), "portCOM1"));
        EXPECT_EQ(FileText(gateway.Install("SettingsFS/FSPortCOM1.xml")),
                  "<FieldStr><FS>0</FS></FieldStr>");
        EXPECT_NE(gateway.EngineOutput().find("portCOM1 stopped: [COM1] "), std::string::npos)
            << gateway.EngineOutput();
        ExpectNoRecordLost(gateway, 1, 20);
        EXPECT_GT(CountXml(gateway.Data("Msgs/PortCOM1/OUT")), 10u);
    }
}

TEST(EngineCrash, KilledTenTimesItSendsEveryRecordAndRepeatsAtMostOnePerKill) {
    constexpr int kRecords = 1000;
    constexpr int kKills = 10;
    GatewayFixture gateway;
    // A slow modem, so that every kill lands while records are still waiting.
    gateway.StartSimulator({1}, {"--latency", "5"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "0"}, {"OutMsgCnt", "1000"}});
    for (int i = 0; i < kRecords; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.xml", i);
        ASSERT_TRUE(gateway.QueueRecord(1, name, "+4915", "record " + std::to_string(i)));
    }
    const auto queued = [&] { return CountXml(gateway.Data("Msgs/PortCOM1/OUT")); };
    std::mt19937 random(20261224);
    int kills = 0;
    for (; kills < kKills && queued() > 0; ++kills) {
        const size_t before = gateway.SentLog().size();
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return gateway.SentLog().size() > before || queued() == 0; }, seconds(60)))
            << "after " << kills << " kills, status " << gateway.Status(1) << "\n"
            << gateway.EngineOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        gateway.Kill(engine, SIGKILL);
        ASSERT_NE(gateway.WaitForExit(engine, seconds(10)), -1);
    }
    EXPECT_GE(kills, 3) << "the records ran out before the engine was killed often enough";
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return queued() == 0; }, seconds(120)));
    std::map<std::string, int> times;
    for (const std::string& line : gateway.SentLog())
        ++times[JsonField(line, "text")];
    int repeats = 0;
    for (int i = 0; i < kRecords; ++i) {
        const int count = times["record " + std::to_string(i)];
        EXPECT_GE(count, 1) << "record " << i;
        repeats += std::max(0, count - 1);
    }
    EXPECT_LE(repeats, kills);
    EXPECT_EQ(times.size(), static_cast<size_t>(kRecords));
}

}  // namespace
}  // namespace tolvo::engine
