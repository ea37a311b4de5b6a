#include "console/main_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/program_info.h"
#include "console/console_files.h"
#include "console/ports/port_pages.h"
#include "console/preferences_page.h"
#include "console/rules/keyword_rules_page.h"
#include "console/schedule/scheduler_page.h"
#include "console/sending/command_line_page.h"
#include "console/start/password_prompt.h"
#include "console/tray.h"
#include "desktop/accessibility.h"
#include "desktop/app_icons.h"
#include "desktop/console_log.h"
#include "desktop/help_topics.h"
#include "desktop/help_window.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

namespace {

ConsoleEnvironment EnvironmentOf(std::string installFolder, MessageBoxes& boxes) {
    ConsoleEnvironment environment;
    environment.installFolder = std::move(installFolder);
    environment.boxes = &boxes;
    return environment;
}

}  // namespace

FrmMain::FrmMain(std::string installFolder, MessageBoxes& boxes, QWidget* parent)
    : FrmMain(EnvironmentOf(std::move(installFolder), boxes), parent) {}

FrmMain::FrmMain(ConsoleEnvironment environment, QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      boxes_(*environment_.boxes),
      dialogs_(environment_.dialogs ? *environment_.dialogs : modalDialogs_),
      clock_(environment_.clock ? *environment_.clock : systemClock_) {
    setObjectName("frmMain");
    setWindowTitle("tolvoSMS");
    ExposeAsApplicationWindow(*this);
    setWindowIcon(ConsoleIcon());
    // No maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    trayAvailable_ = environment_.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (!environment_.help) environment_.help = ShowHelpTopic;
    BuildTabs();
    resize(sizeHint().expandedTo(QSize(640, 480)));
}

FrmMain::~FrmMain() = default;

QString FrmMain::TagId() const {
    return commandLine_->TagId();
}

void FrmMain::BuildTabs() {
    portPages_ = new PortPages(*this, this);
    // The port dialogs run as every other dialog of the window, so tests answer them too.
    portPages_->SetDialogRunner([this](QDialog& dialog) { return dialogs_.Run(dialog); });
    preferences_ = new PreferencesPage(*this, environment_.hashCost);
    preferences_->SetDialogRunner([this](QDialog& dialog) { return dialogs_.Run(dialog); });
    keywordRules_ = new KeywordRulesPage(*this);
    // In force at once, without undoing boxes ticked but not yet applied.
    connect(preferences_, &PreferencesPage::SecurityChanged, this, [this] { ReadSecurity(); });

    tabs_ = Named(new QTabWidget, "SSTab1", "SSTab1");
    tabs_->setUsesScrollButtons(false);  // all eight captions in view
    auto* configuration = new QWidget;
    configuration->setObjectName("tabConfiguration");
    auto* configurationLayout = new QVBoxLayout(configuration);
    configurationLayout->addWidget(portPages_->PortsFrame(), 1);
    configurationLayout->addWidget(portPages_->MessageFolderFrame());
    auto* diagnostics = new QWidget;
    diagnostics->setObjectName("tabDiagnostics");
    auto* diagnosticsLayout = new QVBoxLayout(diagnostics);
    diagnosticsLayout->addWidget(portPages_->DiagnosticsFrame(), 1);
    diagnosticsLayout->addWidget(portPages_->TestMessageFrame(), 1);
    auto* about = new QWidget;
    about->setObjectName("tabAbout");
    lblAbout_ = ShowsInformation(Named(new QLabel, "lblAbout", "About"));
    lblAbout_->setAlignment(Qt::AlignCenter);
    lblAbout_->setWordWrap(true);
    lblAbout_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    (new QVBoxLayout(about))->addWidget(lblAbout_);

    tabs_->addTab(portPages_->ServicesTab(), "Services");
    tabs_->addTab(configuration, "Configuration");
    tabs_->addTab(preferences_, "Preferences");
    tabs_->addTab(diagnostics, "Diagnostics");
    commandLine_ = new CommandLinePage(
        *this, [this](QDialog& dialog) { return dialogs_.Run(dialog); }, this);
    tabs_->addTab(commandLine_->Tab(), "Command Line");
    tabs_->addTab(keywordRules_, "Incoming Rules");
    scheduler_ = new SchedulerPage(*this, dialogs_, clock_);
    if (!environment_.crontab.empty()) scheduler_->SetCrontabCommand(environment_.crontab);
    tabs_->addTab(scheduler_, "Scheduler");
    // The program task list is asked afresh whenever the operator turns to the tab.
    const auto loadSchedules = [this](int tab) {
        if (tabs_->tabText(tab) != "Scheduler") return;
        scheduler_->LoadScripts();
        scheduler_->LoadScheduleExe();
    };
    connect(tabs_, &QTabWidget::currentChanged, this, loadSchedules);
    connect(tabs_, &QTabWidget::tabBarClicked, this, [this, loadSchedules](int tab) {
        if (tab == tabs_->currentIndex()) loadSchedules(tab);
    });
    tabs_->addTab(about, "About");
    // SSTab1_Click: every change of tab empties the keyword editor and reads its lists again.
    connect(tabs_, &QTabWidget::currentChanged, keywordRules_, &KeywordRulesPage::ResetOnTabClick);

    cmdHelp_ = NamedButton("cmdHelp", "&Help");
    cmdShutdown_ = NamedButton("cmdShutdown", "Sh&utdown");
    connect(cmdHelp_, &QPushButton::clicked, this,
            [this] { OpenHelp(help_topics::TabTopic(tabs_->currentIndex())); });
    connect(cmdShutdown_, &QPushButton::clicked, this, &FrmMain::Shutdown);
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, cmdHelp_, &QPushButton::click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdHelp_);
    buttons->addWidget(cmdShutdown_);
    layout->addLayout(buttons);
}

void FrmMain::Load() {
    CentreOnScreen(*this);
    portPages_->LoadPathConn();
    if (!firstLoadDone_) {
        MakeTray();
        firstLoadDone_ = true;
        PrepareSettings();
    }
    portPages_->LoadConfigComPort();
    LoadSecurity();
    portPages_->DisableRunStop();
    tabs_->setCurrentIndex(0);
    keywordRules_->Load();
    lblAbout_->setText(AboutText());
    portPages_->StartRefresh();
}

void FrmMain::Open() {
    Load();
    showNormal();
    raise();
    activateWindow();
}

void FrmMain::MakeTray() {
    if (!trayAvailable_) return;
    tray_ = std::make_unique<FrmSysTray>(ConsoleIcon());
    tray_->AddMenuItem("&Open", "Open", true);
    tray_->AddMenuItem("&Shutdown", "Shutdown", false);
    tray_->AddMenuItem("&Help", "Help", false);
    tray_->SetToolTip("tolvoSMS");
    connect(tray_.get(), &FrmSysTray::MenuClick, this,
            [this](int, const QString& key) { TrayMenuClicked(key); });
    connect(tray_.get(), &FrmSysTray::SysTrayDoubleClick, this, [this](int) {
        if (isVisible()) BringToFront();
    });
    tray_->Show();
}

// Every port begins the run as "Not Started"; a first installation gets its folders.
void FrmMain::PrepareSettings() {
    const std::string& install = InstallFolder();
    if (IsDirectory(ResolvePath(install, "Settings"))) {
        // Running engines keep their statuses: the list shows them as running.
        for (const std::string& error : ResetPortStatuses(install, Sweep::StoppedPortsOnly)) {
            Report("frmMain:UpdateRunStatus", error);
        }
        return;
    }
    if (const Status made = CreateSettingsFolders(install); !made) {
        Report("frmMain:Form_Load", made.error());
    }
}

void FrmMain::LoadSecurity() {
    if (ReadSecurity()) preferences_->ShowFlags(security_.flags);
}

bool FrmMain::ReadSecurity() {
    const Result<SecuritySettings> loaded = tolvo::console::LoadSecurity(InstallFolder());
    if (!loaded) {
        Report("frmMain:LoadSecurity", loaded.error());
        return false;
    }
    // A missing file changes nothing.
    if (!loaded->exists) return false;
    security_ = *loaded;
    return true;
}

bool FrmMain::AskPassword(GuardFlag flag) {
    const std::string* value = nullptr;
    switch (flag) {
        case GuardFlag::Shutdown:
            value = &security_.flags.sdsms;
            break;
        case GuardFlag::Configuration:
            value = &security_.flags.sconf;
            break;
        case GuardFlag::StartStopPort:
            value = &security_.flags.ssserv;
            break;
    }
    if (value == nullptr || *value != "1") return true;
    const std::string hash = security_.passwordHash;
    FrmSecurity prompt(
        boxes_,
        [&hash](const QString& typed) { return PasswordMatches(hash, typed.toStdString()); }, this);
    dialogs_.Run(prompt);
    return !prompt.Accepted().isEmpty();
}

void FrmMain::ReportError(const QString& sourceTag, const QString& description) {
    const std::string tag = sourceTag.startsWith("[Source:") || sourceTag.startsWith(" [Source:")
                                ? sourceTag.toStdString()
                                : ConsoleSourceTag(sourceTag.toStdString());
    const std::string text = ConsoleErrorReport(description.toStdString(), tag);
    // The report is shown whatever becomes of its record.
    if (const Status logged = CreateSysLog(InstallFolder(), clock_, "", text); !logged) {
        qWarning("tolvoSMS: the system log record was not written: %s", logged.error().c_str());
    }
    boxes_.Fail(this, QString::fromStdString(text));
}

void FrmMain::Report(const char* handler, const std::string& description) {
    ReportError(QString::fromStdString(ConsoleSourceTag(handler)),
                QString::fromStdString(description));
}

void FrmMain::OpenHelp(const QString& topic) {
    environment_.help(this, InstallFolder(), topic);
}

void FrmMain::Shutdown() {
    if (!boxes_.AskYesNo(this, "Shutdown tolvoSMS?")) return;
    LoadSecurity();
    if (!AskPassword(GuardFlag::Shutdown)) return;
    StopEverything();
    portPages_->StopRefresh();
    if (tray_) tray_->Remove();
    ending_ = true;  // from here on a close request closes
    hide();
    emit Ended();
}

// Every engine sees its flag gone and stops; the routing engine follows once no port's flag
// is left.
void FrmMain::StopEverything() {
    const std::string& install = InstallFolder();
    if (!IsDirectory(ResolvePath(install, "Settings"))) return;
    for (const std::string& error : ResetPortStatuses(install)) {
        Report("frmMain:UpdateRunStatus", error);
    }
    std::vector<std::string> errors = DeletePortStartFlags(install);
    for (std::string& error : DeleteModemInfoFiles(install))
        errors.push_back(std::move(error));
    for (const std::string& error : errors)
        Report("frmMain:cmdShutdown_Click", error);
}

void FrmMain::TrayMenuClicked(const QString& key) {
    if (key == "Open") {
        if (isVisible()) {
            BringToFront();
        } else {
            Open();
        }
    } else if (key == "Shutdown") {
        Shutdown();
    } else if (key == "Help") {
        OpenHelp(help_topics::kTray);
    }
}

void FrmMain::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

// Closing hides the window and unloads it: engines and the tray go on. Without a
// notification area there would be no way back, so the window is minimised instead.
void FrmMain::closeEvent(QCloseEvent* event) {
    if (!tray_ && !ending_) {
        event->ignore();
        showMinimized();
        return;
    }
    portPages_->StopRefresh();
    event->accept();
}

QString FrmMain::AboutText() const {
    QStringList lines;
    if (PathExists(ResolvePath(InstallFolder(), "TolvoSMS"))) {
        lines << "tolvoSMS Version : " + QString::fromUtf8(ProjectVersion());
    }
    lines << ""
          << "SMS gateway for GSM modems on serial ports"
          << "Installation folder: " + QString::fromStdString(InstallFolder());
    return lines.join('\n');
}

}  // namespace tolvo::console
