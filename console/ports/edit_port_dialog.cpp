#include "console/ports/edit_port_dialog.h"

#include <QLabel>

#include "common/atomic_file.h"
#include "common/port_files.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "desktop/accessibility.h"
#include "desktop/message_boxes.h"

namespace tolvo::console {

namespace {

const QString kLoadTag = "[Source: tolvoSMS - frmEditCom:LoadComDetails]";
const QString kSaveTag = "[Source: tolvoSMS - frmEditCom:cmdOK_Click]";

// The elements the dialog shows, matched exactly.
constexpr const char* kShown[] = {"Baud", "DataBits", "StopBits",  "Parity",      "OwnNo",
                                  "SMSC", "PIN",      "OutMsgCnt", "MsgValidity", "LongMsg",
                                  "Func", "Log",      "SIMPH",     "DlvRpt"};

bool IsShown(std::string_view name) {
    for (const char* shown : kShown) {
        if (name == shown) return true;
    }
    return false;
}

}  // namespace

FrmEditCom::FrmEditCom(PortDialogContext context, const QString& portKey)
    : PortDialogBase(std::move(context), "Edit Port", "frmEditCom",
                     "configuration_and_settings\\portconfiguration\\editport.htm"),
      portKey_(portKey.toStdString()),
      settingsPath_(PortSettingsPath(Context().installFolder, portKey_)),
      lblComPort(new QLabel(portKey)) {
    lblComPort->setObjectName("lblComPort");
    lblComPort->setAccessibleName(portKey);
    ShowsInformation(lblComPort);
    AddPortRow("COM Port:", lblComPort);
    LoadComDetails();
}

void FrmEditCom::LoadComDetails() {
    if (!PathExists(settingsPath_)) return;
    const Result<XmlDocument> document = ReadXmlFile(settingsPath_);
    if (!document) {
        unreadable_ = true;
        ReportFailure(kLoadTag, document.error());
        return;
    }
    loaded_ = true;
    std::string refused;
    for (const pugi::xml_node child : document->root().children()) {
        if (child.type() != pugi::node_element || !IsShown(child.name())) continue;
        const std::string value = Trim(child.text().get());
        // A value the list does not offer is left unchosen, and a save keeps it as stored.
        if (!ShowValue(child.name(), value)) {
            refused +=
                std::string(refused.empty() ? "" : ", ") + child.name() + " \"" + value + "\"";
        }
    }
    if (!refused.empty()) {
        ReportFailure(kLoadTag, settingsPath_ + ": not among the choices: " + refused);
    }
}

void FrmEditCom::Save() {
    if (!Boxes().AskYesNo(this, "Save changes in port settings?")) {
        reject();
        return;
    }
    DefaultOutMsgCnt();
    if (loaded_ && PathExists(settingsPath_)) {
        Status saved = UpdatePortSettings(settingsPath_, ControlValues());
        if (saved) saved = SetDeliveryReports(settingsPath_, DeliveryReportsTicked());
        if (saved) saved = MakePortFolders(Context().dataFolder, portKey_);
        if (saved) saved = CreateFieldStrengthFile(Context().installFolder, portKey_);
        if (!saved) {
            ReportFailure(kSaveTag, saved.error());
            return;
        }
    } else if (unreadable_) {
        ReportFailure(kSaveTag, settingsPath_ + " could not be read, so nothing was saved");
        return;
    } else if (const Status made = CreateFieldStrengthFile(Context().installFolder, portKey_);
               !made) {
        ReportFailure(kSaveTag, made.error());
        return;
    }
    accept();
}

}  // namespace tolvo::console
