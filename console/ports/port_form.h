// The controls that "Add Port" and "Edit Port" share, and the port files both dialogs write.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tolvo::console {

class MessageBoxes;

// What a port dialog needs from the main window.
struct PortDialogContext {
    QWidget* owner = nullptr;
    MessageBoxes* boxes = nullptr;
    std::string installFolder;
    std::string dataFolder;  // the text of txtInbox, ending in "/"
    std::function<void(const QString& topic)> openHelp;
};

// Func from "Receive Messages" and "Send Messages"; Log from "In/Out Messages" and "Error
// Messages"; the "Function" column's text of a Func value.
std::string FuncValue(bool receive, bool send);
std::string LogValue(bool messages, bool errors);
std::string FuncText(const std::string& func);

// The port's folders below the data folder. A port folder that exists is taken as it is: its
// IN and OUT (or logs) are not checked, the engine makes what it misses when it starts.
Status MakePortFolders(const std::string& dataFolder, const std::string& portKey);
// SettingsFS/FSPort<key>.xml with FS "0", only when it is missing.
Status CreateFieldStrengthFile(const std::string& installFolder, const std::string& portKey);

// The frames of both dialogs; "Port Settings" has a first row for the port (a list in "Add
// Port", a label in "Edit Port").
class PortDialogBase : public QDialog {
    Q_OBJECT
  public:
    PortDialogBase(PortDialogContext context, const QString& title, const QString& objectName,
                   const QString& helpTopic);

    // Element name and value of each control, in the order of a new settings file from
    // `Baud` on. A list with no entry chosen and an option pair with none chosen are left out,
    // so a save keeps what the file holds.
    std::vector<std::pair<std::string, std::string>> ControlValues() const;
    // Selects an entry, ticks a box, fills a text; false when `value` is not one of a list's
    // entries (the control is then left without a choice).
    bool ShowValue(const std::string& element, const std::string& value);
    // An empty "Bulk Outgoing" box becomes "5".
    void DefaultOutMsgCnt();
    // "Delivery Reports" ticked: `DlvRpt` "1". The element is written only when ticked or
    // already there, so a file that never had it keeps the older layout.
    bool DeliveryReportsTicked() const;

  protected:
    void AddPortRow(const QString& caption, QWidget* control);
    void ReportFailure(const QString& sourceTag, const std::string& description);
    MessageBoxes& Boxes() const { return *context_.boxes; }
    const PortDialogContext& Context() const { return context_; }

    QLineEdit* const txtOwnNum;
    QLineEdit* const txtSMSC;
    QLineEdit* const txtPIN;
    QLineEdit* const txtOutMsgCnt;
    QPushButton* const cmdOK;

  private:
    void BuildLayout();
    virtual void Save() = 0;

    PortDialogContext context_;
    QString helpTopic_;
    QGridLayout* portSettingsGrid_ = nullptr;
    QComboBox* const cboBaud;
    QComboBox* const cboDataBits;
    QComboBox* const cboParity;
    QComboBox* const cboStopBits;
    QComboBox* const cboMsgValidity;
    QCheckBox* const chkDlvRpt;
    QRadioButton* const optSplit;
    QRadioButton* const optTrunc;
    QRadioButton* const optSIM;
    QRadioButton* const optPH;
    QButtonGroup* const memoryGroup_;
    QCheckBox* const chkRecv;
    QCheckBox* const chkSend;
    QCheckBox* const chkMsgs;
    QCheckBox* const chkError;
    QPushButton* const cmdCancel;
    QPushButton* const cmdHelp;
};

}  // namespace tolvo::console
