#include "console/ports/port_pages.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "console/testing/console_test_support.h"

namespace tolvo::console {
namespace {

namespace fs = std::filesystem;

class PortPagesTest : public testing::Test {
  protected:
    PortPagesTest() {
        pages_.SetEngineStarter([this](const std::string& argument) {
            started_.push_back(argument);
            return Ok();
        });
        pages_.SetRestartWait(std::chrono::milliseconds(0));
        pages_.SetEngineCheck([this] { return engineRunning_; });
        pages_.SetDialogRunner([](QDialog&) { return 0; });
    }

    template <typename T>
    T* Find(const char* name) {
        for (QWidget* root :
             {pages_.ServicesTab(), pages_.PortsFrame(), pages_.MessageFolderFrame(),
              pages_.DiagnosticsFrame(), pages_.TestMessageFrame()}) {
            if (T* widget = root->findChild<T*>(name)) return widget;
        }
        ADD_FAILURE() << "no " << name;
        return nullptr;
    }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    std::string Install(std::string_view relative) const { return host_.Install(relative); }
    void Write(std::string_view relative, std::string_view text) {
        host_.folder().Write(relative, text);
    }
    void AddPort(const std::string& port, const std::string& status = "Not Started") {
        Write("Settings/Port" + port + ".xml", PortSettingsXml(port, status));
    }
    void InstallEngine() { Write("tolvoGSM", "#!/bin/sh\n"); }
    void Flag(const std::string& argument) { Write("Start" + argument + ".sch", ""); }
    // A running engine: its flag, and its lock held by this process until the test ends.
    void Engine(const std::string& argument) {
        Flag(argument);
        engines_.push_back(EngineLock::Take(host_.InstallFolder(), argument));
        ASSERT_EQ(engines_.back().outcome(), EngineLock::Outcome::Taken) << argument;
    }
    bool HasFlag(const std::string& argument) {
        return StartFlagExists(host_.InstallFolder(), argument);
    }
    std::string StatusOf(const std::string& port) {
        const std::string text = FileText(Install("Settings/Port" + port + ".xml"));
        const size_t from = text.find("<Status>") + 8;
        return text.substr(from, text.find("</Status>") - from);
    }
    // Loads the lists and chooses `port` in the status list.
    void Select(const char* port) {
        pages_.LoadConfigComPort();
        auto* list = Find<QTreeWidget>("ListView2");
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            if (list->topLevelItem(row)->text(0) == port)
                list->setCurrentItem(list->topLevelItem(row));
        }
        ASSERT_EQ(pages_.SelectedPort(), port);
    }
    std::vector<QString> Texts() {
        std::vector<QString> texts;
        for (const BoxRequest& box : host_.boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }

    RecordingHost host_;
    PortPages pages_{host_};
    std::vector<std::string> started_;
    bool engineRunning_ = false;
    std::vector<EngineLock> engines_;
};

// ---- Port lists --------------------------------------------------------------------------

TEST_F(PortPagesTest, LoadConfigComPortFillsTheThreeListsAndShowsTheFirstPort) {
    Write("Settings/PortCOM2.xml",
          "<Settings><ComPort> COM2 </ComPort><Status>Started</Status><OwnNo>+1</OwnNo><SMSC>+2"
          "</SMSC><Func>2</Func></Settings>");
    Write("Settings/PortCOM1.xml", "<Settings><ComPort>COM1</ComPort><Func>7</Func></Settings>");
    Engine("portCOM2");  // which wrote "Started"
    pages_.LoadConfigComPort();
    auto* ports = Find<QTreeWidget>("ListView1");
    ASSERT_EQ(ports->topLevelItemCount(), 2);
    EXPECT_EQ(ports->topLevelItem(0)->text(3), "7");
    const QTreeWidgetItem* second = ports->topLevelItem(1);
    EXPECT_EQ(second->text(0), "COM2");
    EXPECT_EQ(second->text(1), "+1");
    EXPECT_EQ(second->text(2), "+2");
    EXPECT_EQ(second->text(3), "Recv");
    auto* status = Find<QTreeWidget>("ListView2");
    ASSERT_EQ(status->topLevelItemCount(), 2);
    EXPECT_EQ(status->topLevelItem(1)->text(1), "Started");
    EXPECT_EQ(Find<QComboBox>("cboPort")->currentText(), "COM1");
    EXPECT_EQ(Find<QLabel>("txtModemInfo")->text(), "Modem is not started on COM1");
    EXPECT_EQ(pages_.SelectedPort(), "");
}

TEST_F(PortPagesTest, RemoveDeletesOnlyTheSettingsFile) {
    AddPort("COM3");
    Write("SettingsFS/FSPortCOM3.xml", "<FieldStr><FS>40</FS></FieldStr>");
    pages_.LoadConfigComPort();
    Find<QTreeWidget>("ListView1")->setCurrentItem(Find<QTreeWidget>("ListView1")->topLevelItem(0));
    Click("cmdRemove");
    EXPECT_EQ(Texts(),
              (std::vector<QString>{"Delete selected Port settings ?", "Settings deleted!"}));
    EXPECT_FALSE(fs::exists(Install("Settings/PortCOM3.xml")));
    EXPECT_EQ(FileText(Install("SettingsFS/FSPortCOM3.xml")), "<FieldStr><FS>40</FS></FieldStr>");
    EXPECT_EQ(Find<QTreeWidget>("ListView1")->topLevelItemCount(), 0);
}

TEST_F(PortPagesTest, ButtonsWithoutASelectedPortSaySo) {
    const struct {
        const char* button;
        const char* text;
    } cases[] = {{"cmdRun", "Select Port from list!"},
                 {"cmdStop", "Select Port from list !"},
                 {"cmdRemove", "Select Port from list!"},
                 {"cmdEdit", "Select Port from list!"}};
    pages_.LoadPathConn();
    for (const auto& c : cases) {
        Click(c.button);
        EXPECT_EQ(host_.boxes.LastText(), c.text) << c.button;
    }
    EXPECT_TRUE(started_.empty());
}

TEST_F(PortPagesTest, AddGivesTheDialogTheShownFolderAndTheConfiguredPorts) {
    AddPort("COM12");
    pages_.LoadPathConn();
    pages_.LoadConfigComPort();
    Find<QLineEdit>("txtInbox")->setText("/elsewhere/");
    QStringList offered;
    pages_.SetDialogRunner([&](QDialog& dialog) {
        auto* list = dialog.findChild<QComboBox*>("cboComPort");
        for (int i = 0; i < list->count(); ++i)
            offered << list->itemText(i);
        return 0;
    });
    Click("cmdAdd");
    EXPECT_EQ(offered.size(), 23);
    EXPECT_FALSE(offered.contains("COM12"));
    EXPECT_EQ(pages_.WorkingDataFolder(), "/elsewhere/");
    EXPECT_EQ(pages_.SavedDataFolder(), host_.InstallFolder() + "/");
}

// ---- Run control -------------------------------------------------------------------------

TEST_F(PortPagesTest, RunStartsThePortAndTheRoutingEngineOnlyWhenItDoesNotRun) {
    InstallEngine();
    AddPort("COM3");
    Select("COM3");
    Click("cmdRun");
    EXPECT_EQ(started_, (std::vector<std::string>{"portCOM3", "PORTCOM0"}));
    EXPECT_EQ(StatusOf("COM3"), "Initiliazing... Please wait");
    EXPECT_TRUE(host_.boxes.Shown().empty());
    EXPECT_EQ(pages_.SelectedPort(), "");

    started_.clear();
    Engine("PORTCOM0");
    AddPort("COM3");  // "Not Started" again, so that "&Run" is enabled
    Select("COM3");
    Click("cmdRun");
    EXPECT_EQ(started_, (std::vector<std::string>{"portCOM3"}));
}

// A flag that a killed engine left behind says nothing: no restart question, no 15 s wait,
// and the routing engine whose flag is as stale is started again too.
TEST_F(PortPagesTest, RunOnAPortWhoseEngineIsGoneStartsItWithoutAsking) {
    InstallEngine();
    AddPort("COM3", "Checking messages to send...");
    Flag("portCOM3");
    Flag("PORTCOM0");
    pages_.SetRestartWait(std::chrono::hours(1));  // a wait would end the test by its timeout
    Select("COM3");
    Click("cmdRun");
    EXPECT_TRUE(host_.boxes.Shown().empty()) << host_.boxes.LastText().toStdString();
    EXPECT_EQ(started_, (std::vector<std::string>{"portCOM3", "PORTCOM0"}));
    EXPECT_EQ(StatusOf("COM3"), "Initiliazing... Please wait");
}

TEST_F(PortPagesTest, RunWithoutTheEngineStartsNothingAndSaysNothing) {
    AddPort("COM3");
    Select("COM3");
    Click("cmdRun");
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(host_.boxes.Shown().empty());
    EXPECT_EQ(StatusOf("COM3"), "Not Started");
}

TEST_F(PortPagesTest, RunOnARunningPortAsksBeforeRestartingIt) {
    InstallEngine();
    AddPort("COM3");
    Engine("portCOM3");
    Engine("PORTCOM0");
    host_.boxes.QueueAnswer(BoxAnswer::No);
    Select("COM3");
    Click("cmdRun");
    EXPECT_EQ(host_.boxes.LastText(),
              "GSM connection on port COM3 is already running. \r\nDo you want to Stop and "
              "Restart the connection?");
    EXPECT_EQ(host_.boxes.Shown().back().buttons, BoxButtons::YesNo);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(HasFlag("portCOM3"));

    host_.boxes.QueueAnswer(BoxAnswer::Yes);
    Select("COM3");
    Click("cmdRun");
    EXPECT_FALSE(HasFlag("portCOM3"));
    EXPECT_EQ(started_, (std::vector<std::string>{"portCOM3"}));
}

TEST_F(PortPagesTest, TheRestartWaitKeepsTheWindowAnswering) {
    InstallEngine();
    AddPort("COM3");
    Engine("portCOM3");
    Select("COM3");
    pages_.SetRestartWait(std::chrono::milliseconds(300));
    bool ranDuringWait = false;
    QTimer::singleShot(50, [&] { ranDuringWait = started_.empty(); });
    Click("cmdRun");
    EXPECT_TRUE(ranDuringWait);
    EXPECT_EQ(started_.front(), "portCOM3");
}

TEST_F(PortPagesTest, StopOfTheLastPortAlsoEndsRouting) {
    AddPort("COM1", "Started");
    AddPort("COM10", "Started");
    Write("ModemInfo/MCOM1.xml", "<MInfo/>");
    Engine("portCOM1");
    Engine("portCOM10");
    Engine("PORTCOM0");
    Select("COM1");
    Click("cmdStop");
    EXPECT_FALSE(HasFlag("portCOM1"));
    EXPECT_TRUE(HasFlag("portCOM10"));
    EXPECT_TRUE(HasFlag("PORTCOM0"));
    EXPECT_FALSE(fs::exists(Install("ModemInfo/MCOM1.xml")));
    EXPECT_EQ(StatusOf("COM1"), "Communicating with modem... Please wait");
    EXPECT_EQ(StatusOf("COM10"), "Started");
    EXPECT_TRUE(Find<QPushButton>("cmdRun")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("cmdStop")->isEnabled());

    Select("COM10");
    Click("cmdStop");
    EXPECT_FALSE(HasFlag("portCOM10"));
    EXPECT_FALSE(HasFlag("PORTCOM0"));
}

// Nobody would ever write "Not Started" after "Communicating with modem... Please wait" for an
// engine that is gone.
TEST_F(PortPagesTest, StopOfAPortWhoseEngineIsGoneSetsItNotStarted) {
    AddPort("COM2", "Started");
    Flag("portCOM2");  // its engine was killed
    pages_.LoadConfigComPort();
    auto* list = Find<QTreeWidget>("ListView2");
    list->setCurrentItem(list->topLevelItem(0));
    Find<QPushButton>("cmdStop")->setEnabled(true);  // as an earlier click left it
    Click("cmdStop");
    EXPECT_FALSE(HasFlag("portCOM2"));
    EXPECT_EQ(StatusOf("COM2"), "Not Started");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Not Started");
}

TEST_F(PortPagesTest, APortKeyThatNamesAnotherPathIsRefused) {
    // "ModemInfo/M" + key + ".xml" would be install/victim.xml.
    Write("Settings/PortCOM1.xml", PortSettingsXml("COM1/../../victim", "Started"));
    host_.folder().MakeFolder("ModemInfo/MCOM1");
    Write("victim.xml", "<Keep/>");
    Select("COM1/../../victim");
    // Its signal and modem files were refused by the port selection already.
    EXPECT_EQ(host_.errors.size(), 2u);
    host_.errors.clear();
    Click("cmdStop");
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first, "[Source: tolvoSMS - frmMain:cmdStop_Click]");
    EXPECT_EQ(host_.errors[0].second, "\"COM1/../../victim\" is no port from COM1 to COM24");
    Click("cmdStopAll");
    EXPECT_EQ(FileText(Install("victim.xml")), "<Keep/>");
}

TEST_F(PortPagesTest, RunAllStartsAtMostEightEnginesAndOneRoutingEngine) {
    InstallEngine();
    for (int port = 1; port <= 10; ++port)
        AddPort("COM" + std::to_string(port));
    pages_.LoadConfigComPort();
    Click("cmdRunAll");
    ASSERT_EQ(started_.size(), 9u);
    EXPECT_EQ(std::count(started_.begin(), started_.end(), "PORTCOM0"), 1);
    EXPECT_EQ(Texts(), (std::vector<QString>{"Can not run more than 8 Modem (Total running 8)"}));
    // Rows in listing order: COM1, COM10, COM2 ... COM7 start; COM8 and COM9 do not.
    EXPECT_EQ(StatusOf("COM10"), "Started");
    EXPECT_EQ(StatusOf("COM7"), "Started");
    EXPECT_EQ(StatusOf("COM8"), "Not Started");
    EXPECT_EQ(StatusOf("COM9"), "Not Started");
}

TEST_F(PortPagesTest, RunAllWithoutTheEngineMarksEveryPortNotStarted) {
    AddPort("COM1", "Checking incoming messages...");
    pages_.LoadConfigComPort();
    Click("cmdRunAll");
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(StatusOf("COM1"), "Not Started");
}

TEST_F(PortPagesTest, StopAllDeletesEveryFlagAndModemFile) {
    AddPort("COM1", "Started");
    AddPort("COM2", "Started");
    for (const char* flag : {"portCOM1", "portCOM2", "portCOM24", "PORTCOM0"})
        Flag(flag);
    Write("ModemInfo/MCOM2.xml", "<MInfo/>");
    pages_.LoadConfigComPort();
    Click("cmdStopAll");
    for (const char* flag : {"portCOM1", "portCOM2", "portCOM24", "PORTCOM0"}) {
        EXPECT_FALSE(HasFlag(flag)) << flag;
    }
    EXPECT_FALSE(fs::exists(Install("ModemInfo/MCOM2.xml")));
    EXPECT_EQ(StatusOf("COM1"), "Not Started");
    EXPECT_EQ(StatusOf("COM2"), "Not Started");
}

TEST_F(PortPagesTest, StartStopPortGuardsTheFourRunButtons) {
    InstallEngine();
    AddPort("COM1");
    Flag("portCOM1");
    host_.passwordGiven = false;
    for (const char* button : {"cmdRun", "cmdStop", "cmdRunAll", "cmdStopAll"}) {
        Select("COM1");
        host_.asked.clear();
        Find<QPushButton>(button)->setEnabled(true);
        Click(button);
        EXPECT_EQ(host_.asked, (std::vector<GuardFlag>{GuardFlag::StartStopPort})) << button;
    }
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(HasFlag("portCOM1"));
    EXPECT_TRUE(host_.boxes.Shown().empty());
}

TEST_F(PortPagesTest, TheClickedStatusDecidesRunAndStop) {
    AddPort("COM1", "Started");
    AddPort("COM2", "Checking messages to send...");
    AddPort("COM3", "Not Started");
    Engine("portCOM1");
    Engine("portCOM2");
    pages_.LoadConfigComPort();
    pages_.DisableRunStop();
    auto* list = Find<QTreeWidget>("ListView2");
    auto* run = Find<QPushButton>("cmdRun");
    auto* stop = Find<QPushButton>("cmdStop");
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(pages_.SelectedPort(), "COM2");
    list->setCurrentItem(list->topLevelItem(2));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
}

// ---- Status monitor ----------------------------------------------------------------------

TEST_F(PortPagesTest, TheRefreshShowsWhatTheEngineWrote) {
    pages_.RefreshTick();  // no port: nothing to do, nothing to say
    EXPECT_TRUE(host_.errors.empty());
    AddPort("COM1");
    Select("COM1");
    Engine("portCOM1");
    Write("Settings/PortCOM1.xml", PortSettingsXml("COM1", "Checking incoming messages..."));
    Write("SettingsFS/FSPortCOM1.xml", "<FieldStr><FS>67</FS></FieldStr>");
    Write("ModemInfo/MCOM1.xml",
          "<MInfo><MName>SIM</MName><Model>M</Model><Rev>1</Rev><IMEI>35</IMEI><Net>Net1</Net>"
          "</MInfo>");
    pages_.RefreshTick();
    auto* list = Find<QTreeWidget>("ListView2");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Checking incoming messages...");
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    pages_.RefreshSignal();
    EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), 67);
    EXPECT_NE(Find<QProgressBar>("ProgressBar1")->styleSheet().indexOf("rgb(0, 204, 0)"), -1);
    EXPECT_EQ(Find<QLabel>("txtModemInfo")->text(),
              "Manufactuer : SIM\r\nModel : M\r\nFirmware Rev : 1\r\nIMEI : 35\r\nNetwork : "
              "Net1\r\n");
    EXPECT_TRUE(host_.errors.empty());
}

// The database bridge's line appears below the ports only where this machine has a bridge, and
// says "not running" when no bridge holds its lock, whatever its last status file said.
TEST_F(PortPagesTest, TheBridgeLineShowsWhereThereIsABridge) {
    AddPort("COM1");
    Select("COM1");
    pages_.RefreshTick();
    auto* line = Find<QLabel>("lblBridge");
    EXPECT_TRUE(line->isHidden());
    Write("PGBridgeStatus.xml",
          "<PGBridge><Machine>gw1</Machine><Connected>1</Connected><Claimed>12</Claimed>"
          "<ResultsPending>3</ResultsPending></PGBridge>");
    pages_.RefreshTick();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), "Bridge gw1: not running, 12 rows claimed, 3 results pending");
    EXPECT_TRUE(host_.errors.empty());
}

// A status that says the port works, while no engine holds the port's lock, is the last word
// of an engine that is gone: the row says so, and "&Run" is enabled for it.
TEST_F(PortPagesTest, TheListShowsAPortWhoseEngineIsGoneAsNotRunning) {
    AddPort("COM1", "Checking messages to send...");  // its engine was killed
    AddPort("COM2", "Checking incoming messages...");
    Engine("portCOM2");
    AddPort("COM3", "Not Started [Invalid PIN]");  // ended and said so itself
    AddPort("COM4", "Started");                    // killed right after its start
    Flag("portCOM4");
    const auto rows = [&] {
        std::vector<std::string> texts;
        auto* list = Find<QTreeWidget>("ListView2");
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            texts.push_back(list->topLevelItem(row)->text(1).toStdString());
        return texts;
    };
    const std::vector<std::string> expected{
        "Not running (last status: Checking messages to send...)", "Checking incoming messages...",
        "Not Started [Invalid PIN]", "Not running (last status: Started)"};
    pages_.LoadConfigComPort();
    EXPECT_EQ(rows(), expected);
    pages_.RefreshTick();
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(StatusOf("COM1"), "Checking messages to send...");  // the file keeps the last word

    auto* list = Find<QTreeWidget>("ListView2");
    auto* run = Find<QPushButton>("cmdRun");
    auto* stop = Find<QPushButton>("cmdStop");
    pages_.DisableRunStop();
    list->setCurrentItem(list->topLevelItem(3));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    pages_.DisableRunStop();
    list->setCurrentItem(list->topLevelItem(1));  // a running engine's own status
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
}

// The console's own start of an engine is no engine that is gone, while the engine takes its
// lock.
TEST_F(PortPagesTest, APortJustRunIsNotShownAsGoneBeforeItsEngineLocks) {
    InstallEngine();
    AddPort("COM3");
    Select("COM3");
    Click("cmdRun");
    ASSERT_EQ(started_.front(), "portCOM3");
    pages_.RefreshTick();
    EXPECT_EQ(Find<QTreeWidget>("ListView2")->topLevelItem(0)->text(1),
              "Initiliazing... Please wait");
}

TEST_F(PortPagesTest, SignalValuesTheBarCannotShowAreSaidInWords) {
    AddPort("COM1");
    const struct {
        const char* fs;
        const char* format;
    } cases[] = {{"327", "unknown"}, {"-3", "no signal"}, {"50", "%p%"}};
    for (const auto& c : cases) {
        Write("SettingsFS/FSPortCOM1.xml",
              std::string("<FieldStr><FS>") + c.fs + "</FS></FieldStr>");
        pages_.LoadConfigComPort();
        EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->format(), c.format) << c.fs;
    }
    EXPECT_TRUE(host_.errors.empty());
}

TEST_F(PortPagesTest, ASignalFileThatIsNoNumberIsReportedAndTheRefreshGoesOn) {
    AddPort("COM1");
    Write("SettingsFS/FSPortCOM1.xml", "<FieldStr><FS>x</FS></FieldStr>");
    pages_.LoadConfigComPort();
    pages_.RefreshSignal();
    pages_.RefreshSignal();
    ASSERT_EQ(host_.errors.size(), 2u);
    EXPECT_EQ(host_.errors[0].first, "[Source: tolvoSMS - frmMain:cboPort_Click]");
    EXPECT_EQ(host_.errors[1].first, "[Source: tolvoSMS - frmMain:LoadFieldStrength]");
    EXPECT_EQ(Find<QLabel>("txtModemInfo")->text(), "Modem is not started on COM1");
    // Mended, then broken again: said again.
    Write("SettingsFS/FSPortCOM1.xml", "<FieldStr><FS>40</FS></FieldStr>");
    pages_.RefreshSignal();
    Write("SettingsFS/FSPortCOM1.xml", "<FieldStr><FS>x</FS></FieldStr>");
    pages_.RefreshSignal();
    EXPECT_EQ(host_.errors.size(), 3u);
}

TEST_F(PortPagesTest, TheRefreshSaysABrokenSettingsFileOnce) {
    AddPort("COM1");
    pages_.LoadConfigComPort();
    Write("Settings/PortCOM2.xml", "<Settings><ComPort>COM2");
    pages_.RefreshTick();
    pages_.RefreshTick();
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first, "[Source: tolvoSMS - frmMain:LoadStatus]");
    EXPECT_EQ(Find<QTreeWidget>("ListView2")->topLevelItemCount(), 1);
}

// ---- Test message ------------------------------------------------------------------------

TEST_F(PortPagesTest, TheTestMessageChecksItsFieldsInOrder) {
    const struct {
        bool port;
        const char* dest;
        const char* text;
        const char* box;
    } cases[] = {
        {false, "+49", "hi", "Please Select COM Port!"},
        {true, " ", "hi", "Please Enter destination mobile no"},
        {true, "0049", "hi",
         "Please enter destination mobile no in international format.\r\n(eg. +914402776190)"},
        {true, "+49", "  ", "Please Enter Message"},
    };
    pages_.LoadPathConn();
    for (const auto& c : cases) {
        if (c.port) AddPort("COM1");
        pages_.LoadConfigComPort();
        Find<QLineEdit>("txtDest")->setText(c.dest);
        Find<QPlainTextEdit>("txtMsg")->setPlainText(c.text);
        Click("cmdSend");
        EXPECT_EQ(host_.boxes.LastText(), c.box);
    }
}

TEST_F(PortPagesTest, TheTestMessageGoesOnlyToARunningPort) {
    AddPort("COM3");
    pages_.LoadPathConn();
    pages_.LoadConfigComPort();
    host_.folder().MakeFolder("Msgs/PortCOM3/OUT");
    Find<QLineEdit>("txtDest")->setText(" +4917 ");
    Find<QPlainTextEdit>("txtMsg")->setPlainText(" a<b & c ");
    Click("cmdSend");
    EXPECT_EQ(host_.boxes.LastText(),
              "Modem is not running on COM3\r\n. Start port and  send message.");
    EXPECT_TRUE(fs::is_empty(Install("Msgs/PortCOM3/OUT")));
    Flag("portCOM3");  // left by an engine that is gone
    Click("cmdSend");
    EXPECT_EQ(host_.boxes.LastText(),
              "Modem is not running on COM3\r\n. Start port and  send message.");
    EXPECT_TRUE(fs::is_empty(Install("Msgs/PortCOM3/OUT")));

    Engine("portCOM3");
    Click("cmdSend");
    EXPECT_EQ(host_.boxes.LastText(), "Message sent!");
    const std::vector<std::string> queued = ListXmlFiles(Install("Msgs/PortCOM3/OUT"));
    ASSERT_EQ(queued.size(), 1u);
    // The refused messages took counters 1 and 2.
    EXPECT_TRUE(queued[0].starts_with("3")) << queued[0];
    EXPECT_TRUE(queued[0].ends_with("_.XML")) << queued[0];
    const QueuedRecord record = ReadQueuedRecord(Install("Msgs/PortCOM3/OUT/" + queued[0]));
    EXPECT_EQ(record.dest, "+4917");
    EXPECT_EQ(record.text, "a<b & c");
    EXPECT_NE(FileText(Install("Msgs/PortCOM3/OUT/" + queued[0])).find("a&amp;lt;b &amp;amp; c"),
              std::string::npos);
}

TEST_F(PortPagesTest, ATestMessageWithoutItsQueueFolderIsReported) {
    AddPort("COM3");
    Engine("portCOM3");
    pages_.LoadPathConn();
    pages_.LoadConfigComPort();
    Find<QLineEdit>("txtDest")->setText("+4917");
    Find<QPlainTextEdit>("txtMsg")->setPlainText("hi");
    Click("cmdSend");
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first, "[Source: tolvoSMS - frmMain:CreateOutMsg]");
    EXPECT_TRUE(host_.boxes.Shown().empty());
}

// ---- Message folder ----------------------------------------------------------------------

class MessageFolderTest : public PortPagesTest {
  protected:
    MessageFolderTest() {
        Write("SetPath.xml", "<SetPath><IOPath>" + old_.path() + "/</IOPath></SetPath>");
        old_.Write("Msgs/PortCOM1/OUT/1.xml", "<Msg><Dest>+1</Dest></Msg>");
        old_.Write("gLogs/PortCOM1/SYS/2.xml", "<Msg/>");
        pages_.LoadPathConn();
        pages_.SetFolderChooser([this](QWidget*) { return QString::fromStdString(new_ / "data"); });
    }
    std::string SetPath() { return FileText(Install("SetPath.xml")); }
    std::string SetPathFor(const std::string& folder) {
        return "<SetPath><IOPath>" + folder + "</IOPath></SetPath>";
    }
    TempFolder old_, new_;
};

TEST_F(MessageFolderTest, LoadPathConnShowsTheFolderOrMakesSetPathXml) {
    EXPECT_EQ(Find<QLineEdit>("txtInbox")->text().toStdString(), old_.path() + "/");
    fs::remove(Install("SetPath.xml"));
    pages_.LoadPathConn();
    EXPECT_EQ(pages_.SavedDataFolder(), host_.InstallFolder() + "/");
    EXPECT_EQ(SetPath(), SetPathFor(host_.InstallFolder() + "/"));
}

TEST_F(MessageFolderTest, SaveMovesTheFoldersThenRewritesSetPath) {
    Click("cmdBrowse");
    const std::string target = new_ / "data/";
    EXPECT_EQ(Find<QLineEdit>("txtInbox")->text().toStdString(), target);
    EXPECT_EQ(pages_.SavedDataFolder(), old_.path() + "/");
    Click("cmdSavep");
    EXPECT_EQ(host_.asked, (std::vector<GuardFlag>{GuardFlag::Configuration}));
    EXPECT_EQ(host_.boxes.LastText(),
              "Message folder path settings saved!\r\n[For changes to effect you must stop and "
              "restart all running ports.]");
    EXPECT_EQ(SetPath(), SetPathFor(target));
    EXPECT_EQ(FileText(target + "Msgs/PortCOM1/OUT/1.xml"), "<Msg><Dest>+1</Dest></Msg>");
    EXPECT_FALSE(fs::exists(old_ / "Msgs"));
    EXPECT_EQ(pages_.SavedDataFolder(), target);
    EXPECT_EQ(pages_.WorkingDataFolder(), target);
}

TEST_F(MessageFolderTest, SaveOfTheSameFolderRewritesSetPathAndMovesNothing) {
    Click("cmdSavep");
    EXPECT_EQ(host_.boxes.Shown().size(), 1u);
    EXPECT_EQ(SetPath(), SetPathFor(old_.path() + "/"));
    EXPECT_TRUE(fs::exists(old_ / "Msgs/PortCOM1/OUT/1.xml"));
}

TEST_F(MessageFolderTest, SaveIsRefusedWhileAnEngineRuns) {
    engineRunning_ = true;
    Click("cmdBrowse");
    Click("cmdSavep");
    EXPECT_EQ(Texts(),
              (std::vector<QString>{
                  "Message folder path cannot be changed while any GSM port is running."}));
    EXPECT_EQ(Find<QLineEdit>("txtInbox")->text().toStdString(), new_ / "data/");
    EXPECT_EQ(SetPath(), SetPathFor(old_.path() + "/"));
    EXPECT_TRUE(fs::exists(old_ / "Msgs/PortCOM1/OUT/1.xml"));
}

TEST_F(MessageFolderTest, ACancelledPasswordPutsTheSavedFolderBack) {
    host_.passwordGiven = false;
    Click("cmdBrowse");
    Click("cmdSavep");
    EXPECT_TRUE(host_.boxes.Shown().empty());
    EXPECT_EQ(Find<QLineEdit>("txtInbox")->text().toStdString(), old_.path() + "/");
    EXPECT_FALSE(fs::exists(new_ / "data/Msgs"));
}

TEST_F(MessageFolderTest, AFailedMoveLeavesSetPathAndEveryRecordWhereTheyWere) {
    // The target's place is taken by a file, so nothing can be written there.
    new_.Write("data", "a file");
    Click("cmdBrowse");
    Click("cmdSavep");
    ASSERT_EQ(host_.boxes.Shown().size(), 1u);
    EXPECT_EQ(host_.boxes.Shown()[0].icon, BoxIcon::Error);
    EXPECT_TRUE(host_.boxes.LastText().startsWith("The message folder was not moved to "))
        << host_.boxes.LastText().toStdString();
    EXPECT_EQ(SetPath(), SetPathFor(old_.path() + "/"));
    EXPECT_EQ(FileText(old_ / "Msgs/PortCOM1/OUT/1.xml"), "<Msg><Dest>+1</Dest></Msg>");
    EXPECT_EQ(FileText(old_ / "gLogs/PortCOM1/SYS/2.xml"), "<Msg/>");
    EXPECT_EQ(Find<QLineEdit>("txtInbox")->text().toStdString(), old_.path() + "/");
    EXPECT_TRUE(host_.errors.empty());
}

TEST_F(MessageFolderTest, ACancelledChooserChangesNothing) {
    pages_.SetFolderChooser([](QWidget*) { return QString(); });
    Click("cmdBrowse");
    EXPECT_EQ(Find<QLineEdit>("txtInbox")->text().toStdString(), old_.path() + "/");
}

}  // namespace
}  // namespace tolvo::console
