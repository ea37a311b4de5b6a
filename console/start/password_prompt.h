// FrmSecurity ("Enter Password"): the prompt in front of every guarded operation.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tolvo::console {

class MessageBoxes;

class FrmSecurity : public QDialog {
    Q_OBJECT
  public:
    // `matches` tells whether a typed password is the console password.
    FrmSecurity(MessageBoxes& boxes, std::function<bool(const QString&)> matches, QWidget* owner);

    // The trimmed password the prompt accepted; empty when it was cancelled or closed.
    const QString& Accepted() const { return accepted_; }

  private:
    void OkClicked();

    MessageBoxes& boxes_;
    std::function<bool(const QString&)> matches_;
    QLineEdit* const txtPwd_;
    QPushButton* const cmdOK_;
    QPushButton* const cmdCancel_;
    QString accepted_;
};

}  // namespace tolvo::console
