// Real tolvoGSM processes that meet a configuration or a data folder they cannot work with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

size_t CountLinesWith(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Every record's text of a folder, a line each.
std::string JoinedRecordTexts(const std::string& folder) {
    std::string joined;
    for (const std::string& text : RecordTexts(folder))
        joined += text + "\n";
    return joined;
}

void RemoveElement(const std::string& path, const std::string& element) {
    std::string text = FileText(path);
    const size_t start = text.find("<" + element + ">");
    const std::string end = "</" + element + ">";
    text.erase(start, text.find(end, start) + end.size() - start);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(EngineStartUp, RefusesAConfigurationItCannotRunByAndNamesTheFile) {
    struct Case {
        const char* name;
        std::function<void(GatewayFixture&)> spoil;
        std::vector<std::string> said;  // in the box, and in the system log when it has a folder
        bool logged;
    };
    const auto write = [](const std::string& path, const char* text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    const Case cases[] = {
        {"SerialPorts.xml cut short",
         [&](GatewayFixture& g) { write(g.Install("SerialPorts.xml"), "<SerialPorts><COM1>"); },
         {"SerialPorts.xml: not well-formed XML"},
         true},
        {"SetPath.xml missing",
         [](GatewayFixture& g) { std::filesystem::remove(g.Install("SetPath.xml")); },
         {"SetPath.xml is missing"},
         false},
        {"SetPath.xml broken",
         [&](GatewayFixture& g) { write(g.Install("SetPath.xml"), "<SetPath><IOPath>/x/"); },
         {"SetPath.xml: not well-formed XML"},
         false},
        {"SetPath.xml without IOPath",
         [&](GatewayFixture& g) { write(g.Install("SetPath.xml"), "<SetPath/>"); },
         {"SetPath.xml names no data folder"},
         false},
        {"SetPath.xml naming a folder that is not there",
         [&](GatewayFixture& g) {
             write(g.Install("SetPath.xml"),
                   "<SetPath><IOPath>/nonexistent/data/</IOPath></SetPath>");
         },
         {"the data folder /nonexistent/data/ named by ", "SetPath.xml is not a folder"},
         false},
        {"OutMsgCnt 0",
         [](GatewayFixture& g) {
             g.AddPort(1, {{"OutMsgCnt", "0"}, {"Log", "0"}});
         },
         {"PortCOM1.xml: OutMsgCnt \"0\" is not a whole number of at least 1"},
         true},
        {"OutMsgCnt not a number",
         [](GatewayFixture& g) {
             g.AddPort(1, {{"OutMsgCnt", "five"}, {"Func", "1"}, {"Log", "0"}});
         },
         {"OutMsgCnt \"five\""},
         true},
        {"Func missing",
         [](GatewayFixture& g) { RemoveElement(g.Install("Settings/PortCOM1.xml"), "Func"); },
         {"PortCOM1.xml: Func is missing or empty, not 0 (none), 1 (send), 2 (receive) or 3"},
         true},
        {"Func unknown",
         [](GatewayFixture& g) {
             g.AddPort(1, {{"Func", "4"}, {"Log", "0"}});
         },
         {"PortCOM1.xml: Func \"4\", not 0"},
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GatewayFixture gateway;
        gateway.StartSimulator({1});
        gateway.AddPort(1, {{"Log", "0"}});  // the refusal is logged whatever Log says
        test.spoil(gateway);
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        ASSERT_EQ(gateway.WaitForExit(engine, seconds(20)), 1) << gateway.EngineOutput();
        const std::string output = gateway.EngineOutput();
        EXPECT_EQ(CountLinesWith(output, "tolvoGSM: portCOM1  Communication failed! "), 1u)
            << output;
        for (const std::string& said : test.said)
            EXPECT_NE(output.find(said), std::string::npos) << output;
        EXPECT_EQ(gateway.Status(1), "Not Started");
        EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM1"));
        // The modem was never asked: no identity, no signal.
        EXPECT_FALSE(PathExists(gateway.Install("ModemInfo/MCOM1.xml")));
        EXPECT_EQ(FileText(gateway.Install("SettingsFS/FSPortCOM1.xml")),
                  "<FieldStr><FS>0</FS></FieldStr>");
        const std::string logged = JoinedRecordTexts(gateway.Data("gLogs/PortCOM1/SYS"));
        if (test.logged) {
            EXPECT_EQ(CountLinesWith(logged, "[Source: tolvoGSM - Form_Load]"), 1u) << logged;
            for (const std::string& said : test.said)
                EXPECT_NE(logged.find(said), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged, "");
        }
    }
}

TEST(EngineStartUp, MakesTheMissingFoldersOfItsPortAndSendsWhatIsQueuedThere) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "3"}});
    std::filesystem::remove_all(gateway.Data("Msgs"));
    std::filesystem::remove_all(gateway.Data("gLogs"));
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(40)))
        << gateway.EngineOutput();
    for (const char* folder : {"Msgs/PortCOM1/IN", "Msgs/PortCOM1/OUT", "gLogs/PortCOM1/IN",
                               "gLogs/PortCOM1/OUT", "gLogs/PortCOM1/Err", "gLogs/PortCOM1/SYS"}) {
        EXPECT_TRUE(IsDirectory(gateway.Data(folder))) << folder;
    }
    ASSERT_TRUE(gateway.QueueRecord(1, "late.xml", "+4915", "queued after start"));
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return !gateway.SentLog().empty(); }, seconds(30)))
        << gateway.EngineOutput();
    EXPECT_EQ(JsonField(gateway.SentLog()[0], "text"), "queued after start");
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Data("gLogs/PortCOM1/OUT/late.xml")); }, seconds(10)));
}

// Another writer made the failed log as ERR: the engine writes into it and makes no Err beside it.
TEST(EngineStartUp, WritesIntoAnErrFolderOfAnotherSpellingAndMakesNoSecond) {
    GatewayFixture gateway;
    gateway.StartSimulator({1}, {"--silent-after-pdu"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "0"}, {"ModemLost", "End"}});
    std::filesystem::rename(gateway.Data("gLogs/PortCOM1/Err"), gateway.Data("gLogs/PortCOM1/ERR"));
    ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915", "maybe"));
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(120)), 1) << gateway.EngineOutput();
    EXPECT_TRUE(PathExists(gateway.Data("gLogs/PortCOM1/ERR/a.xml"))) << gateway.EngineOutput();
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(gateway.Data("gLogs/PortCOM1")))
        logs.push_back(entry.path().filename());
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs, (std::vector<std::string>{"ERR", "IN", "OUT", "Rpt", "SYS"}));
}

TEST(EngineFaults, ASystemLogFolderThatCannotBeWrittenIsSaidOnceAndAgainWhenItWorks) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "3"}, {"OutMsgCnt", "1"}});
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(40)))
        << gateway.EngineOutput();
    // Root is not stopped by a read-only folder; a missing one stops everyone. Every sent
    // record's log then fails, and so does the system log record that says so.
    std::filesystem::remove_all(gateway.Data("gLogs/PortCOM1"));
    const std::string folder = gateway.Data("gLogs/PortCOM1/SYS");  // as the engine made it
    const std::string failing = "cannot write system log records in " + folder + ": ";
    for (int i = 1; i <= 3; ++i) {  // one record per cycle
        ASSERT_TRUE(gateway.QueueRecord(1, std::to_string(i) + ".xml", "+4915", "m"));
    }
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return gateway.SentLog().size() == 3; }, seconds(30)))
        << gateway.EngineOutput();
    ASSERT_TRUE(gateway.QueueRecord(1, "4.xml", "+4915", "m"));  // and one more cycle
    ASSERT_TRUE(
        GatewayFixture::WaitFor([&] { return gateway.SentLog().size() == 4; }, seconds(30)));
    std::string output = gateway.EngineOutput();
    EXPECT_EQ(CountLinesWith(output, failing), 1u) << output;
    EXPECT_NE(output.find(failing + "cannot create a file in " + folder + ": No such file"),
              std::string::npos)
        << output;

    // The system log folder comes back (the sent log folder does not): the next failure of the
    // sent log is written there again, and that is said once.
    std::filesystem::create_directories(folder);
    for (int i = 5; i <= 6; ++i)
        ASSERT_TRUE(gateway.QueueRecord(1, std::to_string(i) + ".xml", "+4915", "m"));
    ASSERT_TRUE(
        GatewayFixture::WaitFor([&] { return ListXmlFiles(folder).size() >= 2; }, seconds(30)))
        << gateway.EngineOutput();
    output = gateway.EngineOutput();
    EXPECT_EQ(CountLinesWith(output, failing), 1u) << output;
    EXPECT_EQ(CountLinesWith(output, "system log records are written again in " + folder), 1u)
        << output;
    EXPECT_NE(JoinedRecordTexts(folder).find("CreateOutLog"), std::string::npos);
}

// With Log 0 nothing goes to the system log, yet a received folder that has gone must be said:
// the messages wait in the modem until it is back.
TEST(EngineFaults, AReceivedFolderThatCannotBeWrittenIsSaidOnceWhateverLogSays) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "2"}, {"Log", "0"}});
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(40)))
        << gateway.EngineOutput();
    const std::string folder = gateway.Data("Msgs/PortCOM1/IN");
    std::filesystem::remove_all(folder);
    const std::string failing = "cannot write received records in " + folder + ": ";
    gateway.Inject(1, "+4915111", "first");
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return CountLinesWith(gateway.EngineOutput(), failing) > 0; }, seconds(30)))
        << gateway.EngineOutput();
    gateway.Inject(1, "+4915112", "second");
    std::this_thread::sleep_for(seconds(5));  // cycles that meet the same fault again
    EXPECT_EQ(CountLinesWith(gateway.EngineOutput(), failing), 1u) << gateway.EngineOutput();
    EXPECT_FALSE(PathExists(folder));

    std::filesystem::create_directories(folder);
    ASSERT_TRUE(
        GatewayFixture::WaitFor([&] { return ListXmlFiles(folder).size() == 2; }, seconds(30)))
        << gateway.EngineOutput();
    EXPECT_EQ(JoinedRecordTexts(folder), "FIRST\nSECOND\n");
    EXPECT_EQ(
        CountLinesWith(gateway.EngineOutput(), "received records are written again in " + folder),
        1u);
}

}  // namespace
}  // namespace tolvo::engine
