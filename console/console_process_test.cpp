// The console with real engines: a port added on a simulated modem, run, watched, used for a
// test message, and shut down.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "common/paths.h"
#include "common/process.h"
#include "console/console_fixture.h"
#include "console/main_window.h"
#include "engine/gateway_fixture.h"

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
    ASSERT_TRUE(RunUntil([&] { return StatusOf(main, "COM1") == "Started"; }, seconds(60)))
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

}  // namespace
}  // namespace tolvo::console
