#include "console/rules/keyword_rules_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "common/escape.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "console/main_window_host.h"
#include "desktop/accessibility.h"
#include "desktop/help_topics.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

namespace {

constexpr const char* kRestartNotice =
    "[For changes to take effect you must stop and restart all running ports.]";
constexpr const char* kNewEntry = "<new>";

std::string S(const QString& text) {
    return text.toStdString();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The keyword a rule file stands for, as "New  Keyword" compares it: every ".XML" and ".xml"
// removed, nothing more.
std::string StripXmlEndings(const std::string& fileName) {
    std::string entry = fileName;
    ReplaceAll(entry, ".XML", "");
    ReplaceAll(entry, ".xml", "");
    return entry;
}

std::string InRulesFolder(const std::string& installFolder) {
    return ResolvePath(installFolder, "InRules");
}

std::string InvalidKeySettingsPath(const std::string& installFolder) {
    return ResolvePath(installFolder, "IKeySettings/InvalidKeySettings.xml");
}

// Keys typed into the keyword box arrive upper-cased; a pasted text keeps its case.
class UpperCaseLineEdit final : public QLineEdit {
  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString upper = event->text().toUpper();
        if (event->text().isEmpty() || upper == event->text()) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        QKeyEvent typed(event->type(), event->key(), event->modifiers(), upper,
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QLineEdit::keyPressEvent(&typed);
    }
};

QLabel* Label(const char* name, const QString& caption) {
    return Named(new QLabel(caption), name, caption);
}

QLabel* Tied(QLabel* caption, QWidget* control) {
    caption->setBuddy(control);
    return caption;
}

// The program controls of an "Exe" rule get the window background, the script list the
// button face; the other way round for a script rule.
void PaintField(QWidget* field, bool inUse) {
    QPalette palette = field->palette();
    const QPalette standard = field->style()->standardPalette();
    const QColor colour = inUse ? standard.color(QPalette::Base) : standard.color(QPalette::Button);
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    field->setPalette(palette);
}

}  // namespace

QString KeywordEntryOfFile(const std::string& fileName) {
    const std::string entry = StripXmlEndings(fileName);
    if (EqualsIgnoreCase(entry, "_A_N_Y")) return kAnyMessageEntry;
    return Q(entry);
}

std::string RuleFileOfEntry(const std::string& installFolder, const QString& entry) {
    const QString trimmed = Trimmed(entry);
    const std::string base = trimmed == kAnyMessageEntry ? "_A_N_Y" : S(trimmed);
    return ResolvePath(installFolder, "InRules/" + base + ".xml");
}

QString ScriptEntryOfFile(const std::string& fileName) {
    std::string entry = fileName;
    for (const auto& [ending, label] :
         {std::pair{".VBS", "(VBScript)"}, std::pair{".vbs", "(VBScript)"},
          std::pair{".JS", "(Javascript)"}, std::pair{".js", "(Javascript)"},
          std::pair{".PL", "(Perl)"}, std::pair{".pl", "(Perl)"}}) {
        ReplaceAll(entry, ending, label);
    }
    return Q(entry);
}

QStringList ListScriptEntries(const std::string& installFolder) {
    const std::string folder = ResolvePath(installFolder, "Scripts");
    QStringList entries;
    if (!IsDirectory(folder)) return entries;
    for (const char* ending : {".vbs", ".js", ".pl"}) {
        for (const std::string& name : ListFilesEnding(folder, ending))
            entries << ScriptEntryOfFile(name);
    }
    return entries;
}

// ---------------------------------------------------------------------------------------
// FrmAddKey

FrmAddKey::FrmAddKey(MainWindowHost& host, std::function<void(const QString&)> addEntry,
                     QWidget* parent)
    : QDialog(parent),
      host_(host),
      addEntry_(std::move(addEntry)),
      chkAnyMsg_(Named(new QCheckBox("Any Message"), "chkAnyMsg", "Any Message")),
      txtKey_(Named(new UpperCaseLineEdit, "txtKey", "Keyword")),
      cmdAdd_(NamedButton("cmdAdd", "&Add")),
      cmdCancel_(NamedButton("cmdCancel", "&Cancel")),
      cmdHelpKey_(NamedButton("cmdHelpKey", "&Help")) {
    setObjectName("FrmAddKey");
    setWindowTitle("New  Keyword");
    setAccessibleName("New  Keyword");
    auto* form = new QFormLayout;
    QLabel* keyLabel = Label("lblKey", "&Keyword");
    keyLabel->setBuddy(txtKey_);  // Alt+K
    form->addRow(keyLabel, txtKey_);
    form->addRow(chkAnyMsg_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAdd_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdHelpKey_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setTabOrder(txtKey_, chkAnyMsg_);
    setTabOrder(chkAnyMsg_, cmdAdd_);
    setTabOrder(cmdAdd_, cmdCancel_);
    setTabOrder(cmdCancel_, cmdHelpKey_);
    cmdAdd_->setDefault(true);  // Enter adds, Escape cancels

    chkAnyMsg_->setChecked(PathExists(RuleFileOfEntry(host_.InstallFolder(), kAnyMessageEntry)));
    txtKey_->setEnabled(!chkAnyMsg_->isChecked());
    connect(chkAnyMsg_, &QCheckBox::toggled, this, &FrmAddKey::AnyMessageToggled);
    connect(cmdAdd_, &QPushButton::clicked, this, &FrmAddKey::AddClicked);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelpKey_, &QPushButton::clicked, this,
            [this] { host_.OpenHelp(help_topics::kNewKeyword); });
    PlaceBelowOwner(*this, parent);
}

void FrmAddKey::AnyMessageToggled() {
    txtKey_->clear();
    txtKey_->setEnabled(!chkAnyMsg_->isChecked());
}

void FrmAddKey::AddClicked() {
    const bool anyMessage = chkAnyMsg_->isChecked();
    if (!anyMessage && txtKey_->text().isEmpty()) {
        host_.Boxes().Show(this, {"Please Enter New Keyword or Click Any Message", BoxIcon::Warning,
                                  BoxButtons::Ok, "TolvoSMS"});
        return;
    }
    const QString keyword = Trimmed(txtKey_->text());
    if (!keyword.isEmpty()) {
        // The keyword names a file of InRules: a "/" would put it somewhere else.
        if (keyword.contains('/')) {
            host_.Boxes().Warn(this, "A keyword cannot contain \"/\".");
            return;
        }
        if (KeywordExists(keyword)) {
            host_.Boxes().Inform(this, "Keyword already exists");
            return;
        }
        addEntry_(keyword);
        accept();
        return;
    }
    if (!anyMessage) return;  // only blanks
    if (PathExists(RuleFileOfEntry(host_.InstallFolder(), kAnyMessageEntry))) {
        host_.Boxes().Inform(this, "Any Message already exists");
        return;
    }
    addEntry_(kAnyMessageEntry);
    accept();
}

bool FrmAddKey::KeywordExists(const QString& keyword) const {
    for (const std::string& name : ListXmlFiles(InRulesFolder(host_.InstallFolder()))) {
        if (Q(StripXmlEndings(name)) == keyword) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// KeywordRulesPage

KeywordRulesPage::KeywordRulesPage(MainWindowHost& host, QWidget* parent)
    : QWidget(parent),
      host_(host),
      cboKey_(Named(new QComboBox, "cboKey", "Keyword")),
      txtKeyDesc_(Named(new QPlainTextEdit, "txtKeyDesc", "Description")),
      cboFType_(Named(new QComboBox, "cboFType", "Type")),
      lblScrName_(Label("lblScrName", "Script Name")),
      cboScrName_(Named(new QComboBox, "cboScrName", "Script Name")),
      lblExePath_(Label("lblExePath", "File Name")),
      txtExePath_(Named(new QLineEdit, "txtExePath", "File Name")),
      cmdBrow_(Named(new QPushButton("..."), "cmdBrow", "Browse")),
      cmdInRules_(NamedButton("cmdInRules", "&Save")),
      cmdDelete_(NamedButton("cmdDelete", "&Delete")),
      lblKeyNote_(ShowsInformation(Label("lblKeyNote", ""))),
      chkDM_(Named(new QCheckBox("Delete Message"), "chkDM", "Delete Message")),
      chkSR_(Named(new QCheckBox("Send Response"), "chkSR", "Send Response")),
      txtIText_(Named(new QLineEdit, "txtIText", "Invalid Response Text")),
      cmdIKey_(NamedButton("cmdIKey", "&Apply")) {
    setObjectName("tabIncomingRules");
    chooseFile_ = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, "Select a program");
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildRulesFrame(), 1);
    layout->addWidget(BuildInvalidKeywordFrame());

    connect(cboKey_, &QComboBox::activated, this, &KeywordRulesPage::KeySelected);
    connect(cboFType_, &QComboBox::activated, this, &KeywordRulesPage::TypeSelected);
    connect(cmdBrow_, &QPushButton::clicked, this, &KeywordRulesPage::BrowseClicked);
    connect(cmdInRules_, &QPushButton::clicked, this, &KeywordRulesPage::SaveClicked);
    connect(cmdDelete_, &QPushButton::clicked, this, &KeywordRulesPage::DeleteClicked);
    connect(cmdIKey_, &QPushButton::clicked, this, &KeywordRulesPage::ApplyClicked);
}

QWidget* KeywordRulesPage::BuildRulesFrame() {
    auto* frame = Named(new QGroupBox("Incoming Rules"), "fraIncomingRules", "Incoming Rules");
    txtKeyDesc_->setTabChangesFocus(true);
    txtKeyDesc_->setMaximumHeight(90);
    lblKeyNote_->setWordWrap(true);
    auto* program = new QHBoxLayout;
    program->addWidget(txtExePath_, 1);
    program->addWidget(cmdBrow_);
    auto* form = new QFormLayout;
    // Each caption labels its control, so a screen reader announces the control by it.
    lblScrName_->setBuddy(cboScrName_);
    lblExePath_->setBuddy(txtExePath_);
    form->addRow(Tied(Label("lblKeyword", "Keyword"), cboKey_), cboKey_);
    form->addRow(Tied(Label("lblKeyDesc", "Description"), txtKeyDesc_), txtKeyDesc_);
    form->addRow(Tied(Label("lblFType", "Type"), cboFType_), cboFType_);
    form->addRow(lblScrName_, cboScrName_);
    form->addRow(lblExePath_, program);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblKeyNote_, 1);
    buttons->addWidget(cmdInRules_);
    buttons->addWidget(cmdDelete_);
    auto* layout = new QVBoxLayout(frame);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    return frame;
}

QWidget* KeywordRulesPage::BuildInvalidKeywordFrame() {
    auto* frame =
        Named(new QGroupBox("Invalid Keyword Settings"), "Frame8", "Invalid Keyword Settings");
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(chkDM_);
    boxes->addWidget(chkSR_);
    boxes->addStretch();
    auto* text = new QHBoxLayout;
    text->addWidget(Tied(Label("lblIText", "Invalid Response Text"), txtIText_));
    text->addWidget(txtIText_, 1);
    text->addWidget(cmdIKey_);
    auto* layout = new QVBoxLayout(frame);
    layout->addLayout(boxes);
    layout->addLayout(text);
    return frame;
}

void KeywordRulesPage::Load() {
    FillTypes();
    TypeSelected();
    LoadKey();
    LoadInvalidKeyword();
}

void KeywordRulesPage::ResetOnTabClick() {
    EmptyRuleFields();
    LoadScriptName();
    RebuildKeywordList();
    LoadInvalidKeyword();
}

void KeywordRulesPage::FillTypes() {
    cboFType_->clear();
    cboFType_->addItems({"Exe", "Script"});
    cboFType_->setCurrentIndex(-1);
}

void KeywordRulesPage::EmptyRuleFields() {
    txtKeyDesc_->clear();
    txtExePath_->clear();
    cboScrName_->clear();
    FillTypes();
}

bool KeywordRulesPage::AnyMessageRuleExists() const {
    return PathExists(RuleFileOfEntry(host_.InstallFolder(), kAnyMessageEntry));
}

void KeywordRulesPage::LoadKey() {
    cboKey_->clear();
    const std::string folder = InRulesFolder(host_.InstallFolder());
    if (IsDirectory(folder)) {
        cboKey_->addItem(kNewEntry);
        for (const std::string& name : ListXmlFiles(folder))
            cboKey_->addItem(KeywordEntryOfFile(name));
    }
    cboKey_->setCurrentIndex(-1);
    ShowShadowNote();
}

// With the any-message rule the engine never looks at another rule, so none is offered.
void KeywordRulesPage::RebuildKeywordList() {
    if (!AnyMessageRuleExists()) {
        LoadKey();
        return;
    }
    cboKey_->clear();
    cboKey_->addItems({kNewEntry, kAnyMessageEntry});
    cboKey_->setCurrentIndex(-1);
    ShowShadowNote();
}

void KeywordRulesPage::LoadScriptName() {
    cboScrName_->clear();
    const QStringList entries = ListScriptEntries(host_.InstallFolder());
    cboScrName_->addItems(entries);
    cboScrName_->setCurrentIndex(-1);
    emit ScriptEntriesLoaded(entries);
}

void KeywordRulesPage::LoadKeyDetails() {
    const std::string path = RuleFileOfEntry(host_.InstallFolder(), cboKey_->currentText());
    if (!PathExists(path)) return;
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) {
        Report("frmMain:LoadKeyDetails", document.error());
        return;
    }
    for (const pugi::xml_node child : document->root().children()) {
        const std::string_view name = child.name();
        const QString text = Q(Trim(child.text().get()));
        if (name == "DESC") {
            txtKeyDesc_->setPlainText(text);
        } else if (name == "Type") {
            const int index = text.isEmpty() ? -1 : cboFType_->findText(text);
            if (!text.isEmpty() && index < 0) {
                Report("frmMain:LoadKeyDetails",
                       "the rule's type \"" + S(text) + "\" is neither Exe nor Script: " + path);
                return;
            }
            cboFType_->setCurrentIndex(index);
            TypeSelected();
        } else if (name == "SName" && !text.isEmpty()) {
            const int index = cboScrName_->findText(text);
            if (index < 0) {
                Report("frmMain:LoadKeyDetails", "the rule's script \"" + S(text) +
                                                     "\" is not in the Scripts folder: " + path);
                return;
            }
            cboScrName_->setCurrentIndex(index);
        } else if (name == "ExePath" && !text.isEmpty()) {
            txtExePath_->setText(text);
        }
    }
}

void KeywordRulesPage::LoadInvalidKeyword() {
    const std::string path = InvalidKeySettingsPath(host_.InstallFolder());
    if (!PathExists(path)) return;
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) {
        Report("frmMain:LoadInvalidKeyword", document.error());
        return;
    }
    for (const pugi::xml_node child : document->root().children()) {
        const std::string_view name = child.name();
        const std::string text = Trim(child.text().get());
        if (name == "IKSettDM" && text == "DM") chkDM_->setChecked(true);
        if (name == "IKSettSR" && text == "SR") chkSR_->setChecked(true);
        if (name == "IKRes") txtIText_->setText(Q(Unescape(text)));
    }
}

void KeywordRulesPage::KeySelected() {
    if (cboKey_->currentText() == kNewEntry) {
        txtKeyDesc_->clear();
        txtExePath_->clear();
        cboScrName_->clear();
        FillTypes();
        ShowShadowNote();
        // A fresh dialog each time: it reads the any-message rule when it opens.
        if (addKey_) addKey_->deleteLater();
        addKey_ = new FrmAddKey(
            host_, [this](const QString& entry) { AddEntry(entry); }, host_.Window());
        addKey_->show();  // the main window stays usable
        addKey_->raise();
        addKey_->activateWindow();
        return;
    }
    ShowShadowNote();
    LoadScriptName();
    LoadKeyDetails();
}

void KeywordRulesPage::TypeSelected() {
    const bool program = cboFType_->currentText() == "Exe";
    for (QWidget* control : std::initializer_list<QWidget*>{txtExePath_, cmdBrow_, lblExePath_})
        control->setEnabled(program);
    for (QWidget* control : std::initializer_list<QWidget*>{cboScrName_, lblScrName_})
        control->setEnabled(!program);
    PaintField(txtExePath_, program);
    PaintField(cboScrName_, !program);
    if (!program) LoadScriptName();
}

void KeywordRulesPage::BrowseClicked() {
    const QString chosen = chooseFile_(host_.Window());
    if (!chosen.isEmpty()) txtExePath_->setText(chosen);
}

void KeywordRulesPage::AddEntry(const QString& entry) {
    cboKey_->addItem(entry);
    SelectEntry(entry);
}

void KeywordRulesPage::SelectEntry(const QString& entry) {
    cboKey_->setCurrentIndex(cboKey_->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive));
    KeySelected();
}

// A rule saved while the any-message rule exists is kept in view, and the editor says why
// the engine will not use it.
void KeywordRulesPage::ShowShadowNote() {
    const QString entry = cboKey_->currentText();
    const bool shadowed = !entry.isEmpty() && entry != kNewEntry && entry != kAnyMessageEntry &&
                          AnyMessageRuleExists();
    lblKeyNote_->setText(shadowed ? "While the Any Message rule exists every incoming message "
                                    "runs it, so this rule is not used."
                                  : QString());
}

void KeywordRulesPage::SaveClicked() {
    const QString entry = Trimmed(cboKey_->currentText());
    if (entry.isEmpty() || entry.toUpper() == "<NEW>") {
        host_.Boxes().Warn(host_.Window(), "Please Select valid Keyword!");
        return;
    }
    if (const Status written = WriteRule(RuleFileOfEntry(host_.InstallFolder(), entry)); !written) {
        Report("frmMain:cmdInRules_Click", written.error());
        return;
    }
    host_.Boxes().Warn(host_.Window(), QString("Keyword settings saved!\r\n") + kRestartNotice);
    RebuildKeywordList();
    if (cboKey_->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        cboKey_->addItem(entry);
    }
    SelectEntry(entry);
}

Status KeywordRulesPage::WriteRule(const std::string& path) {
    const std::string type = Trim(S(cboFType_->currentText()));
    const std::string description = Trim(S(txtKeyDesc_->toPlainText()));
    const std::string script = type == "Script" ? Trim(S(cboScrName_->currentText())) : "";
    const std::string program = type == "Exe" ? Trim(S(txtExePath_->text())) : "";
    if (PathExists(path)) {
        // The elements that are there get the new texts; none is added.
        return UpdateXmlFile(path, [&](pugi::xml_node root) {
            SetChildTexts(root, "DESC", description, NameMatch::IgnoreCase);
            SetChildTexts(root, "TYPE", type, NameMatch::IgnoreCase);
            SetChildTexts(root, "SNAME", script, NameMatch::IgnoreCase);
            SetChildTexts(root, "EXEPATH", program, NameMatch::IgnoreCase);
        });
    }
    XmlDocument document = NewXmlDocument("Keyword");
    pugi::xml_node root = document.root();
    root.append_child("DESC").text().set(description.c_str());
    root.append_child("Type").text().set(type.c_str());
    root.append_child("SName").text().set(script.c_str());
    root.append_child("ExePath").text().set(program.c_str());
    const Result<WriteOutcome> written = WriteXmlFile(path, root, Durability::Flushed);
    if (!written) return Error{written.error()};
    return Ok();
}

void KeywordRulesPage::DeleteClicked() {
    const QString entry = Trimmed(cboKey_->currentText());
    if (entry.isEmpty() || entry.toUpper() == "<NEW>") {
        host_.Boxes().Warn(host_.Window(), "Please select Keyword to delete!");
        return;
    }
    const std::string folder = InRulesFolder(host_.InstallFolder());
    if (!IsDirectory(folder)) return;
    const std::string wanted = UpperCase(entry == kAnyMessageEntry ? "_A_N_Y" : S(entry)) + ".XML";
    for (const std::string& name : ListXmlFiles(folder)) {
        if (UpperCase(name) != wanted) continue;
        std::error_code error;
        std::filesystem::remove(folder + "/" + name, error);
        if (error) {
            Report("frmMain:cmdDelete_Click",
                   "cannot delete " + folder + "/" + name + ": " + error.message());
            return;
        }
        EmptyRuleFields();
        LoadKey();
        host_.Boxes().Inform(host_.Window(), QString("Keyword deleted!\r\n") + kRestartNotice);
        return;
    }
}

void KeywordRulesPage::ApplyClicked() {
    if (const Status written = WriteInvalidKeySettings(); !written) {
        Report("frmMain:cmdIKey_Click", written.error());
        return;
    }
    LoadInvalidKeyword();
}

Status KeywordRulesPage::WriteInvalidKeySettings() {
    const std::string path = InvalidKeySettingsPath(host_.InstallFolder());
    const bool reply = chkSR_->isChecked();
    const std::string dm = chkDM_->isChecked() ? "DM" : "";
    const std::string sr = reply ? "SR" : "";
    const std::string response = reply ? Escape(Trim(S(txtIText_->text()))) : "";
    if (PathExists(path)) {
        return UpdateXmlFile(path, [&](pugi::xml_node root) {
            SetChildTexts(root, "IKSettDM", dm, NameMatch::Exact);
            SetChildTexts(root, "IKSettSR", sr, NameMatch::Exact);
            SetChildTexts(root, "IKRes", response, NameMatch::Exact);
        });
    }
    XmlDocument document = NewXmlDocument("IKey");
    pugi::xml_node root = document.root();
    root.append_child("IKSettDM").text().set(dm.c_str());
    root.append_child("IKSettSR").text().set(sr.c_str());
    root.append_child("IKRes").text().set(response.c_str());
    const Result<WriteOutcome> written = WriteXmlFile(path, root, Durability::Flushed);
    if (!written) return Error{written.error()};
    return Ok();
}

void KeywordRulesPage::Report(const char* handler, const std::string& description) {
    host_.ReportError(handler, Q(description));
}

}  // namespace tolvo::console
