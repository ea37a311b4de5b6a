// tolvoGSM --status against two running engines and the modem simulator, and the options
// taken before the port argument.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/atomic_file.h"
#include "common/log_day_count.h"
#include "common/paths.h"
#include "common/program_run.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "common/time_text.h"
#include "engine/testing/gateway_fixture.h"

#include "engine/status_report.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

ProgramRun RunEngine(const std::string& home, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {TOLVO_GSM_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, {"TOLVOSMS_HOME=" + home, "TOLVOSMS_ALERTS=stderr"});
}

size_t CountXml(const std::string& folder) {
    return ListXmlFiles(folder).size();
}

std::string LineOf(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(start)) return line;
    }
    return "";
}

// The JSON as python's json module reads it: one line per port with the fields a monitoring
// system would take, so the test sees the parsed values, not the text.
ProgramRun ParseJson(const std::string& json, const std::string& folder) {
    const std::string path = folder + "/status.json";
    std::ofstream(path, std::ios::binary) << json;
    const std::string script =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "for p in d['ports']:\n"
        "    t = p['today']\n"
        "    e = p['lastError']\n"
        "    print(p['port'], p['signal'], p['modem']['model'], p['queued'], t['sent'],\n"
        "          t['failed'], t['received'], p['startFlag'], e['text'] if e else None,\n"
        "          p['running'], p['pid'], p['started'] is not None, p['status'], sep='|')\n"
        "r = d['routing']\n"
        "print('routing', r['running'], r['pid'], r['startFlag'], r['queued'], sep='|')\n";
    return RunProgram({"/usr/bin/python3", "-c", script, path}, {});
}

TEST(EngineStatus, ShowsEveryPortAndTheRoutingQueueWhileTheEnginesRun) {
    GatewayFixture gateway;
    gateway.StartSimulator({1, 2});
    gateway.AddPort(1);
    gateway.AddPort(2);
    ASSERT_TRUE(gateway.QueueRecord(1, "1.xml", "+4915001", "hello"));
    ASSERT_TRUE(gateway.QueueRecord(2, "1.xml", "+friends", "never sent"));
    ASSERT_TRUE(gateway.QueueRecord(2, "2.xml", "+4915002", "hello"));
    std::filesystem::create_directories(gateway.Data("Msgs/PortCOM0/OUT"));
    ASSERT_TRUE(WriteRecord(RoutingQueueFolder(gateway.data()), "1.xml", RecordKind::Queued,
                            {"+4915003", "waits for routing", "2026-12-13 09:05:03"})
                    .ok());
    gateway.Inject(1, "+4916001", "news");
    const pid_t com1Engine = gateway.StartEngine({"portCOM1"});
    const pid_t com2Engine = gateway.StartEngine({"portCOM2"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return CountXml(gateway.Data("gLogs/PortCOM1/OUT")) == 1 &&
                   CountXml(gateway.Data("gLogs/PortCOM1/IN")) == 1 &&
                   CountXml(gateway.Data("gLogs/PortCOM2/OUT")) == 1 &&
                   CountXml(gateway.Data("gLogs/PortCOM2/Err")) == 1 &&
                   CountXml(gateway.Data("gLogs/PortCOM2/SYS")) >= 1;
        },
        seconds(60)))
        << gateway.EngineOutput();

    const ProgramRun text = RunEngine(gateway.install(), {"--status"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string com1 = LineOf(text.out, "COM1: ");
    EXPECT_NE(com1.find("| signal 63% |"), std::string::npos) << text.out;
    EXPECT_NE(com1.find("| queued 0 | today sent 1, failed 0, received 1 |"), std::string::npos)
        << text.out;
    EXPECT_NE(com1.find("| last error none"), std::string::npos) << text.out;
    EXPECT_NE(com1.find(" | engine pid " + std::to_string(com1Engine) + ", started 20"),
              std::string::npos)
        << text.out;
    const std::string com2 = LineOf(text.out, "COM2: ");
    EXPECT_NE(com2.find(" | engine pid " + std::to_string(com2Engine) + ", started 20"),
              std::string::npos)
        << text.out;
    EXPECT_NE(com2.find("| today sent 1, failed 1, received 0 |"), std::string::npos) << text.out;
    // The report comes back as it was written: one line, quotes as quotes.
    EXPECT_NE(com2.find("\"+friends\""), std::string::npos) << text.out;
    EXPECT_EQ(LineOf(text.out, "COM0 (routing): "), "COM0 (routing): not running | queued 1");

    const ProgramRun json = RunEngine(gateway.install(), {"--status", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const ProgramRun parsed = ParseJson(json.out, gateway.install());
    ASSERT_EQ(parsed.status, 0) << parsed.err << json.out;
    std::istringstream lines(parsed.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("COM1|63|TS-1 GSM MODEM|0|1|0|1|True|None|True|" +
                                 std::to_string(com1Engine) + "|True|"))
        << parsed.out;
    std::getline(lines, line);
    EXPECT_TRUE(line.starts_with("COM2|63|TS-1 GSM MODEM|0|1|1|0|True|")) << parsed.out;
    EXPECT_NE(line.find("\"+friends\""), std::string::npos) << parsed.out;
    EXPECT_NE(line.find("|True|" + std::to_string(com2Engine) + "|True|"), std::string::npos)
        << parsed.out;
    std::getline(lines, line);
    EXPECT_EQ(line, "routing|False|None|False|1");
}

// An engine killed with SIGKILL leaves its start flag and its last status behind; the status
// says "not running" as soon as the process is gone, from the lock the kernel let go of.
TEST(EngineStatus, AKilledEngineIsNotRunningAsSoonAsItIsGone) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "1"}});
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    // Up and polling: the modem's identity is start-up's last write.
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return PathExists(gateway.Install("ModemInfo/MCOM1.xml")) &&
                   gateway.Status(1).starts_with("Checking");
        },
        seconds(60)))
        << gateway.Status(1) << gateway.EngineOutput();
    const ProgramRun before = RunEngine(gateway.install(), {"--status"});
    EXPECT_NE(LineOf(before.out, "COM1: ").find(" | engine pid " + std::to_string(engine)),
              std::string::npos)
        << before.out;

    gateway.Kill(engine, SIGKILL);
    ASSERT_EQ(gateway.WaitForExit(engine, seconds(10)), 128 + SIGKILL);
    ASSERT_TRUE(StartFlagExists(gateway.install(), "portCOM1"));  // what the kill left
    const std::string last = gateway.Status(1);
    ASSERT_NE(last, "Not Started");
    const ProgramRun text = RunEngine(gateway.install(), {"--status"});
    const ProgramRun json = RunEngine(gateway.install(), {"--status", "--json"});
    const std::string line = LineOf(text.out, "COM1: ");
    EXPECT_TRUE(line.starts_with("COM1: not running (last status \"" + last +
                                 "\", start flag left) | signal 63% |"))
        << text.out;
    EXPECT_EQ(line.find("engine pid"), std::string::npos) << text.out;
    const ProgramRun parsed = ParseJson(json.out, gateway.install());
    ASSERT_EQ(parsed.status, 0) << parsed.err << json.out;
    EXPECT_EQ(parsed.out, "COM1|63|TS-1 GSM MODEM|0|0|0|0|True|None|False|None|False|" + last +
                              "\nrouting|False|None|False|0\n")
        << parsed.out;
}

// The modification time of `path` set to that local day and time.
void SetFileTime(const std::string& path, const LocalTime& t) {
    tm parts{};
    parts.tm_year = t.year - 1900;
    parts.tm_mon = t.month - 1;
    parts.tm_mday = t.day;
    parts.tm_hour = t.hour;
    parts.tm_min = t.minute;
    parts.tm_sec = t.second;
    parts.tm_isdst = -1;
    const timespec times[2] = {{mktime(&parts), 0}, {mktime(&parts), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(EngineStatus, CountsByFileDateAndReadsOnlyPortSettingsNames) {
    const TempFolder install;
    const std::string data = install.MakeFolder("data") + "/";
    install.Write("SetPath.xml", "<SetPath><IOPath>" + data + "</IOPath></SetPath>");
    install.Write("settings/portcom1.xml", "<Settings><Status>Started</Status></Settings>");
    install.Write("settings/PortCOM3.xml", "<Settings><Status>");  // broken
    for (const char* other : {"PortCOM03.xml", "PortCOM25.xml", "PortCOM0.xml", "Other.xml"})
        install.Write(std::string("settings/") + other, "<Settings><Status>x</Status></Settings>");
    const LocalTime today{2026, 12, 13, 12, 0, 0};
    const LocalTime yesterday{2026, 12, 12, 23, 59, 59};
    // A failed copy keeps the queued record's name and time: only the file's date tells.
    const struct {
        const char* path;
        LocalTime modified;
    } logs[] = {
        {"gLogs/PortCOM1/OUT/1.xml", today},
        {"gLogs/PortCOM1/OUT/2.xml", yesterday},
        {"gLogs/PortCOM1/Err/old.xml", today},
        {"gLogs/PortCOM1/IN/3.xml", yesterday},
        {"gLogs/PortCOM1/SYS/2026121390504.xml", {2026, 12, 13, 9, 5, 3}},
        {"gLogs/PortCOM1/SYS/20261213143006.xml", {2026, 12, 13, 14, 30, 5}},
    };
    for (const auto& log : logs) {
        const std::string path = install.Write(
            std::string("data/") + log.path,
            std::string("<Msg><Dest></Dest><LogTime>at ") + NameOf(log.path) +
                "</LogTime><MsgTxt>Error 76\r\nPath &amp;quot;x&amp;quot;\r\n[Source: "
                "tolvoGSM - CreateOutLog]</MsgTxt></Msg>");
        SetFileTime(path, log.modified);
    }
    // Delivery records count by the state they reached today.
    const struct {
        const char* name;
        const char* state;
        LocalTime modified;
    } deliveries[] = {
        {"1.xml", "Delivered", today}, {"2.xml", "Delivered", yesterday},
        {"3.xml", "Failed", today},    {"4.xml", "Failed", today},
        {"5.xml", "Pending", today},   {"Unmatched0123.xml", "Unmatched", today},
        {"6.xml", "Delivered", today}, {"7.xml", nullptr, today},
    };
    for (const auto& d : deliveries) {
        const std::string path = install.Write(
            std::string("data/gLogs/PortCOM1/Rpt/") + d.name,
            d.state ? std::string("<Msg><Dest>+49</Dest><DlvState>") + d.state + "</DlvState></Msg>"
                    : std::string("<Msg><Dest>"));
        SetFileTime(path, d.modified);
    }
    const Result<StatusReport> report = ReadStatusReport(install.path(), today);
    ASSERT_TRUE(report.ok()) << report.error();
    ASSERT_EQ(report->ports.size(), 2u);
    const std::string text = FormatStatusText(*report);
    EXPECT_EQ(LineOf(text, "COM1: "),
              "COM1: not running (last status \"Started\") | signal unknown | modem unknown | "
              "queued 0 | today "
              "sent 1, failed 1, received 0 | today delivered 2, not delivered 2 | last error at "
              "20261213143006.xml Error 76 Path "
              "\"x\" [Source: tolvoGSM - CreateOutLog]");
    EXPECT_NE(FormatStatusJson(*report).find("\"received\":0,\"delivered\":2,\"undelivered\":2}"),
              std::string::npos)
        << FormatStatusJson(*report);
    EXPECT_TRUE(LineOf(text, "COM3: ").starts_with("COM3: settings unreadable: ")) << text;
    EXPECT_EQ(report->ports[1].status, "");

    EXPECT_EQ(FormatStatusText(StatusReport{}),
              "no port configured (no Settings/PortCOM<n>.xml)\n"
              "COM0 (routing): not running | queued 0\n");
}

// An installation with a data folder and port COM1 started, as the counting tests need.
void WriteOneStartedPort(const TempFolder& install) {
    const std::string data = install.MakeFolder("data") + "/";
    install.Write("SetPath.xml", "<SetPath><IOPath>" + data + "</IOPath></SetPath>");
    install.Write("Settings/PortCOM1.xml", "<Settings><Status>Started</Status></Settings>");
}

// Today's records come from the writers' day counts: a folder of any size is not listed. A
// folder without counts (records from before counts were kept) is counted by its files' days.
TEST(EngineStatus, CountsTodayFromTheWritersDayCountsWithoutListingTheFolder) {
    const TempFolder install;
    WriteOneStartedPort(install);
    const std::string sent = install.MakeFolder("data/gLogs/PortCOM1/OUT");
    const std::string failed = install.MakeFolder("data/gLogs/PortCOM1/Err");
    const LocalTime today = LocalTimeAt(time(nullptr));
    for (const char* name : {"1.xml", "2.xml", "3.xml"}) {
        ASSERT_TRUE(WriteRecord(sent, name, RecordKind::SentLog, {"+49", "x", "t"}).ok());
    }
    // Files the writers did not count (copied in by hand) are not looked at.
    install.Write("data/gLogs/PortCOM1/OUT/by-hand.xml", "<Msg><Dest>1</Dest></Msg>");
    const std::string queued = install.Write("data/queued.xml", "<Msg><Dest>1</Dest></Msg>");
    ASSERT_TRUE(CopyRecord(queued, failed).ok());

    Result<StatusReport> report = ReadStatusReport(install.path(), today);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->ports.at(0).sentToday, 3u);
    EXPECT_EQ(report->ports.at(0).failedToday, 1u);
    EXPECT_EQ(report->ports.at(0).receivedToday, 0u);

    // Another day has a count of its own.
    EXPECT_EQ(ReadStatusReport(install.path(), {2001, 1, 1, 0, 0, 0})->ports.at(0).sentToday, 0u);

    std::filesystem::remove_all(sent + "/.count");
    report = ReadStatusReport(install.path(), today);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->ports.at(0).sentToday, 4u);
}

// Delivered and failed come from the recorder's named day counts: the delivery records are not
// read. A folder without counts (records from before they were kept) is read as before.
TEST(EngineStatus, CountsTodaysDeliveriesFromTheRecordersDayCounts) {
    const TempFolder install;
    WriteOneStartedPort(install);
    const std::string reports = install.MakeFolder("data/gLogs/PortCOM1/Rpt");
    install.Write("data/gLogs/PortCOM1/Rpt/1.xml",
                  "<Msg><Dest>+49</Dest><DlvState>Delivered</DlvState></Msg>");
    const LocalTime today = LocalTimeAt(time(nullptr));
    for (int i = 0; i < 3; ++i)
        CountLogRecord(reports, "Delivered");
    CountLogRecord(reports, "Failed");

    Result<StatusReport> report = ReadStatusReport(install.path(), today);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->ports.at(0).deliveredToday, 3u);
    EXPECT_EQ(report->ports.at(0).undeliveredToday, 1u);
    EXPECT_EQ(ReadStatusReport(install.path(), {2001, 1, 1, 0, 0, 0})->ports.at(0).deliveredToday,
              0u);

    std::filesystem::remove_all(reports + "/.count");
    report = ReadStatusReport(install.path(), today);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->ports.at(0).deliveredToday, 1u);
    EXPECT_EQ(report->ports.at(0).undeliveredToday, 0u);
}

// The last error is the system log record written last, found without listing the folder; when
// that one is gone, the newest by file time.
TEST(EngineStatus, TheLastErrorIsTheSystemLogRecordWrittenLast) {
    const TempFolder install;
    WriteOneStartedPort(install);
    const std::string system = install.MakeFolder("data/gLogs/PortCOM1/SYS");
    const LocalTime today = LocalTimeAt(time(nullptr));
    ASSERT_TRUE(WriteRecord(system, "b.xml", RecordKind::SystemLog, {"", "first", "t1"}).ok());
    ASSERT_TRUE(WriteRecord(system, "a.xml", RecordKind::SystemLog, {"", "second", "t2"}).ok());
    // Copied in by hand with a newer time: not looked at while the last named one is there.
    const std::string byHand = install.Write("data/gLogs/PortCOM1/SYS/c.xml",
                                             "<Msg><Dest></Dest><LogTime>t3</LogTime><MsgTxt>by "
                                             "hand</MsgTxt></Msg>");
    const timespec later[2] = {{time(nullptr) + 60, 0}, {time(nullptr) + 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, byHand.c_str(), later, 0), 0);

    Result<StatusReport> report = ReadStatusReport(install.path(), today);
    ASSERT_TRUE(report.ok()) << report.error();
    ASSERT_TRUE(report->ports.at(0).lastError);
    EXPECT_EQ(report->ports.at(0).lastError->text, "second");

    ASSERT_EQ(unlink((system + "/a.xml").c_str()), 0);
    report = ReadStatusReport(install.path(), today);
    ASSERT_TRUE(report.ok()) << report.error();
    ASSERT_TRUE(report->ports.at(0).lastError);
    EXPECT_EQ(report->ports.at(0).lastError->text, "by hand");
}

// The text says what the lock says, and what a gone engine left behind only beside it.
TEST(EngineStatus, SaysWhetherEachEngineRunsByItsLock) {
    const EngineLiveness running{Liveness::Running, {4242, "2026-12-13 09:05:03"}, {}};
    const EngineLiveness notRunning{};
    // Set member by member: an -O3 build takes the empty process of a braced list for unset.
    EngineLiveness unknown;
    unknown.state = Liveness::Unknown;
    unknown.error = "cannot open x: Permission denied";
    EngineLiveness runningWithoutPid;
    runningWithoutPid.state = Liveness::Running;
    const struct {
        std::string status;
        bool startFlag;
        EngineLiveness engine;
        std::string line;  // the start of the port's line
    } cases[] = {
        {"Checking messages to send...", true, running,
         "COM3: Checking messages to send... | engine pid 4242, started 2026-12-13 09:05:03 | "
         "signal"},
        {"Started", false, running,
         "COM3: Started (start flag deleted) | engine pid 4242, started 2026-12-13 09:05:03 |"},
        {"Started", true, runningWithoutPid, "COM3: Started | engine pid unknown |"},
        {"Checking messages to send...", true, notRunning,
         "COM3: not running (last status \"Checking messages to send...\", start flag left) |"},
        {"Not Started", true, notRunning, "COM3: not running (start flag left) | signal"},
        {"Not Started", false, notRunning, "COM3: not running | signal"},
        {"", false, notRunning, "COM3: not running | signal"},
        {"Started", true, unknown,
         "COM3: Started (cannot tell whether its engine runs: cannot open x: Permission "
         "denied) | signal"},
    };
    for (const auto& c : cases) {
        StatusReport report;
        PortReport port;
        port.port = 3;
        port.key = "COM3";
        port.status = c.status;
        port.startFlag = c.startFlag;
        port.engine = c.engine;
        report.ports.push_back(port);
        const std::string text = FormatStatusText(report);
        EXPECT_TRUE(text.starts_with(c.line)) << text;
    }
    StatusReport routing;
    routing.routing.engine = running;
    routing.routing.startFlag = true;
    EXPECT_EQ(LineOf(FormatStatusText(routing), "COM0"),
              "COM0 (routing): running | engine pid 4242, started 2026-12-13 09:05:03 | queued 0");
    EXPECT_NE(
        FormatStatusJson(routing).find("\"routing\":{\"running\":true,\"pid\":4242,"
                                       "\"started\":\"2026-12-13 09:05:03\",\"startFlag\":true"),
        std::string::npos)
        << FormatStatusJson(routing);
    routing.routing.engine = unknown;
    EXPECT_NE(FormatStatusJson(routing).find("\"running\":null,\"engineError\":\"cannot open x: "
                                             "Permission denied\",\"pid\":null,\"started\":null"),
              std::string::npos)
        << FormatStatusJson(routing);
}

TEST(EngineStatus, WithoutADataFolderSaysSoAndFails) {
    GatewayFixture gateway;
    std::filesystem::remove(gateway.Install("SetPath.xml"));
    const ProgramRun run = RunEngine(gateway.install(), {"--status"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("SetPath.xml"), std::string::npos) << run.err;
}

TEST(EngineOptions, HelpVersionAndStatusComeBeforeThePortArgument) {
    GatewayFixture gateway;
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string outStart;  // of standard output
        std::string err;       // part of standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: tolvoGSM portCOM<n>", ""},
        {{"-h"}, 0, "usage: tolvoGSM portCOM<n>", ""},
        {{"--version"}, 0, "tolvoGSM (tolvoSMS) ", ""},
        {{"-V"}, 0, "tolvoGSM (tolvoSMS) ", ""},
        {{"--help", "portCOM1"}, 0, "usage: tolvoGSM portCOM<n>", ""},
        // No port name: an option no engine has, or nothing at all, is a usage error.
        {{"--verison"}, 2, "", "tolvoGSM: unknown option \"--verison\"\nusage: tolvoGSM"},
        {{"--status=json"}, 2, "", "unknown option \"--status=json\""},
        {{"  -x", "portCOM1"}, 2, "", "unknown option \"-x\""},
        {{"--json"}, 2, "", "unknown option \"--json\""},
        {{}, 2, "", "tolvoGSM: no port argument\nusage: tolvoGSM"},
        {{"", " "}, 2, "", "tolvoGSM: no port argument\nusage: tolvoGSM"},
        {{"--status", "--xml"}, 2, "", "--status takes only --json"},
        {{"--status", "--json", "--json"}, 2, "", "--status takes only --json"},
        {{"--json", "--status"}, 0, "{\"dataFolder\":", ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunEngine(gateway.install(), c.arguments);
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(run.status, c.status) << shown << run.err;
        if (c.status == 2) {
            EXPECT_EQ(run.out, "") << shown;
        }
        EXPECT_TRUE(run.out.starts_with(c.outStart)) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // The help names the environment and every exit status.
    const std::string help = RunEngine(gateway.install(), {"--help"}).out;
    for (const char* part : {"TOLVOSMS_HOME", "TOLVOSMS_ALERTS", "Exit status:", "SetPath.xml"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    // Nothing of the installation was touched: no start flag for "--help" or "--verison".
    for (const auto& entry : std::filesystem::directory_iterator(gateway.install())) {
        EXPECT_FALSE(entry.path().extension() == ".sch") << entry.path();
    }
    EXPECT_TRUE(std::filesystem::is_empty(gateway.Install("ModemInfo")));
}

}  // namespace
}  // namespace tolvo::engine
