// The console with real engines: a port added on a simulated modem, run, watched, used for a
// test message, and shut down.
#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <set>

#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/process.h"
#include "console/console_app.h"
#include "console/main_window.h"
#include "console/rules/keyword_rules_page.h"
#include "console/testing/console_fixture.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::console {
namespace {

using engine::GatewayFixture;
using std::chrono::seconds;

// Runs the console's event loop (its timers included) until `condition` holds.
bool RunUntil(const std::function<bool()>& condition, seconds limit) {
    return GatewayFixture::WaitFor(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            return condition();
        },
        limit);
}

// Engines this test process started that have not ended (zombies have ended).
int LiveEngineChildren() {
    int live = 0;
    for (const RunningProgram& program : ListRunningPrograms("tolvoGSM")) {
        std::ifstream stat("/proc/" + std::to_string(program.pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent == getpid() && state != 'Z') ++live;
    }
    return live;
}

QString StatusOf(QWidget& window, const QString& port) {
    auto* list = window.findChild<QTreeWidget*>("ListView2");
    for (int row = 0; list != nullptr && row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0) == port) return list->topLevelItem(row)->text(1);
    }
    return {};
}

TEST(ConsoleWithEngines, AddsRunsWatchesSendsAndShutsDownAPortOnASimulatedModem) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    std::filesystem::create_symlink(TOLVO_GSM_PATH, gateway.Install("tolvoGSM"));
    // With a rule the routing engine runs, and ends once no port runs.
    std::ofstream(gateway.Install("RoutingRules.xml"))
        << "<RoutingRules><NR1>+49</NR1><PR1>COM1</PR1><DCOM>COM1</DCOM></RoutingRules>";
    // The engines the console starts inherit the installation folder, as under a desktop.
    setenv("TOLVOSMS_HOME", gateway.install().c_str(), 1);
    setenv("TOLVOSMS_ALERTS", "stderr", 1);

    RecordedMessageBoxes boxes;
    ScriptedDialogs dialogs;
    ConsoleEnvironment environment;
    environment.installFolder = gateway.install();
    environment.boxes = &boxes;
    environment.dialogs = &dialogs;
    environment.hashCost = HashCost::Minimum;
    environment.trayAvailable = false;
    FrmMain main(environment);
    main.Open();

    dialogs.Then([](QDialog& addPort) {
        auto* port = Child<QComboBox>(addPort, "cboComPort");
        port->setCurrentIndex(port->findText("COM1"));
        Child<QLineEdit>(addPort, "txtOwnNum")->setText("+4917000000001");
        Child<QLineEdit>(addPort, "txtSMSC")->setText("+4917000001");
        Child<QCheckBox>(addPort, "chkSend")->setChecked(true);
        Child<QCheckBox>(addPort, "chkMsgs")->setChecked(true);
        Child<QPushButton>(addPort, "cmdOK")->click();
    });
    Child<QPushButton>(main, "cmdAdd")->click();
    ASSERT_TRUE(dialogs.Done());
    ASSERT_TRUE(PathExists(gateway.Install("Settings/PortCOM1.xml")));
    ASSERT_EQ(StatusOf(main, "COM1"), "Not Started");

    auto* services = Child<QTreeWidget>(main, "ListView2");
    services->setCurrentItem(services->topLevelItem(0));
    emit services->itemClicked(services->topLevelItem(0), 0);
    Child<QPushButton>(main, "cmdRun")->click();
    // "Started", or a status of the poll cycles that follow it at once: the operator's
    // "Re&fresh" reads it as often as the test asks, where the timer's refresh may miss it.
    ASSERT_TRUE(RunUntil(
        [&] {
            Child<QPushButton>(main, "cmdRefresh")->click();
            const QString status = StatusOf(main, "COM1");
            return status == "Started" || status.startsWith("Checking ") ||
                   status == "No incoming messages...";
        },
        seconds(60)))
        << StatusOf(main, "COM1").toStdString();
    EXPECT_TRUE(StartFlagExists(gateway.install(), "PORTCOM0"));  // and routing runs

    Child<QLineEdit>(main, "txtDest")->setText("+4915112345");
    Child<QPlainTextEdit>(main, "txtMsg")->setPlainText("Test <&> from the console");
    boxes.Clear();
    Child<QPushButton>(main, "cmdSend")->click();
    EXPECT_EQ(boxes.LastText(), "Message sent!");
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& line : gateway.SentLog())
                if (engine::JsonField(line, "text") == "Test <&> from the console") return true;
            return false;
        },
        seconds(60)))
        << gateway.EngineOutput();

    main.Shutdown();  // "Shutdown tolvoSMS?" answered Yes; no password is set
    EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM1"));
    // The routing engine looks for running ports 10 s after its start, then every 200 ms.
    ASSERT_TRUE(RunUntil([] { return LiveEngineChildren() == 0; }, seconds(60)));
    EXPECT_FALSE(StartFlagExists(gateway.install(), "PORTCOM0"));
    EXPECT_EQ(gateway.Status(1), "Not Started");
    ReapEndedChildren();
    unsetenv("TOLVOSMS_HOME");
}

ConsoleEnvironment EnvironmentFor(const GatewayFixture& gateway, MessageBoxes& boxes,
                                  DialogRunner& dialogs) {
    ConsoleEnvironment environment;
    environment.installFolder = gateway.install();
    environment.boxes = &boxes;
    environment.dialogs = &dialogs;
    environment.hashCost = HashCost::Minimum;
    environment.trayAvailable = false;
    return environment;
}

void Choose(QWidget& window, const char* list, const QString& entry) {
    auto* box = Child<QComboBox>(window, list);
    const int index = box->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The rule and the reply are made in the console only; the engine started afterwards runs
// the one and sends the other.
TEST(ConsoleWithEngines, AnEngineStartedAfterASaveRunsTheNewRuleAndSendsTheNewReply) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "1"}});
    for (const char* folder : {"InRules", "IKeySettings"})
        std::filesystem::create_directories(gateway.Install(folder));
    const std::string out = gateway.Data("rule-calls");
    std::filesystem::create_directories(out);
    const std::string program = gateway.Install("record-args");
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << out
               << "/$$.tmp && mv " << out << "/$$.tmp " << out << "/$$.args\n";
    }
    chmod(program.c_str(), 0755);

    RecordedMessageBoxes boxes;
    ScriptedDialogs dialogs;
    FrmMain main(EnvironmentFor(gateway, boxes, dialogs));
    main.Load();
    Choose(main, "cboKey", "<new>");
    FrmAddKey* addKey = main.KeywordRules().AddKeyDialog();
    ASSERT_NE(addKey, nullptr);
    for (const QChar c : QString("hello")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Child<QLineEdit>(*addKey, "txtKey"), &press);
    }
    Child<QPushButton>(*addKey, "cmdAdd")->click();
    Choose(main, "cboFType", "Exe");
    Child<QLineEdit>(main, "txtExePath")->setText(QString::fromStdString(program));
    Child<QPushButton>(main, "cmdInRules")->click();
    ASSERT_TRUE(boxes.LastText().startsWith("Keyword settings saved!"));
    Child<QCheckBox>(main, "chkSR")->setChecked(true);
    Child<QLineEdit>(main, "txtIText")->setText("Unknown <word> & co");
    Child<QPushButton>(main, "cmdIKey")->click();
    ASSERT_EQ(boxes.Shown().size(), 1u) << boxes.LastText().toStdString();

    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(40)));
    gateway.Inject(1, "+4915123", "Hello world");
    gateway.Inject(1, "+4915124", "what now");
    const auto calls = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (entry.path().extension() == ".args") found.insert(FileText(entry.path().string()));
        }
        return found;
    };
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return !calls().empty(); }, seconds(60)))
        << gateway.EngineOutput();
    EXPECT_EQ(calls(), std::set<std::string>{"COM1\n+4915123\nHELLO\nWORLD\n"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            for (const std::string& line : gateway.SentLog())
                if (engine::JsonField(line, "text") == "Unknown <word> & co") return true;
            return false;
        },
        seconds(60)))
        << gateway.EngineOutput();
    EXPECT_EQ(engine::JsonField(gateway.SentLog().back(), "to"), "+4915124");
}

// Engines that a service manager runs outlive an operator who opens the console and stops at
// its password; the flag an engine that is gone left behind is cleared. An engine killed later
// shows as not running in the list and is run again without the restart question.
TEST(ConsoleWithEngines, TheConsolesStartLeavesRunningEnginesAndAKilledOneIsRunAgain) {
    GatewayFixture gateway;
    gateway.StartSimulator({1, 2});
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "1"}});
    gateway.AddPort(2, {{"Func", "3"}, {"Log", "1"}});
    gateway.AddPort(3);
    std::filesystem::create_symlink(TOLVO_GSM_PATH, gateway.Install("tolvoGSM"));
    setenv("TOLVOSMS_HOME", gateway.install().c_str(), 1);
    setenv("TOLVOSMS_ALERTS", "stderr", 1);
    const pid_t com1 = gateway.StartEngine({"portCOM1"});
    const pid_t com2 = gateway.StartEngine({"portCOM2"});
    for (const int port : {1, 2}) {
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] {
                return PathExists(
                    gateway.Install("ModemInfo/MCOM" + std::to_string(port) + ".xml"));
            },
            seconds(40)))
            << gateway.EngineOutput();
    }
    std::ofstream(gateway.Install("StartportCOM3.sch"));  // COM3's engine is long gone

    RecordedMessageBoxes boxes;
    ScriptedDialogs dialogs;
    dialogs.Then([](QDialog& login) { login.reject(); });  // the operator stops at the password
    bool ended = false;
    {
        StartUp startUp(EnvironmentFor(gateway, boxes, dialogs));
        startUp.SetSplashInterval(1);
        QObject::connect(&startUp, &StartUp::Ended, [&] { ended = true; });
        startUp.Begin();
        ASSERT_TRUE(RunUntil([&] { return ended; }, seconds(30)));
    }
    EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM3"));
    for (const auto& [argument, pid] : {std::pair{"portCOM1", com1}, std::pair{"portCOM2", com2}}) {
        EXPECT_TRUE(StartFlagExists(gateway.install(), argument)) << argument;
        EXPECT_EQ(ProbeEngine(gateway.install(), argument).process.pid, pid) << argument;
    }
    // COM1's engine works on: what is queued is sent.
    ASSERT_TRUE(gateway.QueueRecord(1, "1.xml", "+4915100", "after the console's start"));
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& line : gateway.SentLog())
                if (engine::JsonField(line, "text") == "after the console's start") return true;
            return false;
        },
        seconds(60)))
        << gateway.EngineOutput();

    FrmMain main(EnvironmentFor(gateway, boxes, dialogs));
    main.Open();
    EXPECT_NE(StatusOf(main, "COM1"), "Not Started");  // the first load left running ports alone
    EXPECT_NE(StatusOf(main, "COM2"), "Not Started");
    EXPECT_EQ(StatusOf(main, "COM3"), "Not Started");

    gateway.Kill(com2, SIGKILL);
    ASSERT_EQ(gateway.WaitForExit(com2, seconds(10)), 128 + SIGKILL);
    ASSERT_TRUE(
        RunUntil([&] { return StatusOf(main, "COM2").startsWith("Not running (last status: "); },
                 seconds(30)))
        << StatusOf(main, "COM2").toStdString();
    EXPECT_NE(gateway.Status(2), "Not Started");  // the file keeps the engine's last word

    auto* services = Child<QTreeWidget>(main, "ListView2");
    QTreeWidgetItem* row = services->findItems("COM2", Qt::MatchExactly, 0).value(0);
    ASSERT_NE(row, nullptr);
    services->setCurrentItem(row);
    std::filesystem::remove(gateway.Install("ModemInfo/MCOM2.xml"));  // the new engine writes it
    boxes.Clear();
    Child<QPushButton>(main, "cmdRun")->click();
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.LastText().toStdString();  // no restart question
    ASSERT_TRUE(RunUntil(
        [&] {
            const EngineLiveness engine = ProbeEngine(gateway.install(), "portCOM2");
            return engine.state == Liveness::Running && engine.process.pid != com2 &&
                   PathExists(gateway.Install("ModemInfo/MCOM2.xml"));
        },
        seconds(60)))
        << gateway.EngineOutput();

    main.Shutdown();
    ASSERT_TRUE(RunUntil([] { return LiveEngineChildren() == 0; }, seconds(60)));
    EXPECT_EQ(gateway.WaitForExit(com1, seconds(30)), 0);
    ReapEndedChildren();
    unsetenv("TOLVOSMS_HOME");
}

// Rules saved in the dialog route the records of COM0 once the routing engine starts.
TEST(ConsoleWithEngines, ARoutingEngineStartedAfterASaveRoutesByTheNewRules) {
    GatewayFixture gateway;
    gateway.AddPort(1);
    gateway.AddPort(2);
    std::string rules = "<RoutingRules>";
    for (int n = 1; n <= 10; ++n) {
        const std::string k = std::to_string(n);
        rules += "<NR" + k + "></NR" + k + "><PR" + k + "></PR" + k + ">";
    }
    std::ofstream(gateway.Install("RoutingRules.xml")) << rules << "<DCOM></DCOM></RoutingRules>";

    RecordedMessageBoxes boxes;
    ScriptedDialogs dialogs;
    FrmMain main(EnvironmentFor(gateway, boxes, dialogs));
    main.Load();
    dialogs.Then([](QDialog& dialog) {
        Child<QLineEdit>(dialog, "txtNo2")->setText("+49");
        auto* port = Child<QComboBox>(dialog, "cboCom2");
        port->setCurrentIndex(port->findText("COM2"));
        auto* fallback = Child<QComboBox>(dialog, "cboDCom");
        fallback->setCurrentIndex(fallback->findText("COM1"));
        Child<QPushButton>(dialog, "cmdSave")->click();
    });
    Child<QPushButton>(main, "cmdRoutingRules")->click();
    ASSERT_TRUE(dialogs.Done());
    ASSERT_TRUE(boxes.Shown().empty()) << boxes.LastText().toStdString();

    const std::string queue = gateway.Data("Msgs/PortCOM0/OUT");
    ASSERT_TRUE(IsDirectory(queue));  // made by the dialog's save
    for (const auto& [name, dest] :
         {std::pair{"a.xml", "+4915112345"}, std::pair{"b.xml", "+3312"}})
        std::ofstream(queue + "/" + name)
            << "<Msg><Dest>" << dest << "</Dest><MsgTxt>x</MsgTxt><MsgTime>t</MsgTime></Msg>";
    std::ofstream(gateway.Install("StartportCOM1.sch"));
    const pid_t engine = gateway.StartEngine({"PORTCOM0"});
    // The routing engine waits 10 s before its first tick.
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return PathExists(gateway.Data("Msgs/PortCOM2/OUT/a.xml")) &&
                   PathExists(gateway.Data("Msgs/PortCOM1/OUT/b.xml"));
        },
        seconds(60)))
        << gateway.EngineOutput();
    ASSERT_TRUE(DeleteStartFlag(gateway.install(), "PORTCOM0"));
    EXPECT_EQ(gateway.WaitForExit(engine, std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace tolvo::console
