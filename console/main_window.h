// The main window frmMain: its eight tabs, "&Help" and "Sh&utdown", the password guard of
// the operations the pages run, the common error report, the tray icon and Shutdown.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "common/clock.h"
#include "console/console_environment.h"
#include "console/main_window_host.h"
#include "console/start/security_settings.h"
#include "desktop/dialog_runner.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace tolvo::console {

class CommandLinePage;
class FrmSysTray;
class KeywordRulesPage;
class PortPages;
class PreferencesPage;
class SchedulerPage;

class FrmMain : public QWidget, public MainWindowHost {
    Q_OBJECT
  public:
    explicit FrmMain(ConsoleEnvironment environment, QWidget* parent = nullptr);
    FrmMain(std::string installFolder, MessageBoxes& boxes, QWidget* parent = nullptr);
    ~FrmMain() override;

    // Form_Load: the main window load, in its order. Only the first load of a run makes the
    // tray icon and sets every port status to "Not Started".
    void Load();
    // Loads the window and shows it in front.
    void Open();

    // TAGID: the parameter last clicked on the "Command Line" tab.
    QString TagId() const;

    // MainWindowHost
    QWidget* Window() override { return this; }
    MessageBoxes& Boxes() override { return boxes_; }
    const std::string& InstallFolder() const override { return environment_.installFolder; }
    bool AskPassword(GuardFlag flag) override;
    // `sourceTag` is "[Source: tolvoSMS - frmMain:cmdRun_Click]" or just
    // "frmMain:cmdRun_Click". The report's error number is 75 (path/file access).
    void ReportError(const QString& sourceTag, const QString& description) override;
    void OpenHelp(const QString& topic) override;

    // LoadSecurity: Security.xml into the password, the guard flags and the check boxes.
    void LoadSecurity();
    // cmdShutdown_Click, also the tray's "Shutdown".
    void Shutdown();

    PortPages& Ports() { return *portPages_; }
    PreferencesPage& Preferences() { return *preferences_; }
    SchedulerPage& Scheduler() { return *scheduler_; }
    KeywordRulesPage& KeywordRules() { return *keywordRules_; }
    const SecuritySettings& Security() const { return security_; }
    // Null until the first load, and when the desktop has no notification area.
    FrmSysTray* Tray() { return tray_.get(); }

  signals:
    // Shutdown is done: the console ends.
    void Ended();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildTabs();
    // Security.xml into the password and the guard flags; false when nothing was read.
    bool ReadSecurity();
    void MakeTray();
    void PrepareSettings();
    void StopEverything();
    void TrayMenuClicked(const QString& key);
    void BringToFront();
    QString AboutText() const;
    void Report(const char* handler, const std::string& description);

    ConsoleEnvironment environment_;
    MessageBoxes& boxes_;
    ModalDialogRunner modalDialogs_;
    SystemClock systemClock_;
    DialogRunner& dialogs_;
    const Clock& clock_;
    bool trayAvailable_ = false;
    bool firstLoadDone_ = false;
    bool ending_ = false;
    SecuritySettings security_;
    PortPages* portPages_ = nullptr;
    PreferencesPage* preferences_ = nullptr;
    CommandLinePage* commandLine_ = nullptr;
    SchedulerPage* scheduler_ = nullptr;
    KeywordRulesPage* keywordRules_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLabel* lblAbout_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    QPushButton* cmdShutdown_ = nullptr;
    std::unique_ptr<FrmSysTray> tray_;
};

}  // namespace tolvo::console
