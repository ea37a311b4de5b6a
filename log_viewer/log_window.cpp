#include "log_viewer/log_window.h"

#include <QComboBox>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "common/atomic_file.h"
#include "common/error_report.h"
#include "common/paths.h"
#include "desktop/accessibility.h"
#include "desktop/console_log.h"
#include "desktop/help_window.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"
#include "log_viewer/log_database.h"
#include "log_viewer/log_list_model.h"
#include "reports/report_preview.h"

namespace tolvo::log_viewer {

using console::Caption;
using console::ExposeAsApplicationWindow;
using console::Named;
using console::ShowsInformation;

namespace {

constexpr const char* kHelpTopic = "logviewer.htm";
// Writers keep adding records while the window is open: changes are read in one go once the
// folder has been quiet this long, so a burst of records costs one listing.
constexpr int kFollowDelayMs = 300;

constexpr std::array<LogType, 5> kLogTypes = {LogType::Incoming, LogType::Outgoing, LogType::Error,
                                              LogType::System, LogType::DeliveryReport};

}  // namespace

FrmLog::FrmLog(LogViewerEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      environment_(std::move(environment)),
      cboComPort_(Named(new QComboBox(this), "cboComPort", "Port")),
      cboLogType_(Named(new QComboBox(this), "cboLogType", "Log Type")),
      cboArchive_(Named(new QComboBox(this), "cboArchive", "Archive")),
      txtFilter_(Named(new QLineEdit(this), "txtFilter", "Filter")),
      stack_(new QStackedWidget(this)),
      lblStatus_(ShowsInformation(Named(new QLabel(this), "lblStatus", "Status"))),
      cmdHelp_(Named(new QPushButton("&Help", this), "cmdHelp", "&Help")),
      cmdRefreshLog_(Named(new QPushButton("&Refresh", this), "cmdRefreshLog", "&Refresh")),
      cmdClearLog_(Named(new QPushButton("&Clear Log ", this), "cmdClearLog", "&Clear Log ")),
      cmdReport_(
          Named(new QPushButton("&Preview Log Report", this), "cmdReport", "&Preview Log Report")),
      cmdExit_(Named(new QPushButton("&Exit", this), "cmdExit", "&Exit")),
      watcher_(new QFileSystemWatcher(this)),
      followTimer_(new QTimer(this)),
      splash_(new reports::FrmInitRptSplash(this)) {
    setObjectName("FrmLog");
    setWindowTitle("TolvoSMS Log ");
    ExposeAsApplicationWindow(*this);
    BuildWindow();
}

FrmLog::~FrmLog() = default;

QTreeView* FrmLog::BuildList(LogType type, const char* name) {
    LogList& list = List(type);
    list.model = new LogListModel(type, this);
    list.filter = new QSortFilterProxyModel(this);
    list.filter->setSourceModel(list.model);
    list.filter->setFilterKeyColumn(-1);
    list.filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    list.view = Named(new QTreeView(this), name, LogTypeCaption(type));
    list.view->setModel(list.filter);
    // Equal rows let the view lay out 100,000 rows without measuring each.
    list.view->setUniformRowHeights(true);
    list.view->setRootIsDecorated(false);
    list.view->setAllColumnsShowFocus(true);
    list.view->setAlternatingRowColors(true);
    list.view->header()->setStretchLastSection(true);
    const int columns = type == LogType::System ? 1 : 2;
    for (int i = 0; i < columns; ++i)
        list.view->setColumnWidth(i, 150);
    return list.view;
}

void FrmLog::BuildWindow() {
    stack_->setObjectName("stkLogs");
    // Listed in the order of their types; ListView3 is the system log, ListView4 the error log.
    stack_->addWidget(BuildList(LogType::Incoming, "ListView1"));
    stack_->addWidget(BuildList(LogType::Outgoing, "ListView2"));
    stack_->addWidget(BuildList(LogType::Error, "ListView4"));
    stack_->addWidget(BuildList(LogType::System, "ListView3"));
    stack_->addWidget(BuildList(LogType::DeliveryReport, "ListView5"));
    txtFilter_->setPlaceholderText("number or text");
    txtFilter_->setClearButtonEnabled(true);

    auto* top = new QGridLayout;
    // No mnemonic: Alt+P belongs to "&Preview Log Report".
    top->addWidget(Caption("Port", cboComPort_, this), 0, 0);
    top->addWidget(cboComPort_, 0, 1);
    top->addWidget(Caption("&Log Type", cboLogType_, this), 0, 2);
    top->addWidget(cboLogType_, 0, 3);
    top->addWidget(Caption("&Archive", cboArchive_, this), 0, 4);
    top->addWidget(cboArchive_, 0, 5);
    top->addWidget(Caption("&Filter", txtFilter_, this), 0, 6);
    top->addWidget(txtFilter_, 0, 7);
    top->setColumnStretch(7, 1);
    cboComPort_->setMinimumWidth(110);
    cboLogType_->setMinimumWidth(160);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp_);
    buttons->addStretch();
    for (QPushButton* button : {cmdRefreshLog_, cmdClearLog_, cmdReport_, cmdExit_})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(stack_, 1);
    layout->addWidget(lblStatus_);
    layout->addLayout(buttons);
    resize(720, 480);

    // Keyboard order follows the screen: the choices, the list, then the buttons left to right.
    QWidget* order[] = {cboComPort_,
                        cboLogType_,
                        cboArchive_,
                        txtFilter_,
                        List(LogType::Incoming).view,
                        List(LogType::Outgoing).view,
                        List(LogType::Error).view,
                        List(LogType::System).view,
                        List(LogType::DeliveryReport).view,
                        cmdHelp_,
                        cmdRefreshLog_,
                        cmdClearLog_,
                        cmdReport_,
                        cmdExit_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    followTimer_->setSingleShot(true);
    followTimer_->setInterval(kFollowDelayMs);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, followTimer_,
            qOverload<>(&QTimer::start));
    connect(followTimer_, &QTimer::timeout, this, &FrmLog::FollowLog);
    connect(txtFilter_, &QLineEdit::textChanged, this, &FrmLog::ApplyFilter);
    connect(cmdRefreshLog_, &QPushButton::clicked, this, &FrmLog::ShowLog);
    connect(cmdClearLog_, &QPushButton::clicked, this, &FrmLog::ClearShownLog);
    connect(cmdReport_, &QPushButton::clicked, this, &FrmLog::PreviewReport);
    connect(cmdExit_, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        if (environment_.help)
            environment_.help(this, environment_.installFolder, kHelpTopic);
        else
            console::ShowHelpTopic(this, environment_.installFolder, kHelpTopic);
    });
    if (!environment_.help) {
        console::AddHelpKey(this, environment_.installFolder, [] { return QString(kHelpTopic); });
    }
}

void FrmLog::Start() {
    console::CentreOnScreen(*this);
    LoadPathConn();
    LoadComPort();
    for (LogType type : kLogTypes)
        cboLogType_->addItem(LogTypeCaption(type));
    cboLogType_->setCurrentIndex(static_cast<int>(LogType::Outgoing));
    ShowLog();
    // Selecting a type (by mouse or keyboard) loads it; changing the port alone does not.
    connect(cboLogType_, &QComboBox::activated, this, &FrmLog::ShowLog);
    connect(cboArchive_, &QComboBox::activated, this, &FrmLog::ShowLog);
    connect(cboComPort_, &QComboBox::currentIndexChanged, this, &FrmLog::ListArchiveChoices);
    if (dataFolder_.empty()) {
        environment_.boxes->Show(
            this, {"tolvoSMS installation path not set!", console::BoxIcon::Information,
                   console::BoxButtons::Ok, "Log View"});
    }
}

void FrmLog::LoadPathConn() {
    const tolvo::DataFolder data = LoadDataFolder(environment_.installFolder, IOPathChoice::Last);
    dataFolder_ = data.folder;
    if (!data.error.empty()) ReportError("LoadPathConn", data.error);
}

void FrmLog::LoadComPort() {
    const std::vector<std::string> keys = LoadPortKeys(environment_.installFolder);
    for (const std::string& key : keys)
        cboComPort_->addItem(QString::fromStdString(key));
    // The last port of the Settings folder; the console's log only when there is none.
    cboComPort_->setCurrentIndex(keys.size() > 1 ? static_cast<int>(keys.size()) - 2 : 0);
}

LogType FrmLog::SelectedType() const {
    return kLogTypes[static_cast<std::size_t>(
        std::clamp(cboLogType_->currentIndex(), 0, static_cast<int>(kLogTypes.size()) - 1))];
}

const std::vector<LogRow>& FrmLog::Rows(LogType type) const {
    return List(type).model->Rows();
}

int FrmLog::ShownRowCount(LogType type) const {
    return List(type).filter->rowCount();
}

std::string FrmLog::ShownFolder() const {
    if (dataFolder_.empty()) return {};
    return LogFolder(dataFolder_, cboComPort_->currentText().toStdString(), SelectedType());
}

std::string FrmLog::ShownMonth() const {
    return cboArchive_->currentData().toString().toStdString();
}

void FrmLog::ListArchiveChoices() {
    const QString shown = cboArchive_->currentData().toString();
    cboArchive_->clear();
    cboArchive_->addItem("Live folder", QString());
    for (const ArchivedLog& archived : ListArchivedLogs(ShownFolder())) {
        cboArchive_->addItem(QString::fromStdString(archived.caption),
                             QString::fromStdString(archived.month));
    }
    cboArchive_->setCurrentIndex(std::max(0, cboArchive_->findData(shown)));
}

void FrmLog::ShowLog() {
    const LogType type = SelectedType();
    ListArchiveChoices();
    LoadLog(type);
    stack_->setCurrentWidget(List(type).view);
    ApplyFilter();
}

void FrmLog::LoadLog(LogType type) {
    LogList& list = List(type);
    const std::string folder = ShownFolder();
    const std::string month = ShownMonth();
    std::string error;
    LogListing listing = month.empty() ? log_viewer::LoadLog(folder, type)
                                       : LoadArchivedLog(folder, month, type, error);
    if (!error.empty()) ReportError("LoadArchive", error);
    list.model->SetRows(std::move(listing.rows));
    list.files = std::move(listing.files);
    list.skipped = listing.skipped;
    // An archive does not change while it is shown: only the live folder is followed.
    WatchFolder(month.empty() ? folder : std::string());
}

void FrmLog::WatchFolder(const std::string& folder) {
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    watchedFolder_ = folder;
    if (!folder.empty() && PathExists(folder)) watcher_->addPath(QString::fromStdString(folder));
}

void FrmLog::FollowLog() {
    const LogType type = SelectedType();
    LogList& list = List(type);
    const std::string folder = ShownFolder();
    if (folder != watchedFolder_) return;  // the port changed without a reload
    const std::vector<std::string> names = ListXmlFiles(folder);
    // New records sort after the old ones; anything else (a record removed, an older name
    // added) is read afresh.
    const bool appended = names.size() >= list.files.size() &&
                          std::equal(list.files.begin(), list.files.end(), names.begin());
    if (!appended) {
        LoadLog(type);
        UpdateStatus();
        return;
    }
    if (names.size() == list.files.size()) return;
    LogListing added;
    AppendLogFiles(folder, {names.begin() + static_cast<long>(list.files.size()), names.end()},
                   type, added);
    list.model->AppendRows(added.rows);
    list.files.insert(list.files.end(), added.files.begin(), added.files.end());
    list.skipped += added.skipped;
    UpdateStatus();
}

void FrmLog::ApplyFilter() {
    const QString text = console::Trimmed(txtFilter_->text());
    for (LogList& list : lists_)
        list.filter->setFilterFixedString(text);
    UpdateStatus();
}

void FrmLog::UpdateStatus() {
    const LogList& list = List(SelectedType());
    const int all = list.model->rowCount();
    const int shown = list.filter->rowCount();
    const QString records = all == 1 ? QStringLiteral("record") : QStringLiteral("records");
    QString text = shown == all ? QStringLiteral("%1 %2").arg(all).arg(records)
                                : QStringLiteral("%1 of %2 %3").arg(shown).arg(all).arg(records);
    if (list.skipped > 0)
        text += QStringLiteral(", %1 skipped (not a well-formed record)").arg(list.skipped);
    lblStatus_->setText(text);
}

void FrmLog::ClearShownLog() {
    const LogType type = SelectedType();
    if (!ShownMonth().empty()) {
        // An archive is the record of what was: Clear Log never touches one.
        environment_.boxes->Show(
            this, {"An archive cannot be cleared: Clear Log clears the live folder only. Choose "
                   "\"Live folder\" to clear it.",
                   console::BoxIcon::Information, console::BoxButtons::Ok, "Log View"});
        return;
    }
    const Status cleared = ClearLog(ShownFolder());
    if (!cleared) {
        ReportError("cmdClearLog_Click", cleared.error());
        LoadLog(type);  // show what is left
    } else {
        List(type).model->SetRows({});
        List(type).files.clear();
        List(type).skipped = 0;
    }
    UpdateStatus();
}

void FrmLog::PreviewReport() {
    splash_->ShowNow();
    struct HideSplash {
        QWidget* splash;
        ~HideSplash() { splash->hide(); }
    } hide{splash_};

    const LogType type = SelectedType();
    const LogList& list = List(type);
    // The report holds the rows the list shows, so a filtered list prints as it is seen.
    std::vector<LogRow> rows;
    rows.reserve(static_cast<std::size_t>(list.filter->rowCount()));
    for (int i = 0; i < list.filter->rowCount(); ++i)
        rows.push_back(list.model->Rows()[static_cast<std::size_t>(
            list.filter->mapToSource(list.filter->index(i, 0)).row())]);
    if (rows.empty()) return;

    const std::string databasePath = ResolvePath(environment_.installFolder, kLogDatabaseName);
    Result<LogDatabase> database = LogDatabase::Open(databasePath);
    if (!database) {
        ReportError("OpenLogConnection", database.error());
        return;  // there is no table to show the report over
    }
    const Result<int> filled = database->Fill(type, rows);
    if (!filled) {
        ReportError("cmdReport_Click", filled.error());
        return;
    }
    const std::string definition =
        ShippedFilePath(environment_.installFolder, ReportFileName(type));
    const Result<reports::ReportContent> report = reports::LoadReport(definition, databasePath);
    if (!report) {
        ReportError("cmdReport_Click", report.error());
        return;
    }
    splash_->hide();
    if (environment_.report) {
        environment_.report(this, *report);
    } else {
        reports::ReportPreview preview(*report, this);
        preview.exec();
    }
}

void FrmLog::ReportError(const char* step, const std::string& description) {
    const std::string text =
        ErrorReportText(console::kPathFileAccess, description, SourceTag("tolvoLogViewer", step));
    environment_.boxes->Fail(this, QString::fromStdString(text));
}

}  // namespace tolvo::log_viewer
