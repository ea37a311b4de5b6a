#include "console/preferences_page.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/event_settings.h"
#include "common/text.h"
#include "console/log_retention_frame.h"
#include "console/main_window_host.h"
#include "console/rules/routing_rules_dialog.h"
#include "desktop/console_log.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

namespace {

QCheckBox* CheckBox(const QString& name, const QString& caption) {
    return Named(new QCheckBox(caption), name, caption);
}

QLineEdit* PasswordBox(const QString& name, const QString& caption) {
    auto* box = Named(new QLineEdit, name, caption);
    MakePasswordBox(box);
    return box;
}

void ShowFlag(QCheckBox* box, const std::string& value) {
    if (value == "1") box->setChecked(true);
    if (value == "0") box->setChecked(false);
}

// The four events in the order of their rows: caption and the end of the controls' names.
struct EventRow {
    const char* caption;
    const char* name;
};
constexpr EventRow kEventRows[] = {
    {"Sent", "Sent"},
    {"Failed", "Failed"},
    {"Received", "Received"},
    {"Delivery Report", "Report"},
};

std::string Normalised(const QString& text) {
    return UpperCase(Trim(text.toStdString()));
}

}  // namespace

PreferencesPage::PreferencesPage(MainWindowHost& host, HashCost cost, QWidget* parent)
    : QWidget(parent),
      host_(host),
      cost_(cost),
      chkSSms_(CheckBox("chkSSms", "Start tolvoSMS")),
      chkSDSms_(CheckBox("chkSDSms", "Shutdown tolvoSMS")),
      chkConf_(CheckBox("chkConf", "Configuration")),
      chkSSServ_(CheckBox("chkSSServ", "Start/ Stop Port")),
      cmdOKPre_(Named(new QPushButton("&Apply"), "cmdOKPre", "&Apply")),
      txtOldPwd_(PasswordBox("txtOldPwd", "Old Password")),
      txtNewPwd_(PasswordBox("txtNewPwd", "New Password")),
      txtCPwd_(PasswordBox("txtCPwd", "Confirm Password")),
      cmdOKPwd_(Named(new QPushButton("&Change Password"), "cmdOKPwd", "&Change Password")),
      chkIMsg_(CheckBox("chkIMsg", "Ignore messages with unacceptable characters")),
      cmdRoutingRules_(
          Named(new QPushButton("&Routing Rules"), "cmdRoutingRules", "&Routing Rules")),
      cmdOKEvt_(Named(new QPushButton("&Save Event Programs"), "cmdOKEvt", "&Save Event Programs")),
      runDialog_([](QDialog& dialog) { return dialog.exec(); }),
      chooseFile_(
          [](QWidget* owner) { return QFileDialog::getOpenFileName(owner, "Select a program"); }) {
    for (size_t i = 0; i < txtEvt_.size(); ++i) {
        const QString name = QString::fromLatin1(kEventRows[i].name);
        const QString caption = QString::fromLatin1(kEventRows[i].caption);
        txtEvt_[i] = Named(new QLineEdit, "txtEvt" + name, caption + " Program");
        cmdBrowEvt_[i] =
            Named(new QPushButton("..."), "cmdBrowEvt" + name, "Browse " + caption + " Program");
    }
    setObjectName("tabPreferences");
    auto* required =
        Named(new QGroupBox("Password Required"), "fraPasswordRequired", "Password Required");
    auto* requiredLayout = new QVBoxLayout(required);
    for (QCheckBox* box : {chkSSms_, chkSDSms_, chkConf_, chkSSServ_}) {
        requiredLayout->addWidget(box);
    }
    requiredLayout->addStretch();
    requiredLayout->addWidget(cmdOKPre_, 0, Qt::AlignRight);

    auto* change = Named(new QGroupBox("Change Password"), "fraChangePassword", "Change Password");
    auto* changeLayout = new QFormLayout(change);
    changeLayout->addRow("Old Password", txtOldPwd_);
    changeLayout->addRow("New Password", txtNewPwd_);
    changeLayout->addRow("Confirm Password", txtCPwd_);
    changeLayout->addRow(cmdOKPwd_);

    auto* frames = new QHBoxLayout;
    frames->addWidget(required);
    frames->addWidget(change, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkIMsg_);
    bottom->addStretch();
    bottom->addWidget(cmdRoutingRules_);
    auto* events = Named(new QGroupBox("Event Programs"), "fraEventPrograms", "Event Programs");
    auto* eventsLayout = new QGridLayout(events);
    for (size_t i = 0; i < txtEvt_.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* label = new QLabel(QString::fromLatin1(kEventRows[i].caption) + " Program");
        label->setBuddy(txtEvt_[i]);
        eventsLayout->addWidget(label, row, 0);
        eventsLayout->addWidget(txtEvt_[i], row, 1);
        eventsLayout->addWidget(cmdBrowEvt_[i], row, 2);
        QLineEdit* box = txtEvt_[i];
        connect(cmdBrowEvt_[i], &QPushButton::clicked, this,
                [this, box] { BrowseEventClicked(box); });
        connect(box, &QLineEdit::returnPressed, cmdOKEvt_, &QPushButton::click);
    }
    eventsLayout->addWidget(cmdOKEvt_, static_cast<int>(txtEvt_.size()), 1, 1, 2, Qt::AlignRight);
    eventsLayout->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(bottom);
    layout->addWidget(events);
    layout->addWidget(new LogRetentionFrame(host_, this));
    layout->addStretch();
    // Keyboard order: each program box, then its "..." button.
    for (size_t i = 0; i < txtEvt_.size(); ++i) {
        QWidget::setTabOrder(i == 0 ? static_cast<QWidget*>(cmdRoutingRules_) : cmdBrowEvt_[i - 1],
                             txtEvt_[i]);
        QWidget::setTabOrder(txtEvt_[i], cmdBrowEvt_[i]);
    }
    QWidget::setTabOrder(cmdBrowEvt_.back(), cmdOKEvt_);
    connect(cmdOKEvt_, &QPushButton::clicked, this, &PreferencesPage::SaveEventsClicked);
    ShowEventPrograms();

    connect(cmdRoutingRules_, &QPushButton::clicked, this, &PreferencesPage::RoutingRulesClicked);
    connect(cmdOKPre_, &QPushButton::clicked, this, &PreferencesPage::ApplyClicked);
    connect(chkIMsg_, &QCheckBox::clicked, this, &PreferencesPage::IgnoreClicked);
    connect(cmdOKPwd_, &QPushButton::clicked, this, &PreferencesPage::ChangePasswordClicked);
    for (QLineEdit* box : {txtOldPwd_, txtNewPwd_, txtCPwd_}) {
        connect(box, &QLineEdit::returnPressed, cmdOKPwd_, &QPushButton::click);
    }
}

void PreferencesPage::ShowFlags(const GuardFlags& flags) {
    ShowFlag(chkIMsg_, flags.ignoreMsg);
    ShowFlag(chkSSms_, flags.ssms);
    ShowFlag(chkSDSms_, flags.sdsms);
    ShowFlag(chkConf_, flags.sconf);
    ShowFlag(chkSSServ_, flags.ssserv);
}

void PreferencesPage::ShowEventPrograms() {
    const Result<EventProgramSettings> programs = ReadEventPrograms(host_.InstallFolder());
    const EventProgramSettings shown = programs ? *programs : EventProgramSettings{};
    const std::string* values[] = {&shown.sent, &shown.failed, &shown.received, &shown.report};
    for (size_t i = 0; i < txtEvt_.size(); ++i)
        txtEvt_[i]->setText(Q(*values[i]));
}

void PreferencesPage::BrowseEventClicked(QLineEdit* box) {
    const QString chosen = chooseFile_(host_.Window());
    if (chosen.isEmpty()) return;
    box->setText(chosen);
    box->setFocus();
}

void PreferencesPage::SaveEventsClicked() {
    EventProgramSettings programs;
    std::string* values[] = {&programs.sent, &programs.failed, &programs.received,
                             &programs.report};
    for (size_t i = 0; i < txtEvt_.size(); ++i)
        *values[i] = Trim(txtEvt_[i]->text().toStdString());
    if (const Status saved = WriteEventPrograms(host_.InstallFolder(), programs); !saved) {
        host_.ReportError(QString::fromStdString(ConsoleSourceTag("frmMain:cmdOKEvt_Click")),
                          QString::fromStdString(saved.error()));
        return;
    }
    host_.Boxes().Warn(this, "Event programs saved! Engines started from now on run them.");
}

void PreferencesPage::ApplyClicked() {
    const std::string& install = host_.InstallFolder();
    if (!SecurityFileExists(install)) return;
    const GuardChoice choice{chkSSms_->isChecked(), chkSDSms_->isChecked(), chkConf_->isChecked(),
                             chkSSServ_->isChecked()};
    if (const Status applied = ApplyGuardFlags(install, choice); !applied) {
        host_.ReportError(QString::fromStdString(ConsoleSourceTag("frmMain:cmdOKPre_Click")),
                          QString::fromStdString(applied.error()));
        return;
    }
    host_.Boxes().Warn(this, "Settings updated ! ");
    emit SecurityChanged();
}

void PreferencesPage::IgnoreClicked() {
    const std::string& install = host_.InstallFolder();
    if (!SecurityFileExists(install)) return;
    if (const Status applied = ApplyIgnoreMsg(install, chkIMsg_->isChecked()); !applied) {
        host_.ReportError(QString::fromStdString(ConsoleSourceTag("frmMain:ChkIMsg_Click")),
                          QString::fromStdString(applied.error()));
        return;
    }
    emit SecurityChanged();
}

bool PreferencesPage::RequireText(QLineEdit* box, const QString& message) {
    if (!Trimmed(box->text()).isEmpty()) return true;
    host_.Boxes().Fail(this, message);
    box->setFocus();
    return false;
}

void PreferencesPage::RoutingRulesClicked() {
    FrmRoutingRules dialog(host_, host_.Window());
    dialog.Load();
    runDialog_(dialog);
}

void PreferencesPage::ChangePasswordClicked() {
    if (!RequireText(txtOldPwd_, "Enter Old Password!") ||
        !RequireText(txtNewPwd_, "Enter New Password!") ||
        !RequireText(txtCPwd_, "Confirm New Password!")) {
        return;
    }
    const std::string& install = host_.InstallFolder();
    const Result<std::string> stored = LoadPassword(install);
    if (!stored) {
        host_.ReportError(QString::fromStdString(ConsoleSourceTag("frmMain:LoadPassword")),
                          QString::fromStdString(stored.error()));
        return;
    }
    if (!PasswordMatches(*stored, txtOldPwd_->text().toStdString())) {
        host_.Boxes().Warn(this, "Incorrect old password!");
        return;
    }
    if (Normalised(txtNewPwd_->text()) != Normalised(txtCPwd_->text())) {
        host_.Boxes().Warn(this, "New password and Confirm password mismatch!");
        return;
    }
    const Status changed = ChangePassword(install, txtNewPwd_->text().toStdString(), cost_);
    if (!changed) {
        host_.ReportError(QString::fromStdString(ConsoleSourceTag("frmMain:ChangePassword")),
                          QString::fromStdString(changed.error()));
        return;
    }
    host_.Boxes().Warn(this, "Password Changed! ");
    emit SecurityChanged();
}

}  // namespace tolvo::console
