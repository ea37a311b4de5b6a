// FrmLogin ("Security"): the password asked for at start-up, or made at the first start.
#pragma once

#include <QDialog>
#include <string>

#include "console/start/security_settings.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvo::console {

class MessageBoxes;

enum class LoginMode {
    Login,           // Security.xml holds the password to type
    CreatePassword,  // no usable Security.xml: the password typed twice makes it
};

class FrmLogin : public QDialog {
    Q_OBJECT
  public:
    FrmLogin(std::string installFolder, LoginMode mode, MessageBoxes& boxes, HashCost cost,
             QWidget* parent = nullptr);

    LoginMode Mode() const { return mode_; }

  private:
    void OkClicked();
    bool CheckPassword(const QString& typed);
    bool CreatePassword(const QString& typed);
    void ReportError(const char* handler, const std::string& description);

    const std::string installFolder_;
    const LoginMode mode_;
    MessageBoxes& boxes_;
    const HashCost cost_;
    QGroupBox* const frame10_;
    QLabel* const lblPwd_;
    QLabel* const lblCPwd_;
    QLineEdit* const txtPwdPre_;
    QLineEdit* const txtCPwdPre_;
    QPushButton* const cmdOKPre_;
    QPushButton* const cmdCancelPre_;
};

}  // namespace tolvo::console
