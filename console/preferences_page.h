// The "Preferences" tab: the guard flags ("Password Required"), "Change Password", the
// ignore-message check box, the "Event Programs" the engines run on what happens to a
// message (EventPrograms.xml) and the log retention frame (console/log_retention_frame.h).
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "console/start/security_settings.h"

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
    // How a "..." button chooses a program; default: a file dialog. An empty answer changes
    // nothing.
    using FileChooser = std::function<QString(QWidget* owner)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Shows the programs of EventPrograms.xml (empty boxes when there is none).
    void ShowEventPrograms();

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
    void BrowseEventClicked(QLineEdit* box);  // cmdBrowEvt*_Click
    void SaveEventsClicked();                 // cmdOKEvt_Click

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
    // Sent, Failed, Received, Report: the program boxes and their "..." buttons.
    std::array<QLineEdit*, 4> txtEvt_;
    std::array<QPushButton*, 4> cmdBrowEvt_;
    QPushButton* const cmdOKEvt_;
    DialogRunner runDialog_;
    FileChooser chooseFile_;
};

}  // namespace tolvo::console
