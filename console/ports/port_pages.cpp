#include "console/ports/port_pages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <set>

#include "common/atomic_file.h"
#include "common/bridge_status.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/port_files.h"
#include "common/records.h"
#include "common/text.h"
#include "common/time_text.h"
#include "common/xml_file.h"
#include "console/main_window_host.h"
#include "console/ports/add_port_dialog.h"
#include "console/ports/data_folder_move.h"
#include "console/ports/edit_port_dialog.h"
#include "console/ports/port_form.h"
#include "console/ports/run_control.h"
#include "console/ports/status_monitor.h"
#include "desktop/accessibility.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(2000);
constexpr auto kSignalRefresh = std::chrono::seconds(5);
// Time enough for a started engine to take its lock, on a busy computer too.
constexpr auto kLockGrace = std::chrono::seconds(10);
// Item data of a status row: its engine is gone.
constexpr int kEngineGoneRole = Qt::UserRole + 1;

QGroupBox* MakeFrame(const QString& title, const QString& objectName) {
    auto* frame = new QGroupBox(title);
    frame->setObjectName(objectName);
    return frame;
}

QPushButton* MakeButton(const QString& caption, const QString& objectName) {
    return NamedButton(objectName, caption);
}

QTreeWidget* MakeList(const QString& objectName, const QString& caption,
                      const QStringList& columns) {
    auto* list = Named(new QTreeWidget, objectName, caption);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    return list;
}

std::string S(const QString& text) {
    return text.toStdString();
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

PortPages::PortPages(MainWindowHost& host, QObject* parent)
    : QObject(parent),
      host_(host),
      runDialog_([](QDialog& dialog) { return dialog.exec(); }),
      chooseFolder_([](QWidget* owner) {
          return QFileDialog::getExistingDirectory(owner, "Please select a folder.");
      }),
      anyEngineRunning_(CheckExeFile),
      startEngine_([&host](const std::string& argument) {
          return StartEngine(host.InstallFolder(), argument);
      }) {
    BuildServices();
    BuildPorts();
    BuildMessageFolder();
    BuildDiagnostics();
    BuildTestMessage();
    Connect();
    Timer1.setObjectName("Timer1");
    Timer1.setInterval(kRefreshInterval);
    lastSignalRefresh_ = std::chrono::steady_clock::now();
}

PortPages::~PortPages() {
    // Widgets the main window never placed are still ours.
    for (QWidget* widget : {services_.data(), ports_.data(), messageFolder_.data(),
                            diagnostics_.data(), testMessage_.data()}) {
        if (widget != nullptr && widget->parent() == nullptr) delete widget;
    }
}

void PortPages::BuildServices() {
    services_ = new QWidget;
    services_->setObjectName("tabServices");
    auto* frame = MakeFrame("Ports", "fraServicePorts");
    ListView2 = MakeList("ListView2", "Ports", {"Port", "Status"});
    ListView2->header()->resizeSection(0, 90);
    cmdRun = MakeButton("&Run", "cmdRun");
    cmdStop = MakeButton("&Stop", "cmdStop");
    cmdRunAll = MakeButton("Ru&n All", "cmdRunAll");
    cmdStopAll = MakeButton("Sto&p All", "cmdStopAll");
    cmdRefresh = MakeButton("Re&fresh", "cmdRefresh");
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdRun, cmdStop, cmdRunAll, cmdStopAll, cmdRefresh}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    lblBridge = Named(new QLabel, "lblBridge", "Database bridge");
    lblBridge->setVisible(false);
    auto* list = new QVBoxLayout;
    list->addWidget(ListView2, 1);
    list->addWidget(lblBridge);
    auto* inner = new QHBoxLayout(frame);
    inner->addLayout(list, 1);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(services_);
    layout->addWidget(frame);
}

void PortPages::BuildPorts() {
    ports_ = MakeFrame("Ports", "fraPorts");
    ListView1 = MakeList("ListView1", "Ports", {"Port", "Own Number", "SMSC", "Function"});
    for (const auto& [column, width] : {std::pair{0, 48}, {1, 82}, {2, 62}}) {
        ListView1->header()->resizeSection(column, width);
    }
    cmdAdd = MakeButton("&Add", "cmdAdd");
    cmdRemove = MakeButton("&Remove", "cmdRemove");
    cmdEdit = MakeButton("&Edit", "cmdEdit");
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdAdd, cmdRemove, cmdEdit})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(ports_);
    layout->addWidget(ListView1, 1);
    layout->addLayout(buttons);
}

void PortPages::BuildMessageFolder() {
    messageFolder_ = MakeFrame("Message Folder", "fraMessageFolder");
    txtInbox = Named(new QLineEdit, "txtInbox", "Message Folder");
    txtInbox->setReadOnly(true);
    cmdBrowse = MakeButton("...", "cmdBrowse");
    cmdBrowse->setMaximumWidth(40);
    cmdBrowse->setAccessibleDescription("Choose the message folder");
    cmdSavep = MakeButton("&Save Path", "cmdSavep");
    auto* layout = new QHBoxLayout(messageFolder_);
    layout->addWidget(txtInbox, 1);
    layout->addWidget(cmdBrowse);
    layout->addWidget(cmdSavep);
}

void PortPages::BuildDiagnostics() {
    diagnostics_ = new QWidget;
    diagnostics_->setObjectName("fraDiagnostics");
    cboPort = Named(new QComboBox, "cboPort", "Port:");
    ProgressBar1 = Named(new QProgressBar, "ProgressBar1", "Signal Strength");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    txtModemInfo = ShowsInformation(Named(new QLabel, "txtModemInfo", "Modem Information"));
    txtModemInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtModemInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* portLabel = Caption("&Port:", cboPort);
    auto* grid = new QGridLayout;
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(cboPort, 0, 1);
    grid->addWidget(Caption("Signal Strength", ProgressBar1), 1, 0);
    grid->addWidget(ProgressBar1, 1, 1);
    auto* info = MakeFrame("Modem Information", "fraModemInfo");
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(txtModemInfo);
    auto* layout = new QVBoxLayout(diagnostics_);
    layout->addLayout(grid);
    layout->addWidget(info);
}

void PortPages::BuildTestMessage() {
    testMessage_ = MakeFrame("Test Message ", "fraTestMessage");
    txtDest = Named(new QLineEdit, "txtDest", "Destination No");
    txtMsg = Named(new QPlainTextEdit, "txtMsg", "Message");
    txtMsg->setTabChangesFocus(true);
    txtMsg->setMaximumHeight(70);
    cmdSend = MakeButton("&Send", "cmdSend");
    auto* destLabel = Caption("Destination No", txtDest);
    auto* messageLabel = Caption("Message", txtMsg);
    auto* grid = new QGridLayout(testMessage_);
    grid->addWidget(destLabel, 0, 0);
    grid->addWidget(txtDest, 0, 1);
    grid->addWidget(messageLabel, 1, 0, Qt::AlignTop);
    grid->addWidget(txtMsg, 1, 1);
    grid->addWidget(cmdSend, 2, 1, Qt::AlignRight);
}

void PortPages::Connect() {
    connect(cmdRun, &QPushButton::clicked, this, &PortPages::cmdRun_Click);
    connect(cmdStop, &QPushButton::clicked, this, &PortPages::cmdStop_Click);
    connect(cmdRunAll, &QPushButton::clicked, this, &PortPages::cmdRunAll_Click);
    connect(cmdStopAll, &QPushButton::clicked, this, &PortPages::cmdStopAll_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &PortPages::LoadConfigComPort);
    connect(cmdAdd, &QPushButton::clicked, this, &PortPages::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &PortPages::cmdEdit_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &PortPages::cmdRemove_Click);
    connect(cmdSend, &QPushButton::clicked, this, &PortPages::cmdSend_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &PortPages::cmdBrowse_Click);
    connect(cmdSavep, &QPushButton::clicked, this, &PortPages::cmdSavep_Click);
    // Clicks and the keyboard's current row both choose the port.
    connect(ListView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ListView1_Click(item); });
    connect(ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ListView1_Click(item); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &PortPages::cmdEdit_Click);
    connect(ListView2, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ListView2_Click(item); });
    connect(ListView2, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ListView2_Click(item); });
    connect(cboPort, &QComboBox::activated, this, &PortPages::cboPort_Click);
    connect(&Timer1, &QTimer::timeout, this, &PortPages::RefreshTick);
}

void PortPages::Report(const char* sourceTag, const Status& status) {
    if (!status) host_.ReportError(sourceTag, Q(status.error()));
}

// ---- Data folder -------------------------------------------------------------------------

void PortPages::LoadPathConn() {
    const std::string& install = host_.InstallFolder();
    const DataFolder loaded = LoadDataFolder(install, IOPathChoice::Last, MissingSetPath::UseEmpty);
    if (!loaded.error.empty()) {
        Report("[Source: tolvoSMS - frmMain:LoadPathConn]", Error{loaded.error});
    }
    savedDataFolder_ = loaded.folder.empty() ? WithSlash(install) : loaded.folder;
    workingDataFolder_ = savedDataFolder_;
    txtInbox->setText(Q(savedDataFolder_));
    if (!PathExists(ResolvePath(install, "SetPath.xml"))) {
        Report("[Source: tolvoSMS - frmMain:LoadPathConn]", WriteSetPath(savedDataFolder_));
    }
}

Status PortPages::WriteSetPath(const std::string& folder) {
    const std::string path = ResolvePath(host_.InstallFolder(), "SetPath.xml");
    if (PathExists(path)) {
        return UpdateXmlFile(path, [&](pugi::xml_node root) {
            SetChildTexts(root, "IOPath", folder, NameMatch::Exact);
        });
    }
    XmlDocument document = NewXmlDocument("SetPath");
    document.root().append_child("IOPath").text().set(folder.c_str());
    const Result<WriteOutcome> written =
        WriteXmlFile(path, document.root(), Durability::Flushed, Existing::Replace);
    if (!written) return Error{written.error()};
    return Ok();
}

void PortPages::cmdBrowse_Click() {
    const QString chosen = chooseFolder_(host_.Window());
    if (chosen.isEmpty()) return;
    txtInbox->setText(Q(WithSlash(S(chosen))));
}

void PortPages::cmdSavep_Click() {
    Report("[Source: tolvoSMS - frmMain:cmdSavep_Click]", SaveDataFolder());
}

Status PortPages::SaveDataFolder() {
    const std::string shown = Trim(S(txtInbox->text()));
    if (shown.empty()) {
        host_.Boxes().Inform(host_.Window(), "Select message folder path.");
        return Ok();
    }
    if (!host_.AskPassword(GuardFlag::Configuration)) {
        LoadPathConn();
        return Ok();
    }
    if (shown != savedDataFolder_) {
        if (anyEngineRunning_()) {
            host_.Boxes().Inform(
                host_.Window(),
                "Message folder path cannot be changed while any GSM port is running.");
            return Ok();
        }
        if (!MoveDataFolderTo(shown)) {
            // SetPath.xml still names the old folder, which holds everything as before.
            LoadPathConn();
            return Ok();
        }
    } else if (const Status written = WriteSetPath(shown); !written) {
        return written;
    }
    savedDataFolder_ = shown;
    host_.Boxes().Warn(host_.Window(),
                       "Message folder path settings saved!\r\n[For changes to effect you must "
                       "stop and restart all running ports.]");
    LoadPathConn();
    return Ok();
}

bool PortPages::MoveDataFolderTo(const std::string& target) {
    QProgressDialog progress("Moving the message folder to " + Q(target) + " ...", "&Cancel", 0,
                             100, host_.Window());
    progress.setObjectName("dlgMoveProgress");
    progress.setWindowTitle("tolvoSMS");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const Result<MoveOutcome> outcome = MoveDataFolder(
        savedDataFolder_, target, MovedDataFolders(),
        [&](size_t done, size_t total) {
            progress.setMaximum(static_cast<int>(std::min<size_t>(total, INT32_MAX)));
            progress.setValue(static_cast<int>(std::min<size_t>(done, INT32_MAX)));
            return !progress.wasCanceled();
        },
        [&] { return WriteSetPath(target); });
    progress.reset();
    if (!outcome) {
        host_.Boxes().Fail(host_.Window(),
                           Q("The message folder was not moved to " + target + ":\r\n" +
                             outcome.error() + "\r\nIt stays " + savedDataFolder_ + "."));
        return false;
    }
    if (!outcome->leftBehind.empty()) {
        host_.Boxes().Warn(host_.Window(), Q("The message folder was copied to " + target +
                                             ", but these old folders could not be removed:\r\n" +
                                             outcome->leftBehind));
    }
    return true;
}

// ---- Port lists and dialogs --------------------------------------------------------------

void PortPages::LoadConfigComPort() {
    // Rows made current while the lists fill are no operator's choice.
    const QSignalBlocker quietPorts(ListView1), quietStatus(ListView2);
    ListView1->clear();
    ListView2->clear();
    cboPort->clear();
    selectedPort_.clear();
    const std::string settings = ResolvePath(host_.InstallFolder(), "Settings");
    for (const std::string& name : ListXmlFiles(settings)) {
        const Result<PortSettings> port = LoadPortSettingsExact(settings + "/" + name);
        if (!port) {
            Report("[Source: tolvoSMS - frmMain:LoadComDetails]", Error{port.error()});
            continue;
        }
        new QTreeWidgetItem(
            ListView1, {Q(port->comPort), Q(port->ownNo), Q(port->smsc), Q(FuncText(port->func))});
        AddStatusRow(port->comPort, port->status);
        cboPort->addItem(Q(port->comPort));
    }
    if (cboPort->count() > 0) {
        cboPort->setCurrentIndex(0);
        cboPort_Click();
    }
}

void PortPages::DisableRunStop() {
    SetRunStop(false, false);
}

void PortPages::SetRunStop(bool runEnabled, bool stopEnabled) {
    cmdRun->setEnabled(runEnabled);
    cmdStop->setEnabled(stopEnabled);
}

PortDialogContext PortPages::DialogContext(const std::string& dataFolder) {
    return {host_.Window(), &host_.Boxes(), host_.InstallFolder(), dataFolder,
            [this](const QString& topic) { host_.OpenHelp(topic); }};
}

void PortPages::cmdAdd_Click() {
    const std::string folder = Trim(S(txtInbox->text()));
    if (folder.empty()) {
        host_.Boxes().Inform(host_.Window(), "Select Message Folder Path!");
        return;
    }
    workingDataFolder_ = folder;
    QStringList configured;
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        configured << ListView1->topLevelItem(row)->text(0);
    }
    FrmAddCom dialog(DialogContext(folder), configured);
    dialog.move(host_.Window()->pos() + QPoint(20, 13));
    runDialog_(dialog);
    LoadConfigComPort();
}

void PortPages::cmdEdit_Click() {
    const std::string folder = Trim(S(txtInbox->text()));
    if (folder.empty()) {
        host_.Boxes().Inform(host_.Window(), "Select Message Path!");
        return;
    }
    workingDataFolder_ = folder;
    if (selectedPort_.isEmpty()) {
        host_.Boxes().Warn(host_.Window(), "Select Port from list!");
        return;
    }
    if (const Status key = CheckPortKey(S(selectedPort_)); !key) {
        Report("[Source: tolvoSMS - frmMain:cmdEdit_Click]", key);
        return;
    }
    FrmEditCom dialog(DialogContext(folder), selectedPort_);
    dialog.move(host_.Window()->pos() + QPoint(20, 13));
    runDialog_(dialog);
    LoadConfigComPort();
}

void PortPages::cmdRemove_Click() {
    Report("[Source: tolvoSMS - frmMain:cmdRemove_Click]", RemovePort());
}

Status PortPages::RemovePort() {
    if (selectedPort_.isEmpty()) {
        host_.Boxes().Warn(host_.Window(), "Select Port from list!");
        return Ok();
    }
    if (const Status key = CheckPortKey(S(selectedPort_)); !key) return key;
    const std::string& install = host_.InstallFolder();
    if (!IsDirectory(ResolvePath(install, "Settings"))) return Ok();
    const std::string path = PortSettingsPath(install, S(selectedPort_));
    if (!PathExists(path)) return Ok();
    if (!host_.Boxes().AskYesNo(host_.Window(), "Delete selected Port settings ?")) return Ok();
    if (std::remove(path.c_str()) != 0) {
        return Error{"cannot delete " + path + ": " + SystemErrorText(errno)};
    }
    host_.Boxes().Warn(host_.Window(), "Settings deleted!");
    LoadConfigComPort();
    return Ok();
}

void PortPages::ListView1_Click(QTreeWidgetItem* item) {
    if (item != nullptr) selectedPort_ = item->text(0).trimmed();
}

// ---- Run control -------------------------------------------------------------------------

void PortPages::ListView2_Click(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    selectedPort_ = item->text(0).trimmed();
    const QString status = item->text(1).trimmed();
    if (status == "Started") SetRunStop(false, true);
    // A failed start keeps its reason: "Not Started [PIN Error] ...".
    if (status.startsWith("Not Started") || item->data(1, kEngineGoneRole).toBool())
        SetRunStop(true, false);
}

void PortPages::AddStatusRow(const std::string& port, const std::string& status) {
    const StatusRow row{Trim(port), Trim(status)};
    const std::optional<int> number = PortNumberOf(row.port);
    const bool gone =
        !(number && StartedRecently(*number)) && EngineGone(host_.InstallFolder(), row);
    auto* item =
        new QTreeWidgetItem(ListView2, {Q(port), Q(gone ? GoneStatusText(row.status) : status)});
    item->setData(1, kEngineGoneRole, gone);
}

bool PortPages::StartedRecently(int port) const {
    const auto started = startedAt_.find(port);
    return started != startedAt_.end() &&
           std::chrono::steady_clock::now() - started->second < kLockGrace;
}

Status PortPages::StartPortEngine(int port) {
    const Status started =
        startEngine_(port == 0 ? std::string(kRoutingArgument) : EngineArgument(port));
    if (started) startedAt_[port] = std::chrono::steady_clock::now();
    return started;
}

// One routing engine: one started a moment ago may not hold its lock yet, and a second one
// would only be refused.
Status PortPages::StartRoutingUnlessRunning() {
    if (StartedRecently(0) || EngineRuns(host_.InstallFolder(), 0)) return Ok();
    return StartPortEngine(0);
}

void PortPages::cmdRun_Click() {
    Report("[Source: tolvoSMS - frmMain:cmdRun_Click]", RunPort());
}

Status PortPages::RestartWaitFor(int port) {
    if (const Status deleted = DeleteFlag(host_.InstallFolder(), EngineArgument(port)); !deleted) {
        return deleted;
    }
    // The engine needs the time to see its flag gone and let go of the modem; keep painting.
    services_->setEnabled(false);
    WaitWithEvents(restartWait_);
    services_->setEnabled(true);
    return Ok();
}

Status PortPages::RunPort() {
    if (selectedPort_.isEmpty()) {
        host_.Boxes().Warn(host_.Window(), "Select Port from list!");
        return Ok();
    }
    if (!host_.AskPassword(GuardFlag::StartStopPort)) return Ok();
    const std::string& install = host_.InstallFolder();
    const QString selected = selectedPort_;
    selectedPort_.clear();
    if (const Status key = CheckPortKey(S(selected)); !key) return key;
    const std::string path = PortSettingsPath(install, S(selected));
    const Result<PortSettings> settings = LoadPortSettingsExact(path);
    if (!settings) return Error{settings.error()};
    const std::string portKey = settings->comPort;
    const std::optional<int> port = PortNumberOf(portKey);
    if (!port) return Error{path + ": ComPort \"" + portKey + "\" is no port from COM1 to COM24"};
    SetRunStop(false, true);
    if (EnginePath(install).empty()) return Ok();
    // By its lock: the flag of an engine that was killed asks no restart and no wait.
    if (EngineRuns(install, *port)) {
        const bool restart = host_.Boxes().AskYesNo(
            host_.Window(), Q("GSM connection on port " + portKey +
                              " is already running. \r\nDo you want to Stop and Restart the "
                              "connection?"));
        if (!restart) return Ok();
        if (const Status waited = RestartWaitFor(*port); !waited) return waited;
    }
    if (const Status started = StartPortEngine(*port); !started) return started;
    ListView2->clear();
    Report("[Source: tolvoSMS - frmMain:UpdateStatus]",
           UpdateStatus(install, portKey, "Initiliazing... Please wait", NameMatch::Exact));
    LoadConfigComPort();
    return StartRoutingUnlessRunning();
}

void PortPages::cmdStop_Click() {
    Report("[Source: tolvoSMS - frmMain:cmdStop_Click]", StopPort());
}

Status PortPages::StopPort() {
    if (selectedPort_.isEmpty()) {
        host_.Boxes().Warn(host_.Window(), "Select Port from list !");
        return Ok();
    }
    if (!host_.AskPassword(GuardFlag::StartStopPort)) return Ok();
    const std::string& install = host_.InstallFolder();
    const std::string portKey = S(selectedPort_);
    if (const Status key = CheckPortKey(portKey); !key) return key;
    const int port = *PortNumberOf(portKey);
    // An engine that is gone never writes "Not Started" after "Communicating with modem...".
    const bool running = EngineRuns(install, port);
    if (const Status deleted = DeleteFlag(install, EngineArgument(port)); !deleted) {
        return deleted;
    }
    if (const Status deleted = DeleteModemInfo(install, portKey); !deleted) return deleted;
    if (!AnyPortFlagLeft(install)) {
        if (const Status deleted = DeleteFlag(install, kRoutingArgument); !deleted) {
            return deleted;
        }
    }
    ListView2->clear();
    Report("[Source: tolvoSMS - frmMain:UpdateStatus]",
           UpdateStatus(install, portKey,
                        running ? "Communicating with modem... Please wait" : "Not Started",
                        NameMatch::Exact));
    LoadConfigComPort();
    SetRunStop(true, false);
    selectedPort_.clear();
    return Ok();
}

Status PortPages::UpdateStatusAll(const std::string& portKey, const std::string& fileName,
                                  const std::string& text) {
    if (!EqualsIgnoreCase(fileName, "Port" + portKey + ".xml")) return Ok();
    return UpdateStatus(host_.InstallFolder(), portKey, text, NameMatch::Exact);
}

std::vector<std::string> PortPages::StatusListPorts() const {
    std::vector<std::string> ports;
    for (int row = 0; row < ListView2->topLevelItemCount(); ++row) {
        ports.push_back(Trim(S(ListView2->topLevelItem(row)->text(0))));
    }
    return ports;
}

void PortPages::cmdRunAll_Click() {
    Report("[Source: tolvoSMS - frmMain:cmdRunAll_Click]", RunAllPorts());
}

Status PortPages::RunAllPorts() {
    selectedPort_.clear();
    if (!host_.AskPassword(GuardFlag::StartStopPort)) return Ok();
    const std::string& install = host_.InstallFolder();
    const std::string settings = ResolvePath(install, "Settings");
    Status result = Ok();
    if (IsDirectory(settings)) {
        const std::vector<std::string> files = ListXmlFiles(settings);
        const bool haveEngine = !EnginePath(install).empty();
        bool routingStarted = false;
        int started = 0;
        const char* const kStatusTag = "[Source: tolvoSMS - frmMain:UpdateStatusAll]";
        // The rows as they are now: the refresh rebuilds the list during the restart waits.
        const std::vector<std::string> rows = StatusListPorts();
        for (size_t row = 0; row < rows.size() && result; ++row) {
            const std::string& portKey = rows[row];
            const std::string file = row < files.size() ? files[row] : "";
            const std::optional<int> port = PortNumberOf(portKey);
            if (!port) continue;
            if (haveEngine && started == kRunAllLimit) {
                host_.Boxes().Inform(host_.Window(),
                                     QString("Can not run more than %1 Modem (Total running %2)")
                                         .arg(kRunAllLimit)
                                         .arg(started));
                break;
            }
            if (EngineRuns(install, *port)) result = RestartWaitFor(*port);
            if (!result) break;
            Report(kStatusTag, UpdateStatusAll(portKey, file, "Started"));
            if (!haveEngine) {
                Report(kStatusTag, UpdateStatusAll(portKey, file, "Not Started"));
                continue;
            }
            result = StartPortEngine(*port);
            if (!result) break;
            ++started;
            // One routing engine for the whole sweep.
            if (!routingStarted) {
                result = StartRoutingUnlessRunning();
                routingStarted = true;
            }
        }
    }
    LoadConfigComPort();
    return result;
}

void PortPages::cmdStopAll_Click() {
    Report("[Source: tolvoSMS - frmMain:cmdStopAll_Click]", StopAllPorts());
}

Status PortPages::StopAllPorts() {
    selectedPort_.clear();
    if (!host_.AskPassword(GuardFlag::StartStopPort)) return Ok();
    const std::string& install = host_.InstallFolder();
    std::string failures;
    const auto note = [&](const Status& status) {
        if (!status) failures += status.error() + "\r\n";
    };
    for (int port = 1; port <= kMaxPort; ++port)
        note(DeleteFlag(install, EngineArgument(port)));
    note(DeleteFlag(install, kRoutingArgument));
    const std::string settings = ResolvePath(install, "Settings");
    if (IsDirectory(settings)) {
        const std::vector<std::string> files = ListXmlFiles(settings);
        const std::vector<std::string> rows = StatusListPorts();
        for (size_t row = 0; row < rows.size(); ++row) {
            const std::string& portKey = rows[row];
            const std::string file = row < files.size() ? files[row] : "";
            Report("[Source: tolvoSMS - frmMain:UpdateStatusAll]",
                   UpdateStatusAll(portKey, file, "Not Started"));
            if (PortNumberOf(portKey)) note(DeleteModemInfo(install, portKey));
        }
    }
    LoadConfigComPort();
    if (!failures.empty()) return Error{failures};
    return Ok();
}

// ---- Status monitor ----------------------------------------------------------------------

void PortPages::StartRefresh() {
    lastSignalRefresh_ = std::chrono::steady_clock::now();
    Timer1.start();
}

void PortPages::StopRefresh() {
    Timer1.stop();
}

void PortPages::RefreshTick() {
    if (refreshing_ || cboPort->count() == 0) return;
    refreshing_ = true;
    LoadStatusList();
    if (std::chrono::steady_clock::now() - lastSignalRefresh_ >= kSignalRefresh) RefreshSignal();
    refreshing_ = false;
}

void PortPages::LoadStatusList() {
    const StatusList list = LoadStatus(host_.InstallFolder());
    const QSignalBlocker quiet(ListView2);
    ListView2->clear();
    for (const StatusRow& row : list.rows) {
        AddStatusRow(row.port, row.status);
        QTreeWidgetItem* item = ListView2->topLevelItem(ListView2->topLevelItemCount() - 1);
        if (!selectedPort_.isEmpty() && item->text(0) == selectedPort_) {
            ListView2->setCurrentItem(item);
        }
    }
    std::set<std::string> errors(list.errors.begin(), list.errors.end());
    ReportNewErrors("[Source: tolvoSMS - frmMain:LoadStatus]", errors, statusErrors_);
    const std::optional<BridgeReport> bridge = ReadBridgeReport(host_.InstallFolder());
    lblBridge->setVisible(bridge.has_value());
    if (bridge) lblBridge->setText(Q(FormatBridgeLine(*bridge)));
}

void PortPages::ReportNewErrors(const char* sourceTag, const std::set<std::string>& errors,
                                std::set<std::string>& reported) {
    // The refresh reads the same files every few seconds: a box each time would leave the
    // operator no time to mend the file. Each fault is said once, and again if it comes back.
    for (const std::string& error : errors) {
        if (!reported.contains(error)) host_.ReportError(sourceTag, Q(error));
    }
    reported = errors;
}

void PortPages::RefreshSignal() {
    const std::string portKey = Trim(S(cboPort->currentText()));
    const Result<FieldStrength> strength = LoadFieldStrength(host_.InstallFolder(), portKey);
    std::set<std::string> errors;
    if (!strength) errors.insert(strength.error());
    ReportNewErrors("[Source: tolvoSMS - frmMain:LoadFieldStrength]", errors, signalErrors_);
    if (strength && strength->found) signalStrength_ = strength->value;
    errors.clear();
    const Result<ModemInfoFile> info = LoadModemInfo(host_.InstallFolder(), portKey);
    if (!info) errors.insert(info.error());
    ReportNewErrors("[Source: tolvoSMS - frmMain:LoadModemInfo]", errors, modemInfoErrors_);
    if (info) ShowModemInfo(portKey, *info);
    ShowSignal();
    lastSignalRefresh_ = std::chrono::steady_clock::now();
}

void PortPages::ShowModemInfo(const std::string& portKey, const ModemInfoFile& info) {
    txtModemInfo->setText(Q(info.found ? ModemText(info.info) : ModemNotStartedText(portKey)));
}

void PortPages::ShowSignal() {
    const SignalBar bar = SignalBarFor(signalStrength_);
    ProgressBar1->setVisible(true);
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(bar.value);
    ProgressBar1->setFormat(bar.text.empty() ? QString("%p%") : Q(bar.text));
    ProgressBar1->setStyleSheet(
        QString("QProgressBar { border: 1px solid gray; text-align: center; }"
                " QProgressBar::chunk { background-color: rgb(%1, %2, %3); }")
            .arg(bar.colour.red)
            .arg(bar.colour.green)
            .arg(bar.colour.blue));
}

void PortPages::cboPort_Click() {
    const std::string portKey = Trim(S(cboPort->currentText()));
    signalStrength_ = 0;
    txtModemInfo->clear();
    const Result<FieldStrength> strength = LoadFieldStrength(host_.InstallFolder(), portKey);
    if (!strength) Report("[Source: tolvoSMS - frmMain:cboPort_Click]", Error{strength.error()});
    if (strength && strength->found) signalStrength_ = strength->value;
    const Result<ModemInfoFile> info = LoadModemInfo(host_.InstallFolder(), portKey);
    if (!info) Report("[Source: tolvoSMS - frmMain:LoadModemInfo]", Error{info.error()});
    if (info) ShowModemInfo(portKey, *info);
    ShowSignal();
}

// ---- Test message ------------------------------------------------------------------------

void PortPages::cmdSend_Click() {
    Report("[Source: tolvoSMS - frmMain:cmdSend_Click]", SendTestMessage());
}

Status PortPages::SendTestMessage() {
    MessageBoxes& boxes = host_.Boxes();
    QWidget* window = host_.Window();
    const std::string portKey = Trim(S(cboPort->currentText()));
    const std::string dest = Trim(S(txtDest->text()));
    const std::string text = Trim(S(txtMsg->toPlainText()));
    if (cboPort->count() == 0 || portKey.empty()) {
        boxes.Warn(window, "Please Select COM Port!");
        return Ok();
    }
    if (dest.empty()) {
        boxes.Inform(window, "Please Enter destination mobile no");
        return Ok();
    }
    if (!dest.starts_with('+')) {
        boxes.Warn(window,
                   "Please enter destination mobile no in international format.\r\n(eg. "
                   "+914402776190)");
        return Ok();
    }
    if (text.empty()) {
        boxes.Inform(window, "Please Enter Message");
        return Ok();
    }
    if (const Status key = CheckPortKey(portKey); !key) return key;
    const int port = *PortNumberOf(portKey);
    const std::string folder = PortQueueFolder(workingDataFolder_, port);
    const int counter = messageCounter_.Next();
    if (!EngineRuns(host_.InstallFolder(), port)) {
        boxes.Inform(window, Q("Modem is not running on " + portKey +
                               "\r\n. Start port and  send message."));
        return Ok();
    }
    const LocalTime now = SystemClock().Now();
    const Result<WriteOutcome> written =
        WriteRecord(folder, CounterRecordName(counter, now), RecordKind::Queued,
                    {dest, text, GeneralDateTime(now)}, Existing::Keep);
    if (!written) {
        Report("[Source: tolvoSMS - frmMain:CreateOutMsg]", Error{written.error()});
        return Ok();
    }
    if (*written == WriteOutcome::Written) boxes.Inform(window, "Message sent!");
    return Ok();
}

}  // namespace tolvo::console
