#include "console/start/login_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/console_files.h"
#include "desktop/console_log.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

FrmLogin::FrmLogin(std::string installFolder, LoginMode mode, MessageBoxes& boxes, HashCost cost,
                   QWidget* parent)
    : QDialog(parent),
      installFolder_(std::move(installFolder)),
      mode_(mode),
      boxes_(boxes),
      cost_(cost),
      frame10_(new QGroupBox),
      lblPwd_(Named(new QLabel("Password"), "lblPwd", "Password")),
      lblCPwd_(Named(new QLabel("Confirm Password"), "lblCPwd", "Confirm Password")),
      txtPwdPre_(Named(new QLineEdit, "txtPwdPre", "Password")),
      txtCPwdPre_(Named(new QLineEdit, "txtCPwdPre", "Confirm Password")),
      cmdOKPre_(Named(new QPushButton("&Ok"), "cmdOKPre", "&Ok")),
      cmdCancelPre_(Named(new QPushButton("&Cancel"), "cmdCancelPre", "&Cancel")) {
    setObjectName("FrmLogin");
    setWindowTitle("Security");
    setModal(true);
    const QString caption = mode_ == LoginMode::Login ? "Login" : "Create Password";
    Named(frame10_, "Frame10", caption)->setTitle(caption);
    MakePasswordBox(txtPwdPre_);
    MakePasswordBox(txtCPwdPre_);
    lblPwd_->setBuddy(txtPwdPre_);
    lblCPwd_->setBuddy(txtCPwdPre_);

    auto* fields = new QGridLayout(frame10_);
    fields->addWidget(lblPwd_, 0, 0);
    fields->addWidget(txtPwdPre_, 0, 1);
    fields->addWidget(lblCPwd_, 1, 0);
    fields->addWidget(txtCPwdPre_, 1, 1);
    const bool login = mode_ == LoginMode::Login;
    lblCPwd_->setVisible(!login);
    txtCPwdPre_->setVisible(!login);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOKPre_);
    buttons->addWidget(cmdCancelPre_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame10_);
    layout->addLayout(buttons);
    setTabOrder(txtPwdPre_, txtCPwdPre_);
    setTabOrder(txtCPwdPre_, cmdOKPre_);
    setTabOrder(cmdOKPre_, cmdCancelPre_);

    // Enter in either box is "&Ok"; Escape and the close box cancel, which ends the console.
    cmdOKPre_->setDefault(true);
    connect(cmdOKPre_, &QPushButton::clicked, this, &FrmLogin::OkClicked);
    connect(cmdCancelPre_, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
    CentreOnScreen(*this);

    // Flags that engines which are gone left behind are cleared before anyone logs in; the
    // engines that run (under a service manager, say) go on.
    for (const std::string& error : DeletePortStartFlags(installFolder_, Sweep::StoppedPortsOnly)) {
        ReportError("frmLogin:Form_Load", error);
    }
}

void FrmLogin::OkClicked() {
    const QString typed = Trimmed(txtPwdPre_->text());
    if (typed.isEmpty()) {
        boxes_.Fail(this, "Enter Password!");
        txtPwdPre_->setFocus();
        return;
    }
    const bool done = mode_ == LoginMode::Login ? CheckPassword(typed) : CreatePassword(typed);
    if (done) accept();
}

bool FrmLogin::CheckPassword(const QString& typed) {
    const Result<std::string> hash = LoadPassword(installFolder_);
    if (!hash) {
        ReportError("frmLogin:cmdOKPre_Click", hash.error());
        return false;
    }
    if (PasswordMatches(*hash, typed.toStdString())) return true;
    boxes_.Warn(this, "Invalid  Password!");
    txtPwdPre_->setFocus();
    txtPwdPre_->selectAll();
    return false;
}

bool FrmLogin::CreatePassword(const QString& typed) {
    const QString confirmation = Trimmed(txtCPwdPre_->text());
    if (confirmation.isEmpty()) {
        boxes_.Fail(this, "Confirm Password!");
        txtCPwdPre_->setFocus();
        return false;
    }
    // The one comparison that minds case: the two boxes must agree as typed.
    if (confirmation != typed) {
        boxes_.Fail(this, "Password mismatch!");
        return false;
    }
    const Status created = CreateSecurity(installFolder_, typed.toStdString(), cost_);
    if (!created) {
        ReportError("frmLogin:cmdOKPre_Click", created.error());
        return false;
    }
    return true;
}

// The dialog shows the common error report without writing a system log record.
void FrmLogin::ReportError(const char* handler, const std::string& description) {
    const std::string text = ConsoleErrorReport(description, ConsoleSourceTag(handler));
    boxes_.Fail(this, QString::fromStdString(text));
}

}  // namespace tolvo::console
