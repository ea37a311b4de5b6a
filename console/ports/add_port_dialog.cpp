#include "console/ports/add_port_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "common/paths.h"
#include "common/xml_file.h"
#include "console/ports/run_control.h"
#include "desktop/message_boxes.h"

namespace tolvo::console {

namespace {

const QString kSaveTag = "[Source: tolvoSMS - frmAddCom:cmdOK_Click]";

QString InternationalFormatWarning(const QString& what) {
    return "Please enter " + what + " in international format\r\n(eg. +914402776190)!";
}

}  // namespace

FrmAddCom::FrmAddCom(PortDialogContext context, const QStringList& configured)
    : PortDialogBase(std::move(context), "Add Port", "frmAddCom",
                     "configuration_and_settings\\portconfiguration\\addport.htm"),
      cboComPort(new QComboBox) {
    cboComPort->setObjectName("cboComPort");
    cboComPort->setAccessibleName("COM Port:");
    cboComPort->addItems(OfferedPorts(configured));
    cboComPort->setCurrentIndex(-1);
    AddPortRow("COM Port:", cboComPort);
    const QRegularExpression number("[0-9+]*");
    txtOwnNum->setValidator(new QRegularExpressionValidator(number, txtOwnNum));
    txtSMSC->setValidator(new QRegularExpressionValidator(number, txtSMSC));
}

QStringList FrmAddCom::OfferedPorts(const QStringList& configured) {
    QStringList offered;
    for (int port = 1; port <= kMaxPort; ++port) {
        const QString key = QString("COM%1").arg(port);
        if (!configured.contains(key)) offered << key;
    }
    return offered;
}

bool FrmAddCom::CheckNumbers() {
    if (!txtOwnNum->text().trimmed().startsWith('+')) {
        Boxes().Warn(this, InternationalFormatWarning("own number"));
        return false;
    }
    if (!txtSMSC->text().trimmed().startsWith('+')) {
        Boxes().Warn(this, InternationalFormatWarning("SMSC number"));
        return false;
    }
    return true;
}

void FrmAddCom::Save() {
    if (cboComPort->currentIndex() < 0) {
        Boxes().Warn(this, "Select COM Port!");
        return;
    }
    if (!CheckNumbers()) return;
    if (!Boxes().AskYesNo(this, "Save port settings?")) return;
    DefaultOutMsgCnt();
    const std::string portKey = cboComPort->currentText().trimmed().toStdString();
    bool existed = false;
    const Status written = WritePortFiles(portKey, existed);
    if (!written) {
        ReportFailure(kSaveTag, written.error());
        return;
    }
    if (existed) {
        Boxes().Warn(this,
                     QString::fromStdString("Settings for port " + portKey + " already exists!"));
        return;
    }
    Boxes().Plain(this, "Configuration saved!");
    accept();
}

Status FrmAddCom::WritePortFiles(const std::string& portKey, bool& existed) {
    const std::string& install = Context().installFolder;
    if (const Status made = CreateFolders(install, {"Settings"}); !made) return made;
    XmlDocument document = NewXmlDocument("Settings");
    pugi::xml_node root = document.root();
    root.append_child("ComPort").text().set(portKey.c_str());
    root.append_child("Status").text().set("Not Started");
    for (const auto& [element, value] : ControlValues()) {
        root.append_child(element.c_str()).text().set(value.c_str());
    }
    if (DeliveryReportsTicked()) root.append_child("DlvRpt").text().set("1");
    const Result<WriteOutcome> outcome =
        WriteXmlFile(ResolvePath(install, "Settings/Port" + portKey + ".xml"), root,
                     Durability::Flushed, Existing::Keep);
    if (!outcome) return Error{outcome.error()};
    existed = *outcome == WriteOutcome::NameTaken;
    if (!existed) {
        if (const Status made = MakePortFolders(Context().dataFolder, portKey); !made) return made;
    }
    return CreateFieldStrengthFile(install, portKey);
}

}  // namespace tolvo::console
