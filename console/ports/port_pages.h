// The port pages of the main window: the "Services" tab, the "Ports" and "Message Folder"
// frames of "Configuration", and the diagnostics and "Test Message " frames of "Diagnostics".
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/record_names.h"
#include "common/result.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tolvo::console {

class MainWindowHost;
struct ModemInfoFile;
struct PortDialogContext;

class PortPages : public QObject {
    Q_OBJECT
  public:
    PortPages(MainWindowHost& host, QObject* parent = nullptr);
    ~PortPages() override;

    // The widgets, placed by the main window; it takes ownership.
    QWidget* ServicesTab() const { return services_; }
    QWidget* PortsFrame() const { return ports_; }
    QWidget* MessageFolderFrame() const { return messageFolder_; }
    QWidget* DiagnosticsFrame() const { return diagnostics_; }
    QWidget* TestMessageFrame() const { return testMessage_; }

    // Steps of the main window load, in the order the main window calls them.
    void LoadPathConn();       // the data folder from SetPath.xml into txtInbox
    void LoadConfigComPort();  // the three port lists
    void DisableRunStop();
    void StartRefresh();  // Timer1, every 2000 ms
    void StopRefresh();

    // Timer1's tick: the status list, and the signal and modem text when 5 s have passed.
    void RefreshTick();
    // The signal and modem text of the port in "Port:", now.
    void RefreshSignal();

    const std::string& SavedDataFolder() const { return savedDataFolder_; }
    const std::string& WorkingDataFolder() const { return workingDataFolder_; }
    const QString& SelectedPort() const { return selectedPort_; }

    // Seams for tests; each has a desktop default.
    using DialogRunner = std::function<int(QDialog& dialog)>;  // default: exec()
    void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }
    using FolderChooser = std::function<QString(QWidget* owner)>;  // empty: cancelled
    void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
    void SetEngineCheck(std::function<bool()> check) { anyEngineRunning_ = std::move(check); }
    // Starts an engine with its argument; default: StartEngine in the installation folder.
    using EngineStarter = std::function<Status(const std::string& argument)>;
    void SetEngineStarter(EngineStarter starter) { startEngine_ = std::move(starter); }
    // The wait after a running port's flag is deleted, before its engine starts again.
    void SetRestartWait(std::chrono::milliseconds wait) { restartWait_ = wait; }

  private:
    void BuildServices();
    void BuildPorts();
    void BuildMessageFolder();
    void BuildDiagnostics();
    void BuildTestMessage();
    void Connect();

    // Handlers; each reports its own unexpected errors with its source tag.
    void cmdRun_Click();
    void cmdStop_Click();
    void cmdRunAll_Click();
    void cmdStopAll_Click();
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdRemove_Click();
    void cmdSend_Click();
    void cmdBrowse_Click();
    void cmdSavep_Click();
    void ListView1_Click(QTreeWidgetItem* item);
    void ListView2_Click(QTreeWidgetItem* item);
    void cboPort_Click();

    Status RunPort();
    Status StopPort();
    Status RunAllPorts();
    Status StopAllPorts();
    Status RemovePort();
    Status SendTestMessage();
    Status SaveDataFolder();
    // Moves the data folder and names the new one in SetPath.xml; false (and said) on failure.
    bool MoveDataFolderTo(const std::string& target);
    Status WriteSetPath(const std::string& folder);
    Status RestartWaitFor(int port);
    Status UpdateStatusAll(const std::string& portKey, const std::string& fileName,
                           const std::string& text);
    void LoadStatusList();
    // One row of ListView2; a port whose engine is gone shows so, and is run without asking.
    void AddStatusRow(const std::string& port, const std::string& status);
    Status StartPortEngine(int port);  // 0: the routing engine
    Status StartRoutingUnlessRunning();
    bool StartedRecently(int port) const;
    std::vector<std::string> StatusListPorts() const;
    void ShowSignal();
    void ShowModemInfo(const std::string& portKey, const ModemInfoFile& info);
    void ReportNewErrors(const char* sourceTag, const std::set<std::string>& errors,
                         std::set<std::string>& reported);
    void SetRunStop(bool runEnabled, bool stopEnabled);
    PortDialogContext DialogContext(const std::string& dataFolder);
    void Report(const char* sourceTag, const Status& status);
    bool ModemInfoShown() const;

    MainWindowHost& host_;
    QPointer<QWidget> services_, ports_, messageFolder_, diagnostics_, testMessage_;
    QTreeWidget* ListView2 = nullptr;
    QLabel* lblBridge = nullptr;  // the database bridge's state, shown where this machine has one
    QPushButton* cmdRun = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdRunAll = nullptr;
    QPushButton* cmdStopAll = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdEdit = nullptr;
    QLineEdit* txtInbox = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdSavep = nullptr;
    QComboBox* cboPort = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* txtModemInfo = nullptr;
    QLineEdit* txtDest = nullptr;
    QPlainTextEdit* txtMsg = nullptr;
    QPushButton* cmdSend = nullptr;
    QTimer Timer1;

    QString selectedPort_;
    std::string savedDataFolder_, workingDataFolder_;
    long signalStrength_ = 0;
    std::chrono::steady_clock::time_point lastSignalRefresh_;
    ConsoleMessageCounter messageCounter_;
    bool refreshing_ = false;  // a tick that shows a box does not start another
    // What the refresh said last time, so that a broken file is said once.
    std::set<std::string> statusErrors_, signalErrors_, modemInfoErrors_;
    DialogRunner runDialog_;
    FolderChooser chooseFolder_;
    std::function<bool()> anyEngineRunning_;
    EngineStarter startEngine_;
    std::chrono::milliseconds restartWait_{15000};
    // When the console last started each port's engine: until it has taken its lock, its
    // port's status is no engine's last word.
    std::map<int, std::chrono::steady_clock::time_point> startedAt_;
};

}  // namespace tolvo::console
