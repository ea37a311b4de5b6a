#include "console/start/password_prompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

FrmSecurity::FrmSecurity(MessageBoxes& boxes, std::function<bool(const QString&)> matches,
                         QWidget* owner)
    : QDialog(owner),
      boxes_(boxes),
      matches_(std::move(matches)),
      txtPwd_(Named(new QLineEdit, "txtPwd", "Password")),
      cmdOK_(Named(new QPushButton("&OK"), "cmdOK", "&OK")),
      cmdCancel_(Named(new QPushButton("&Cancel"), "cmdCancel", "&Cancel")) {
    setObjectName("FrmSecurity");
    setWindowTitle("Enter Password");
    setModal(true);
    MakePasswordBox(txtPwd_);
    auto* label = Named(new QLabel("Password"), "lblPwd", "Password");
    label->setBuddy(txtPwd_);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(txtPwd_, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    layout->addLayout(buttons, 1, 0, 1, 2);
    setTabOrder(txtPwd_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);

    // Enter anywhere is "&OK"; Escape and the close box are "&Cancel" (QDialog's reject).
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &FrmSecurity::OkClicked);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    PlaceBelowOwner(*this, owner);
}

void FrmSecurity::OkClicked() {
    const QString typed = Trimmed(txtPwd_->text());
    if (typed.isEmpty()) {
        boxes_.Warn(this, "Invalid Password!");
        txtPwd_->setFocus();
        return;
    }
    if (!matches_(typed)) {
        boxes_.Fail(this, "Invalid Password !");
        txtPwd_->setFocus();
        txtPwd_->selectAll();
        return;
    }
    accepted_ = typed;
    accept();
}

}  // namespace tolvo::console
