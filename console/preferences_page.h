// The "Preferences" tab: the guard flags ("Password Required"), "Change Password" and the
// ignore-message check box, and the log retention frame (console/log_retention_frame.h).
#pragma once

#include <QWidget>
#include <functional>

#include "console/security_settings.h"

class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;

namespace tolvo::console {

class MainWindowHost;

class PreferencesPage : public QWidget {
    Q_OBJECT
  public:
    PreferencesPage(MainWindowHost& host, HashCost cost, QWidget* parent = nullptr);

    // Ticks a box for "1" and clears it for "0"; any other value leaves it as it was.
    void ShowFlags(const GuardFlags& flags);

    // How the routing rules dialog runs; default: exec().
    using DialogRunner = std::function<int(QDialog& dialog)>;
    void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

  signals:
    // Security.xml was changed here; the main window loads it again, so the change is in
    // force for the next guarded operation.
    void SecurityChanged();

  private:
    void ApplyClicked();           // cmdOKPre_Click
    void IgnoreClicked();          // ChkIMsg_Click
    void ChangePasswordClicked();  // cmdOKPwd_Click
    void RoutingRulesClicked();    // cmdRoutingRules_Click
    bool RequireText(QLineEdit* box, const QString& message);

    MainWindowHost& host_;
    const HashCost cost_;
    QCheckBox* const chkSSms_;
    QCheckBox* const chkSDSms_;
    QCheckBox* const chkConf_;
    QCheckBox* const chkSSServ_;
    QPushButton* const cmdOKPre_;
    QLineEdit* const txtOldPwd_;
    QLineEdit* const txtNewPwd_;
    QLineEdit* const txtCPwd_;
    QPushButton* const cmdOKPwd_;
    QCheckBox* const chkIMsg_;
    QPushButton* const cmdRoutingRules_;
    DialogRunner runDialog_;
};

}  // namespace tolvo::console
