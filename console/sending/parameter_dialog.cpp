#include "console/sending/parameter_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/text.h"
#include "console/sending/parameter_files.h"
#include "desktop/accessibility.h"
#include "desktop/console_log.h"
#include "desktop/help_topics.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"
#include "sms_modem/pdu/pdu.h"

namespace tolvo::console {

namespace {

constexpr int kSmsLength = 160;

std::string S(const QString& text) {
    return text.toStdString();
}

QPushButton* Button(const char* name, const char* caption) {
    auto* button = NamedButton(name, caption);
    button->setAutoDefault(false);
    return button;
}

QPlainTextEdit* TextBox(const char* name, const char* caption) {
    auto* box = Named(new QPlainTextEdit, name, caption);
    box->setTabChangesFocus(true);
    return box;
}

// A box holds line breaks as LF; the file stores each as CR ("|") + LF.
std::string Stored(const QPlainTextEdit* box) {
    QString text = box->toPlainText();
    text.replace('\n', "\r\n");
    return StoredLines(Trim(S(text)));
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? separator : "") + parts[i];
    return text;
}

std::vector<std::string> SplitNumbers(const std::string& numbers) {
    std::vector<std::string> split;
    size_t start = 0;
    while (start <= numbers.size()) {
        size_t comma = numbers.find(',', start);
        if (comma == std::string::npos) comma = numbers.size();
        split.push_back(numbers.substr(start, comma - start));
        start = comma + 1;
    }
    return split;
}

void FillNames(QListWidget* list, const std::vector<AddressEntry>& entries) {
    for (const AddressEntry& entry : entries)
        list->addItem(Q(entry.name));
}

}  // namespace

ParameterDialog::ParameterDialog(BookContext context, const char* objectName,
                                 const QString& caption, QWidget* nameBox, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      txtTagDesc(TextBox("txtTagDesc", "Description")),
      txtTagMsg(TextBox("txtTagMsg", "Message")),
      cboComPort(Named(new QComboBox, "cboComPort", "Port")),
      List1(Named(new QListWidget, "List1", "Address Book")),
      List2(Named(new QListWidget, "List2", "Message Destination")),
      cmdAddMNo(Button("cmdAddMNo", ">")),
      cmdRemoveMNo(Button("cmdRemoveMNo", "<")),
      lblUsed(ShowsInformation(Named(new QLabel("0"), "lblUsed", "Char Used :"))),
      lblLeft(ShowsInformation(
          Named(new QLabel(QString::number(kSmsLength)), "lblLeft", "Char Left :"))),
      lblParts(ShowsInformation(Named(new QLabel, "lblParts", "SMS Parts :"))),
      cmdOK(Button("cmdOK", "&Save")),
      cmdCancel(Button("cmdCancel", "&Cancel")),
      cmdHelp(Button("cmdHelp", "&Help")) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(true);
    for (int port = 1; port <= 24; ++port)
        cboComPort->addItem("COM" + QString::number(port));
    cboComPort->setCurrentIndex(-1);
    cmdAddMNo->setAccessibleName("Add to Message Destination");
    cmdRemoveMNo->setAccessibleName("Remove from Message Destination");
    cmdOK->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow("Parameter Name", nameBox);
    form->addRow("Description", txtTagDesc);
    form->addRow("Message", txtTagMsg);
    auto* counters = new QHBoxLayout;
    counters->addWidget(Caption("Char Used :", lblUsed));
    counters->addWidget(lblUsed);
    counters->addSpacing(12);
    counters->addWidget(Caption("Char Left :", lblLeft));
    counters->addWidget(lblLeft);
    counters->addSpacing(12);
    counters->addWidget(Caption("SMS Parts :", lblParts));
    counters->addWidget(lblParts, 1);
    form->addRow(QString(), counters);
    form->addRow("Port", cboComPort);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Caption("Address Book", List1));
    left->addWidget(List1);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(cmdAddMNo);
    arrows->addWidget(cmdRemoveMNo);
    arrows->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(Caption("Message Destination", List2));
    right->addWidget(List2);
    lists->addLayout(left, 1);
    lists->addLayout(arrows);
    lists->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(560, 520);

    txtTagMsg->installEventFilter(this);
    connect(txtTagMsg, &QPlainTextEdit::textChanged, this, &ParameterDialog::ShowParts);
    connect(cmdAddMNo, &QPushButton::clicked, this, &ParameterDialog::AddRecipient);
    connect(cmdRemoveMNo, &QPushButton::clicked, this, &ParameterDialog::RemoveRecipient);
    connect(List1, &QListWidget::itemDoubleClicked, this, &ParameterDialog::AddRecipient);
    connect(List2, &QListWidget::itemDoubleClicked, this, &ParameterDialog::RemoveRecipient);
    connect(cmdOK, &QPushButton::clicked, this, [this] { Save(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        if (context_.openHelp) context_.openHelp(help_topics::kParameter);
    });
    ShowParts();
}

QString ParameterDialog::UsedText() const {
    return lblUsed->text();
}

QString ParameterDialog::LeftText() const {
    return lblLeft->text();
}

bool ParameterDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtTagMsg && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty()) CountKey(key->text());
    }
    return QDialog::eventFilter(watched, event);
}

void ParameterDialog::CountKey(const QString& keyText) {
    // Advisory, as the operator has always seen them: the length before the key, never cut.
    const int length = static_cast<int>(txtTagMsg->toPlainText().size());
    if (length >= kSmsLength) return;
    if (keyText == "\b") {
        if (lblUsed->text() == "0") return;
        lblUsed->setText(QString::number(length - 1));
        lblLeft->setText(QString::number(kSmsLength + 1 - length));
    } else {
        lblUsed->setText(QString::number(length + 1));
        lblLeft->setText(QString::number(kSmsLength - 1 - length));
    }
}

void ParameterDialog::ShowParts() {
    QString text = txtTagMsg->toPlainText();
    text.replace('\n', "\r\n");
    Result<std::vector<pdu::EncodedPdu>> parts =
        pdu::EncodeSubmit({.to = "+1", .text = Trim(S(text))});
    if (!parts) {
        lblParts->setText("too long for one message");
        return;
    }
    const bool gsm7 = parts->front().coding == pdu::Coding::Gsm7;
    lblParts->setText(QString("%1 (%2)").arg(parts->size()).arg(gsm7 ? "GSM 7-bit" : "UCS2"));
}

void ParameterDialog::AddRecipient() {
    QListWidgetItem* item = List1->currentItem();
    if (!item || !item->isSelected()) return;
    QString name = Trimmed(item->text());
    for (int i = 0; i < List2->count(); ++i) {
        if (Trimmed(List2->item(i)->text()) == name) return;
    }
    List2->addItem(name);
    delete List1->takeItem(List1->row(item));
}

void ParameterDialog::RemoveRecipient() {
    QListWidgetItem* item = List2->currentItem();
    if (!item || !item->isSelected()) return;
    List1->addItem(item->text());
    delete List2->takeItem(List2->row(item));
}

std::string ParameterDialog::StoredMessage() const {
    return Stored(txtTagMsg);
}

std::string ParameterDialog::StoredDescription() const {
    return Stored(txtTagDesc);
}

void ParameterDialog::ShowStored(const std::string& description, const std::string& message) {
    auto shown = [](const std::string& stored) {
        QString text = Q(RestoredLines(stored));
        text.replace("\r\n", "\n");
        text.replace('\r', '\n');
        return text;
    };
    txtTagDesc->setPlainText(shown(description));
    txtTagMsg->setPlainText(shown(message));
    const int length = static_cast<int>(txtTagMsg->toPlainText().size());
    lblUsed->setText(QString::number(length));
    lblLeft->setText(QString::number(kSmsLength - length));
}

bool ParameterDialog::CheckMessagePortRecipients() {
    if (txtTagMsg->toPlainText().isEmpty()) {
        context_.boxes->Warn(this, "Please Enter Message!");
        txtTagMsg->setFocus();
        return false;
    }
    if (cboComPort->currentIndex() < 0) {
        context_.boxes->Warn(this, "Please Select Port!");
        cboComPort->setFocus();
        return false;
    }
    if (List2->count() == 0) {
        context_.boxes->Warn(this, "Please Add Name from Address Book!");
        return false;
    }
    return true;
}

std::vector<std::string> ParameterDialog::ChosenNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < List2->count(); ++i) {
        names.push_back(UpperCase(Trim(S(List2->item(i)->text()))));
    }
    return names;
}

void ParameterDialog::Fail(const char* handler, const std::string& description) {
    context_.boxes->Fail(
        this, Q(ConsoleErrorReport(description,
                                   ConsoleSourceTag(std::string(FormName()) + ":" + handler))));
}

FrmTagAdd::FrmTagAdd(BookContext context, QWidget* parent)
    : ParameterDialog(std::move(context), "FrmTagAdd", "Add New Parameter",
                      Named(new QLineEdit, "txtTagName", "Parameter Name"), parent),
      txtTagName(findChild<QLineEdit*>("txtTagName")) {
    setTabOrder(txtTagName, txtTagDesc);
    if (std::optional<AddressBookStore> store = OpenConnection(context_, this)) {
        Result<std::vector<AddressEntry>> entries = store->Entries();
        if (entries) {
            FillNames(List1, *entries);
        } else {
            Fail("LoadAddressBook", entries.error());
        }
    }
}

void FrmTagAdd::Save() {
    if (txtTagName->text().isEmpty()) {
        context_.boxes->Warn(this, "Please Enter Parameter Name!");
        txtTagName->setFocus();
        return;
    }
    if (!IsParameterFileName(S(txtTagName->text()))) {
        context_.boxes->Warn(this,
                             "A parameter name cannot be blank, begin with \".\" or "
                             "contain \"/\".");
        txtTagName->setFocus();
        return;
    }
    if (!CheckMessagePortRecipients()) return;
    std::string path = ParameterPath(context_.installFolder, S(txtTagName->text()));
    std::string numbers;
    if (std::optional<AddressBookStore> store = OpenConnection(context_, this)) {
        Result<std::vector<std::string>> found = store->NumbersOf(ChosenNames());
        if (!found) return Fail("LoadMNO", found.error());
        numbers = Joined(*found, ",");
    }
    ParameterFile file{Trim(S(txtTagName->text())), StoredDescription(), StoredMessage(),
                       S(cboComPort->currentText()), numbers};
    // An existing parameter of that name (in any case) stays as it is.
    Result<WriteOutcome> written = WriteParameterFile(path, file, Existing::Keep);
    if (!written) return Fail("cmdOK_Click", written.error());
    accept();
}

FrmTagEdit::FrmTagEdit(BookContext context, const QString& tagId, QWidget* parent)
    : ParameterDialog(std::move(context), "FrmTagEdit", "Edit Parameter",
                      ShowsInformation(Named(new QLabel, "lblTagName", "Parameter Name")), parent),
      lblTagName(findChild<QLabel*>("lblTagName")) {
    LoadTagDetails(tagId);
}

void FrmTagEdit::LoadTagDetails(const QString& tagId) {
    std::string path = ParameterPath(context_.installFolder, S(tagId));
    std::vector<std::string> numbers;
    if (PathExists(path)) {
        Result<ParameterFile> file = ReadParameterFile(path);
        if (!file) return Fail("LoadTagDetails", file.error());
        lblTagName->setText(Q(file->name));
        ShowStored(file->description, file->message);
        cboComPort->setCurrentIndex(cboComPort->findText(Q(file->port)));
        if (!file->numbers.empty()) numbers = SplitNumbers(file->numbers);
    }
    std::optional<AddressBookStore> store = OpenConnection(context_, this);
    if (!store) return;
    Result<std::vector<AddressEntry>> chosen = store->EntriesWithNumbers(numbers, true);
    if (!chosen) return Fail("LoadMName", chosen.error());
    FillNames(List2, *chosen);
    Result<std::vector<AddressEntry>> others = store->EntriesWithNumbers(numbers, false);
    if (!others) return Fail("LoadAddressBook", others.error());
    FillNames(List1, *others);
}

void FrmTagEdit::Save() {
    if (lblTagName->text().isEmpty()) {
        context_.boxes->Warn(this, "Please select Parameter Name from Parameter Configure!");
        return;
    }
    if (!CheckMessagePortRecipients()) return;
    std::string path = ParameterPath(context_.installFolder, S(lblTagName->text()));
    if (!PathExists(path)) return accept();
    std::string numbers;
    if (std::optional<AddressBookStore> store = OpenConnection(context_, this)) {
        Result<std::vector<std::string>> found = store->NumbersOf(ChosenNames());
        if (!found) return Fail("LoadMNO", found.error());
        numbers = Joined(*found, ",");
    }
    ParameterFile file{UpperCase(Trim(S(lblTagName->text()))), StoredDescription(), StoredMessage(),
                       S(cboComPort->currentText()), numbers};
    // Replaced in one rename: a failure leaves the old parameter, never none.
    Result<WriteOutcome> written = WriteParameterFile(path, file, Existing::Replace);
    if (!written) return Fail("cmdOK_Click", written.error());
    accept();
}

}  // namespace tolvo::console
