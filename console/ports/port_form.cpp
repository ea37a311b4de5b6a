#include "console/ports/port_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/error_report.h"
#include "common/paths.h"
#include "common/xml_file.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

namespace {

QComboBox* MakeList(const QString& objectName, const QString& caption, const QStringList& entries,
                    const QString& chosen) {
    auto* list = Named(new QComboBox, objectName, caption);
    list->addItems(entries);
    list->setCurrentIndex(list->findText(chosen));
    return list;
}

QLineEdit* MakeBox(const QString& objectName, const QString& caption) {
    return Named(new QLineEdit, objectName, caption);
}

QGroupBox* Frame(const QString& title, QLayout* layout) {
    auto* frame = new QGroupBox(title);
    frame->setLayout(layout);
    return frame;
}

}  // namespace

std::string FuncValue(bool receive, bool send) {
    return receive && send ? "3" : receive ? "2" : send ? "1" : "0";
}

std::string LogValue(bool messages, bool errors) {
    return messages && errors ? "3" : messages ? "1" : errors ? "2" : "0";
}

std::string FuncText(const std::string& func) {
    if (func == "0") return "None";
    if (func == "1") return "Send";
    if (func == "2") return "Recv";
    if (func == "3") return "Send/Recv";
    return func;
}

Status MakePortFolders(const std::string& dataFolder, const std::string& portKey) {
    if (dataFolder.empty()) return Ok();
    if (Status made = CreateFolders(dataFolder, {"Msgs", "EMsg"}); !made) return made;
    // What is below a port folder that exists is left as it is.
    const auto missing = [&](std::string_view tree) {
        return !IsDirectory(ResolvePath(dataFolder, std::string(tree) + "/Port" + portKey));
    };
    if (missing("Msgs")) {
        if (Status made =
                CreatePortFolders(dataFolder, portKey, {PortFolder::Received, PortFolder::Queue});
            !made) {
            return made;
        }
    }
    if (Status made = CreateFolders(dataFolder, {"gLogs"}); !made) return made;
    if (!missing("gLogs")) return Ok();
    return CreatePortFolders(dataFolder, portKey,
                             {PortFolder::ReceivedLog, PortFolder::SentLog, PortFolder::FailedLog,
                              PortFolder::SystemLog, PortFolder::DeliveryReportLog});
}

Status CreateFieldStrengthFile(const std::string& installFolder, const std::string& portKey) {
    if (const Status made = CreateFolders(installFolder, {"SettingsFS"}); !made) return made;
    XmlDocument document = NewXmlDocument("FieldStr");
    document.root().append_child("FS").text().set("0");
    const Result<WriteOutcome> written =
        WriteXmlFile(ResolvePath(installFolder, "SettingsFS/FSPort" + portKey + ".xml"),
                     document.root(), Durability::Flushed, Existing::Keep);
    if (!written) return Error{written.error()};
    return Ok();
}

PortDialogBase::PortDialogBase(PortDialogContext context, const QString& title,
                               const QString& objectName, const QString& helpTopic)
    : QDialog(context.owner),
      txtOwnNum(MakeBox("txtOwnNum", "Own Number:")),
      txtSMSC(MakeBox("txtSMSC", "Default SMSC:")),
      txtPIN(MakeBox("txtPIN", "PIN:")),
      txtOutMsgCnt(MakeBox("txtOutMsgCnt", "Bulk Outgoing")),
      cmdOK(Named(new QPushButton("&Save"), "cmdOK", "&Save")),
      context_(std::move(context)),
      helpTopic_(helpTopic),
      cboBaud(MakeList("cboBaud", "Baud Rate:",
                       {"9600", "14400", "19200", "38400", "57600", "115200"}, "19200")),
      cboDataBits(MakeList("cboDataBits", "Data Bits:", {"4", "5", "6", "7", "8"}, "8")),
      cboParity(MakeList("cboParity", "Parity:", {"None", "Odd", "Even", "Mark", "Space"}, "None")),
      cboStopBits(MakeList("cboStopBits", "Stop Bits:", {"1", "1.5", "2"}, "1")),
      cboMsgValidity(MakeList("cboMsgValidity", "Msg Validity:",
                              {"1 Hour", "6 Hour", "12 Hour", "1 Day", "1 Week", "Maximum"},
                              "Maximum")),
      chkDlvRpt(Named(new QCheckBox("Delivery Reports"), "chkDlvRpt", "Delivery Reports")),
      optSplit(Named(new QRadioButton("Split"), "optSplit", "Split")),
      optTrunc(Named(new QRadioButton("Truncate"), "optTrunc", "Truncate")),
      optSIM(Named(new QRadioButton("SIM Memory"), "optSIM", "SIM Memory")),
      optPH(Named(new QRadioButton("Modem Memory"), "optPH", "Modem Memory")),
      memoryGroup_(new QButtonGroup(this)),
      chkRecv(Named(new QCheckBox("Receive Messages"), "chkRecv", "Receive Messages")),
      chkSend(Named(new QCheckBox("Send Messages"), "chkSend", "Send Messages")),
      chkMsgs(Named(new QCheckBox("In/Out Messages"), "chkMsgs", "In/Out Messages")),
      chkError(Named(new QCheckBox("Error Messages"), "chkError", "Error Messages")),
      cmdCancel(Named(new QPushButton("&Cancel"), "cmdCancel", "&Cancel")),
      cmdHelp(Named(new QPushButton("&Help"), "cmdHelp", "&Help")) {
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(true);
    txtPIN->setEchoMode(QLineEdit::Password);
    txtOutMsgCnt->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), txtOutMsgCnt));
    optSplit->setChecked(true);
    optSIM->setChecked(true);
    memoryGroup_->addButton(optSIM);
    memoryGroup_->addButton(optPH);
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    BuildLayout();
    connect(cmdOK, &QPushButton::clicked, this, [this] { Save(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        if (context_.openHelp) context_.openHelp(helpTopic_);
    });
}

void PortDialogBase::BuildLayout() {
    portSettingsGrid_ = new QGridLayout;
    int row = 1;  // row 0: the port
    for (auto [caption, list] : {std::pair{"Baud Rate:", cboBaud},
                                 {"Data Bits:", cboDataBits},
                                 {"Parity:", cboParity},
                                 {"Stop Bits:", cboStopBits}}) {
        portSettingsGrid_->addWidget(Caption(caption, list), row, 0);
        portSettingsGrid_->addWidget(list, row++, 1);
    }
    auto* gsm = new QGridLayout;
    row = 0;
    for (auto [caption, box] : {std::pair<const char*, QWidget*>{"Own Number:", txtOwnNum},
                                {"Default SMSC:", txtSMSC},
                                {"PIN:", txtPIN},
                                {"Msg Validity:", cboMsgValidity}}) {
        gsm->addWidget(Caption(caption, box), row, 0);
        gsm->addWidget(box, row++, 1);
    }
    gsm->addWidget(chkDlvRpt, row, 1);
    auto* longMessage = new QHBoxLayout;
    longMessage->addWidget(optSplit);
    longMessage->addWidget(optTrunc);
    auto* readMessage = new QHBoxLayout;
    readMessage->addWidget(optSIM);
    readMessage->addWidget(optPH);
    auto* functionality = new QVBoxLayout;
    functionality->addWidget(chkRecv);
    functionality->addWidget(chkSend);
    auto* logSettings = new QVBoxLayout;
    logSettings->addWidget(chkMsgs);
    logSettings->addWidget(chkError);
    auto* bulk = new QHBoxLayout;
    bulk->addWidget(Caption("Check for incoming message after sending", txtOutMsgCnt));
    txtOutMsgCnt->setMaximumWidth(60);
    bulk->addWidget(txtOutMsgCnt);
    bulk->addWidget(Caption("messages", txtOutMsgCnt));

    auto* left = new QVBoxLayout;
    left->addWidget(Frame("Port Settings", portSettingsGrid_));
    left->addWidget(Frame("Long Message", longMessage));
    left->addWidget(Frame("Read Message", readMessage));
    auto* right = new QVBoxLayout;
    right->addWidget(Frame("GSM Settings", gsm));
    right->addWidget(Frame("Functionality", functionality));
    right->addWidget(Frame("Log Settings", logSettings));
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(Frame("Bulk Outgoing", bulk));
    layout->addLayout(buttons);
}

void PortDialogBase::AddPortRow(const QString& caption, QWidget* control) {
    portSettingsGrid_->addWidget(Caption(caption, control), 0, 0);
    portSettingsGrid_->addWidget(control, 0, 1);
    // The port first, then the frames in reading order, then the buttons.
    QWidget* const order[] = {control,   cboBaud,  cboDataBits, cboParity,      cboStopBits,
                              txtOwnNum, txtSMSC,  txtPIN,      cboMsgValidity, chkDlvRpt,
                              optSplit,  optTrunc, optSIM,      optPH,          chkRecv,
                              chkSend,   chkMsgs,  chkError,    txtOutMsgCnt,   cmdOK,
                              cmdCancel, cmdHelp};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

std::vector<std::pair<std::string, std::string>> PortDialogBase::ControlValues() const {
    std::vector<std::pair<std::string, std::string>> values;
    const auto addList = [&](const char* element, const QComboBox* list) {
        if (list->currentIndex() >= 0) {
            values.emplace_back(element, list->currentText().trimmed().toStdString());
        }
    };
    const auto addBox = [&](const char* element, const QLineEdit* box) {
        values.emplace_back(element, box->text().trimmed().toStdString());
    };
    addList("Baud", cboBaud);
    addList("DataBits", cboDataBits);
    addList("StopBits", cboStopBits);
    addList("Parity", cboParity);
    addBox("OwnNo", txtOwnNum);
    addBox("SMSC", txtSMSC);
    addBox("PIN", txtPIN);
    addBox("OutMsgCnt", txtOutMsgCnt);
    addList("MsgValidity", cboMsgValidity);
    values.emplace_back("LongMsg", optTrunc->isChecked() ? "0" : "1");
    values.emplace_back("Func", FuncValue(chkRecv->isChecked(), chkSend->isChecked()));
    values.emplace_back("Log", LogValue(chkMsgs->isChecked(), chkError->isChecked()));
    if (optSIM->isChecked() || optPH->isChecked()) {
        values.emplace_back("SIMPH", optSIM->isChecked() ? "SM" : "ME");
    }
    return values;
}

bool PortDialogBase::ShowValue(const std::string& element, const std::string& value) {
    const std::pair<const char*, QComboBox*> lists[] = {
        {"Baud", cboBaud},     {"DataBits", cboDataBits},       {"StopBits", cboStopBits},
        {"Parity", cboParity}, {"MsgValidity", cboMsgValidity},
    };
    for (const auto& [name, list] : lists) {
        if (element != name) continue;
        list->setCurrentIndex(list->findText(Q(value)));
        return list->currentIndex() >= 0;
    }
    const std::pair<const char*, QLineEdit*> boxes[] = {
        {"OwnNo", txtOwnNum}, {"SMSC", txtSMSC}, {"PIN", txtPIN}, {"OutMsgCnt", txtOutMsgCnt}};
    for (const auto& [name, box] : boxes) {
        if (element == name) box->setText(Q(value));
    }
    if (element == "LongMsg") (value == "0" ? optTrunc : optSplit)->setChecked(true);
    if (element == "DlvRpt") chkDlvRpt->setChecked(value == "1");
    if (element == "Func") {
        chkSend->setChecked(value == "1" || value == "3");
        chkRecv->setChecked(value == "2" || value == "3");
    }
    if (element == "Log") {
        chkMsgs->setChecked(value == "1" || value == "3");
        chkError->setChecked(value == "2" || value == "3");
    }
    if (element == "SIMPH") {
        // Neither option for an unknown memory, so a save keeps the stored value.
        memoryGroup_->setExclusive(false);
        optSIM->setChecked(value == "SM");
        optPH->setChecked(value == "ME");
        memoryGroup_->setExclusive(true);
    }
    return true;
}

bool PortDialogBase::DeliveryReportsTicked() const {
    return chkDlvRpt->isChecked();
}

void PortDialogBase::DefaultOutMsgCnt() {
    if (txtOutMsgCnt->text().trimmed().isEmpty()) txtOutMsgCnt->setText("5");
}

void PortDialogBase::ReportFailure(const QString& sourceTag, const std::string& description) {
    Boxes().Fail(this, Q(ErrorReportText(1, description, sourceTag.toStdString())));
}

}  // namespace tolvo::console
