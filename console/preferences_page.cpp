#include "console/preferences_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/text.h"
#include "console/console_log.h"
#include "console/log_retention_frame.h"
#include "console/main_window_host.h"
#include "console/message_boxes.h"
#include "console/routing_rules_dialog.h"
#include "console/widget_names.h"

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
      runDialog_([](QDialog& dialog) { return dialog.exec(); }) {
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
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(bottom);
    layout->addWidget(new LogRetentionFrame(host_, this));
    layout->addStretch();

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
