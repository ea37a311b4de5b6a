#include "console/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "console/preferences_page.h"
#include "console/testing/console_fixture.h"
#include "console/tray.h"
#include "desktop/console_log.h"

namespace tolvo::console {
namespace {

class MainWindowTest : public ConsoleFixture {
  protected:
    FrmMain& Loaded() {
        window_ = std::make_unique<FrmMain>(environment_);
        QObject::connect(window_.get(), &FrmMain::Ended, [this] { ended_ = true; });
        window_->Open();
        return *window_;
    }

    std::string WritePort(int port, const char* status) {
        const std::string key = "COM" + std::to_string(port);
        return install_.Write("Settings/Port" + key + ".xml",
                              "<Settings><ComPort>" + key + "</ComPort><Status>" + status +
                                  "</Status><Baud>19200</Baud></Settings>");
    }

    void Click(const char* name) { Child<QAbstractButton>(*window_, name)->click(); }

    std::unique_ptr<FrmMain> window_;
    bool ended_ = false;
};

std::string StatusOf(const std::string& path) {
    const Result<XmlDocument> document = ReadXmlFile(path);
    return document ? document->root().child("Status").text().get() : "unreadable";
}

TEST_F(MainWindowTest, EachGuardFlagGuardsItsOperationOnlyWhenItIsOne) {
    const struct {
        GuardFlag flag;
        const char* sdsms;
        const char* sconf;
        const char* ssserv;
        bool prompts;
    } cases[] = {
        {GuardFlag::Shutdown, "1", "", "", true},
        {GuardFlag::Shutdown, "yes", "1", "1", false},
        {GuardFlag::Shutdown, "0", "1", "1", false},
        {GuardFlag::Configuration, "", "1", "", true},
        {GuardFlag::Configuration, "1", " ", "1", false},
        {GuardFlag::StartStopPort, "", "", "1", true},
        {GuardFlag::StartStopPort, "1", "1", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sdsms) + "/" + c.sconf + "/" + c.ssserv);
        WriteSecurity("Secret", "0", c.sdsms, c.sconf, c.ssserv);
        dialogs_ = ScriptedDialogs();
        dialogs_.Then(TypePassword(" sECRET "));
        FrmMain& window = Loaded();
        EXPECT_TRUE(window.AskPassword(c.flag));
        EXPECT_EQ(dialogs_.Shown().size(), c.prompts ? 1u : 0u);
    }
}

TEST_F(MainWindowTest, ThePromptRefusesAnEmptyOrWrongPasswordAndCancelGivesNothing) {
    WriteSecurity("Secret", "0", "", "1");
    bool stayedOpen = false;
    dialogs_.Then([&](QDialog& dialog) {
        TypeAndPress(dialog, {{"txtPwd", "   "}}, "cmdOK");
        TypeAndPress(dialog, {{"txtPwd", "Secrets"}}, "cmdOK");
        stayedOpen = dialog.result() != QDialog::Accepted;
        Child<QPushButton>(dialog, "cmdCancel")->click();
    });
    FrmMain& window = Loaded();
    EXPECT_FALSE(window.AskPassword(GuardFlag::Configuration));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[0].text, "Invalid Password!");
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Warning);
    EXPECT_EQ(boxes_.Shown()[1].text, "Invalid Password !");
    EXPECT_EQ(boxes_.Shown()[1].icon, BoxIcon::Error);
}

TEST_F(MainWindowTest, ShutdownAsksThenStopsEveryPortAndEnds) {
    WriteSecurity("Secret", "0", "1");
    const std::string com1 = WritePort(1, "Checking messages to send...");
    const std::string com10 = WritePort(10, "Started");
    for (const char* flag : {"StartportCOM1.sch", "StartportCOM10.sch", "StartportCOM24.sch"}) {
        install_.Write(flag, "");
    }
    FrmMain& window = Loaded();
    // The folder in the spelling of another writer, resolved without regard to case.
    install_.Write("Modeminfo/MCOM1.xml", "<MInfo/>");
    install_.Write("Modeminfo/MCOM10.xml", "<MInfo/>");
    WritePort(1, "Started");

    // No, then a cancelled prompt: nothing happens, and nothing is said.
    boxes_.QueueAnswer(BoxAnswer::No);
    Click("cmdShutdown");
    boxes_.QueueAnswer(BoxAnswer::Yes);
    dialogs_.Then([](QDialog& dialog) { dialog.reject(); });
    Click("cmdShutdown");
    EXPECT_FALSE(ended_);
    EXPECT_EQ(StatusOf(com1), "Started");
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"Shutdown tolvoSMS?", "Shutdown tolvoSMS?"}));
    EXPECT_EQ(boxes_.Shown()[0].buttons, BoxButtons::YesNo);

    dialogs_.Then(TypePassword("secret"));
    Click("cmdShutdown");
    EXPECT_TRUE(ended_);
    EXPECT_EQ(StatusOf(com1), "Not Started");
    EXPECT_EQ(StatusOf(com10), "Not Started");
    for (const char* gone : {"StartportCOM1.sch", "StartportCOM10.sch", "StartportCOM24.sch",
                             "Modeminfo/MCOM1.xml", "Modeminfo/MCOM10.xml"}) {
        EXPECT_FALSE(PathExists(install_ / gone)) << gone;
    }
    ASSERT_NE(window.Tray(), nullptr);
    EXPECT_FALSE(window.Tray()->Icon().isVisible());
}

TEST_F(MainWindowTest, ApplyTakesEffectForTheNextShutdown) {
    WriteSecurity("Secret", "0", "1");
    FrmMain& window = Loaded();
    auto* shutdownBox = Child<QCheckBox>(window, "chkSDSms");
    EXPECT_TRUE(shutdownBox->isChecked());
    shutdownBox->setChecked(false);
    Click("cmdOKPre");
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Settings updated ! "});
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Warning);
    const Result<SecuritySettings> stored = LoadSecurity(install_.path());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->flags.ssms, "0");
    EXPECT_EQ(stored->flags.sdsms, "0");
    EXPECT_EQ(stored->flags.sconf, "0");
    EXPECT_EQ(stored->flags.ssserv, "0");

    Click("cmdShutdown");
    EXPECT_TRUE(ended_);
    EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(MainWindowTest, AFlagThatIsNeitherOneNorZeroLeavesItsBoxAsItWas) {
    WriteSecurity("Secret", "0", "yes", "1");
    FrmMain& window = Loaded();
    EXPECT_FALSE(Child<QCheckBox>(window, "chkSDSms")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(window, "chkConf")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(window, "chkSSms")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(window, "chkIMsg")->isChecked());
    Child<QCheckBox>(window, "chkSDSms")->setChecked(true);
    window.LoadSecurity();
    EXPECT_TRUE(Child<QCheckBox>(window, "chkSDSms")->isChecked());
    // ... and does not guard Shutdown.
    Click("cmdShutdown");
    EXPECT_TRUE(ended_);
}

TEST_F(MainWindowTest, TheIgnoreMessageBoxWritesItsFlagAtOnceAndLeavesTheOthersBe) {
    WriteSecurity("Secret", "0", "");
    FrmMain& window = Loaded();
    Child<QCheckBox>(window, "chkSDSms")->setChecked(true);  // ticked, not applied
    Child<QCheckBox>(window, "chkIMsg")->click();
    const Result<SecuritySettings> stored = LoadSecurity(install_.path());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->flags.ignoreMsg, "1");
    EXPECT_EQ(stored->flags.sdsms, "");
    EXPECT_TRUE(Child<QCheckBox>(window, "chkSDSms")->isChecked());
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MainWindowTest, ChangePasswordChecksItsBoxesThenTheNewPasswordGuards) {
    WriteSecurity("Old", "0", "1");
    FrmMain& window = Loaded();
    const auto change = [&](const char* old, const char* fresh, const char* confirmation) {
        Child<QLineEdit>(window, "txtOldPwd")->setText(old);
        Child<QLineEdit>(window, "txtNewPwd")->setText(fresh);
        Child<QLineEdit>(window, "txtCPwd")->setText(confirmation);
        Click("cmdOKPwd");
        return boxes_.Shown().back();
    };
    const struct {
        const char *old, *fresh, *confirmation, *text;
        BoxIcon icon;
    } cases[] = {
        {" ", "New", "New", "Enter Old Password!", BoxIcon::Error},
        {"old", "", "New", "Enter New Password!", BoxIcon::Error},
        {"old", "New", " ", "Confirm New Password!", BoxIcon::Error},
        {"wrong", "New", "New", "Incorrect old password!", BoxIcon::Warning},
        {"old", "New", "Newer", "New password and Confirm password mismatch!", BoxIcon::Warning},
        {" OLD ", "New", " new ", "Password Changed! ", BoxIcon::Warning},
    };
    for (const auto& c : cases) {
        const BoxRequest shown = change(c.old, c.fresh, c.confirmation);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.icon, c.icon) << c.text;
    }
    EXPECT_EQ(Child<QLineEdit>(window, "txtNewPwd")->text(), "New");  // the boxes stay filled

    boxes_.Clear();
    dialogs_.Then(TypePassword("old"));
    Click("cmdShutdown");
    EXPECT_FALSE(ended_);
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"Shutdown tolvoSMS?", "Invalid Password !"}));
    dialogs_.Then(TypePassword("NEW"));
    Click("cmdShutdown");
    EXPECT_TRUE(ended_);
}

TEST_F(MainWindowTest, WithoutSecurityFileApplyAndChangeDoNothing) {
    FrmMain& window = Loaded();
    Click("cmdOKPre");
    Child<QCheckBox>(window, "chkIMsg")->click();
    EXPECT_TRUE(boxes_.Shown().empty());
    Child<QLineEdit>(window, "txtOldPwd")->setText("a");
    Child<QLineEdit>(window, "txtNewPwd")->setText("b");
    Child<QLineEdit>(window, "txtCPwd")->setText("b");
    Click("cmdOKPwd");
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Incorrect old password!"});
    EXPECT_FALSE(SecurityFileExists(install_.path()));
}

TEST_F(MainWindowTest, TheFirstLoadResetsStatusesAndReopeningFromTheTrayDoesNot) {
    const std::string com1 = WritePort(1, "Started");
    FrmMain& window = Loaded();
    EXPECT_EQ(StatusOf(com1), "Not Started");
    ASSERT_NE(window.Tray(), nullptr);
    FrmSysTray* tray = window.Tray();

    WritePort(1, "Started");  // an engine running meanwhile
    install_.Write("StartportCOM1.sch", "");
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray->Icon().isVisible());
    tray->Menu().actions()[0]->trigger();  // "&Open"
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Tray(), tray);
    EXPECT_EQ(StatusOf(com1), "Started");
    EXPECT_TRUE(PathExists(install_ / "StartportCOM1.sch"));
    EXPECT_FALSE(ended_);
}

TEST_F(MainWindowTest, WithoutANotificationAreaClosingMinimisesUntilShutdown) {
    environment_.trayAvailable = false;
    FrmMain& window = Loaded();
    EXPECT_EQ(window.Tray(), nullptr);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    Click("cmdShutdown");
    EXPECT_TRUE(ended_);
    EXPECT_TRUE(window.close());  // the application's quit closes it
}

TEST_F(MainWindowTest, AShutdownErrorIsReportedAndTheConsoleEndsAllTheSame) {
    const std::string com1 = WritePort(1, "Started");
    Loaded();
    install_.Write("Settings/PortCOM2.xml", "<Settings><Status>Started</Status>");
    WritePort(1, "Started");
    Click("cmdShutdown");
    EXPECT_TRUE(ended_);
    EXPECT_EQ(StatusOf(com1), "Not Started");
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_TRUE(boxes_.Shown()[1].text.contains("PortCOM2.xml"));
    EXPECT_TRUE(boxes_.Shown()[1].text.endsWith("[Source: tolvoSMS - frmMain:UpdateRunStatus]"));
}

TEST_F(MainWindowTest, TheTrayMenuOpensShutsDownAndHelps) {
    FrmMain& window = Loaded();
    ASSERT_NE(window.Tray(), nullptr);
    FrmSysTray& tray = *window.Tray();
    QStringList captions;
    for (QAction* action : tray.Menu().actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"&Open", "&Shutdown", "&Help"}));
    EXPECT_EQ(tray.Menu().defaultAction(), tray.Menu().actions()[0]);
    EXPECT_TRUE(tray.Menu().actions()[0]->font().bold());
    EXPECT_EQ(tray.DefaultMenuIndex(), 0);
    EXPECT_EQ(tray.ToolTip(), "tolvoSMS");

    // A double click brings an open window to the front and does not reopen a closed one.
    window.close();
    emit tray.Icon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.isVisible());
    tray.Menu().actions()[0]->trigger();
    EXPECT_TRUE(window.isVisible());

    tray.Menu().actions()[2]->trigger();
    EXPECT_EQ(helpTopics_, std::vector<QString>{"startstop_derovor\\closehide.htm"});
    boxes_.QueueAnswer(BoxAnswer::No);
    tray.Menu().actions()[1]->trigger();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Shutdown tolvoSMS?"});
    EXPECT_FALSE(ended_);
    tray.Menu().actions()[1]->trigger();
    EXPECT_TRUE(ended_);
}

TEST_F(MainWindowTest, HelpOpensTheTopicOfTheTabShown) {
    FrmMain& window = Loaded();
    auto* tabs = Child<QTabWidget>(window, "SSTab1");
    ASSERT_EQ(tabs->count(), 8);
    const char* const topics[] = {
        "configuration_and_settings\\startport.htm",
        "configuration_and_settings\\portconfig.htm",
        "configuration_and_settings\\security.htm",
        "testing.htm",
        "sending_receiving\\using_command_line\\cmdsendsms.htm",
        "incomingrules.htm",
        "schedule\\scheduleconfig.htm",
        "support.htm",
    };
    for (int tab = 0; tab < 8; ++tab) {
        tabs->setCurrentIndex(tab);
        helpTopics_.clear();
        Click("cmdHelp");
        EXPECT_EQ(helpTopics_, std::vector<QString>{topics[tab]})
            << tabs->tabText(tab).toStdString();
    }
}

TEST_F(MainWindowTest, TheTabsCarryTheirCaptions) {
    FrmMain& window = Loaded();
    auto* tabs = Child<QTabWidget>(window, "SSTab1");
    QStringList captions;
    for (int tab = 0; tab < tabs->count(); ++tab)
        captions << tabs->tabText(tab);
    EXPECT_EQ(captions, (QStringList{"Services", "Configuration", "Preferences", "Diagnostics",
                                     "Command Line", "Incoming Rules", "Scheduler", "About"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(window.windowTitle(), "tolvoSMS");
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    for (const char* frame :
         {"fraIncomingRules", "Frame8", "fraScriptSchedule", "fraExeSchedule"}) {
        EXPECT_NE(window.findChild<QWidget*>(frame), nullptr) << frame;
    }
    EXPECT_TRUE(Child<QPushButton>(window, "cmdRoutingRules")->isEnabled());
    EXPECT_EQ(Child<QPushButton>(window, "cmdShutdown")->accessibleName(), "Shutdown");
}

TEST_F(MainWindowTest, AFirstInstallationGetsItsSettingsFolders) {
    Loaded();
    for (const char* folder : {"Settings", "SettingsFS", "ModemInfo"}) {
        EXPECT_TRUE(IsDirectory(install_ / folder)) << folder;
    }
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MainWindowTest, AnErrorIsShownAndLoggedAndASecondInTheSameSecondIsKeptToo) {
    const TempFolder data;
    install_.Write("SetPath.xml", "<SetPath><IOPath>" + data.path() + "</IOPath></SetPath>");
    FrmMain& window = Loaded();
    window.ReportError("[Source: tolvoSMS - frmMain:cmdRun_Click]", "first");
    window.ReportError("frmMain:cmdStop_Click", "second");
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "Error 75\r\nfirst\r\n[Source: tolvoSMS - frmMain:cmdRun_Click]");
    EXPECT_EQ(boxes_.Shown()[1].text,
              "Error 75\r\nsecond\r\n[Source: tolvoSMS - frmMain:cmdStop_Click]");
    EXPECT_EQ(boxes_.Shown()[1].icon, BoxIcon::Error);

    // 09:05:07 on 13 December 2026.
    const std::string folder = ConsoleLogFolder(data.path() + "/");
    EXPECT_EQ(ListXmlFiles(folder),
              (std::vector<std::string>{"2026121390508.xml", "2026121390508_001.xml"}));
    const Result<MessageRecord> first = ReadMessageRecord(folder + "/2026121390508.xml");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->dest, "");
    EXPECT_EQ(first->logTime, "2026-12-13 09:05:07");
    EXPECT_EQ(first->text, "Error 75\r\nfirst\r\n[Source: tolvoSMS - frmMain:cmdRun_Click]");
    EXPECT_EQ(FileText(folder + "/2026121390508.xml").rfind("<Msg><Dest", 0), 0u);
}

TEST_F(MainWindowTest, AMalformedSecurityFileIsReportedAtLoadAndChangesNothing) {
    WriteSecurity("Secret", "0", "1");
    FrmMain& window = Loaded();
    install_.Write("Security.xml", "<Login><SDSms>0</SDSms");
    window.LoadSecurity();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_TRUE(boxes_.Shown()[0].text.endsWith("[Source: tolvoSMS - frmMain:LoadSecurity]"));
    // The guard as last loaded still holds.
    dialogs_.Then([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(window.AskPassword(GuardFlag::Shutdown));
}

}  // namespace
}  // namespace tolvo::console
