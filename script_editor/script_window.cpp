#include "script_editor/script_window.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "common/error_report.h"
#include "desktop/accessibility.h"
#include "desktop/console_log.h"
#include "desktop/help_window.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"
#include "script_editor/script_highlighter.h"
#include "script_editor/syntax_check.h"

namespace tolvo::script_editor {

using console::BoxIcon;
using console::Caption;
using console::ExposeAsApplicationWindow;
using console::Named;

namespace {

// Every box of the editor but the list's error box carries the program's title.
const QString kTitle = QStringLiteral("Ostrel");
const char* const kHelpTopic = "script_editor.htm";

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QComboBox* TypeList(QWidget* parent, const QString& name) {
    auto* list = Named(new QComboBox(parent), name, QStringLiteral("Script Type"));
    for (const ScriptType type : kScriptTypes)
        list->addItem(ToQt(TypeName(type)));
    list->setCurrentIndex(-1);
    return list;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = Named(new QPushButton(caption, parent), name, caption);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

ScriptBox::ScriptBox(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
}

bool ScriptBox::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers() & Qt::ControlModifier;
        // QPlainTextEdit keeps every Tab to itself (its own focusNextPrevChild refuses), so
        // the window's focus chain is asked directly.
        if (control && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool forward =
                key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            QWidget::focusNextPrevChild(forward);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

FrmScriptsDetails::FrmScriptsDetails(EditorEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      environment_(std::move(environment)),
      store_(environment_.installFolder, environment_.flush),
      tabs_(Named(new QTabWidget(this), "SSTab1", "")),
      txtSName_(Named(new QLineEdit(this), "txtSName", "Script Name")),
      cboSTypeNew_(TypeList(this, "cboSTypeNew")),
      txtNew_(Named(new ScriptBox(this), "txtNew", "New Script")),
      cmdSave_(Button(this, "cmdSave", "&Save")),
      cmdCheck1_(Button(this, "cmdCheck1", "Chec&k")),
      cmdClose1_(Button(this, "cmdClose1", "&Close")),
      cboSName_(Named(new QComboBox(this), "cboSName", "Script Name")),
      cboSTypeEdit_(TypeList(this, "cboSTypeEdit")),
      txtEdit_(Named(new ScriptBox(this), "txtEdit", "Edit Script")),
      cmdEdit_(Button(this, "cmdEdit", "&Save")),
      cmdCheck_(Button(this, "cmdCheck", "Chec&k")),
      cmdClose_(Button(this, "cmdClose", "&Close")),
      newColours_(new ScriptHighlighter(txtNew_->document())),
      editColours_(new ScriptHighlighter(txtEdit_->document())) {
    setObjectName("FrmScriptsDetails");
    setWindowTitle("Script Editor");
    ExposeAsApplicationWindow(*this);
    tabs_->addTab(BuildNewTab(), "New Script");
    tabs_->addTab(BuildEditTab(), "Edit Script");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    SetTabOrder();

    connect(cmdSave_, &QPushButton::clicked, this, &FrmScriptsDetails::cmdSave_Click);
    connect(cmdEdit_, &QPushButton::clicked, this, &FrmScriptsDetails::cmdEdit_Click);
    connect(cboSName_, &QComboBox::activated, this, &FrmScriptsDetails::cboSName_Click);
    connect(cmdClose1_, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdCheck1_, &QPushButton::clicked, this,
            [this] { CheckScript(cboSTypeNew_, txtNew_, txtSName_->text()); });
    connect(cmdCheck_, &QPushButton::clicked, this,
            [this] { CheckScript(cboSTypeEdit_, txtEdit_, cboSName_->currentText()); });
    connect(cboSTypeNew_, &QComboBox::currentIndexChanged, this,
            [this] { newColours_->SetType(ChosenType(cboSTypeNew_)); });
    connect(cboSTypeEdit_, &QComboBox::currentIndexChanged, this,
            [this] { editColours_->SetType(ChosenType(cboSTypeEdit_)); });
    console::AddHelpKey(this, environment_.installFolder,
                        [] { return QString::fromLatin1(kHelpTopic); });

    LoadScriptName();
    resize(640, 480);
    setFixedSize(sizeHint().expandedTo(QSize(640, 480)));
}

namespace {

// Both tabs: a frame with the script's name and type, its text, and three buttons.
struct ScriptTabParts {
    const char* title;
    const char* frameName;
    const char* nameLabel;
    const char* typeLabel;
    QWidget* name;
    QWidget* type;
    QWidget* text;
    std::array<QPushButton*, 3> buttons;
};

QWidget* BuildScriptTab(QWidget* owner, const ScriptTabParts& parts) {
    auto* page = new QWidget(owner);
    auto* frame = Named(new QGroupBox(parts.title, page), parts.frameName, parts.title);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(
        Named(Caption("Script Name", parts.name, frame), parts.nameLabel, "Script Name"), 0, 0);
    grid->addWidget(parts.name, 0, 1);
    grid->addWidget(
        Named(Caption("Script Type", parts.type, frame), parts.typeLabel, "Script Type"), 1, 0);
    grid->addWidget(parts.type, 1, 1);
    grid->addWidget(parts.text, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : parts.buttons)
        buttons->addWidget(button);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    (new QVBoxLayout(page))->addWidget(frame);
    return page;
}

}  // namespace

QWidget* FrmScriptsDetails::BuildNewTab() {
    return BuildScriptTab(this, {"New Script",
                                 "fraNew",
                                 "lblSName",
                                 "lblSType",
                                 txtSName_,
                                 cboSTypeNew_,
                                 txtNew_,
                                 {cmdSave_, cmdCheck1_, cmdClose1_}});
}

QWidget* FrmScriptsDetails::BuildEditTab() {
    return BuildScriptTab(this, {"Edit Script",
                                 "fraEdit",
                                 "lblEName",
                                 "lblEType",
                                 cboSName_,
                                 cboSTypeEdit_,
                                 txtEdit_,
                                 {cmdEdit_, cmdCheck_, cmdClose_}});
}

void FrmScriptsDetails::SetTabOrder() {
    setTabOrder(txtSName_, cboSTypeNew_);
    setTabOrder(cboSTypeNew_, txtNew_);
    setTabOrder(txtNew_, cmdSave_);
    setTabOrder(cmdSave_, cmdCheck1_);
    setTabOrder(cmdCheck1_, cmdClose1_);
    setTabOrder(cboSName_, cboSTypeEdit_);
    setTabOrder(cboSTypeEdit_, txtEdit_);
    setTabOrder(txtEdit_, cmdEdit_);
    setTabOrder(cmdEdit_, cmdCheck_);
    setTabOrder(cmdCheck_, cmdClose_);
}

void FrmScriptsDetails::LoadScriptName() {
    cboSName_->clear();
    const ScriptList list = store_.ListNames();
    for (const std::string& name : list.names)
        cboSName_->addItem(QString::fromStdString(name));
    cboSName_->setCurrentIndex(-1);
    if (!list.error.empty()) {
        const std::string report = ErrorReportText(console::kPathFileAccess, list.error,
                                                   SourceTag("Ostrel", "LoadScriptName"));
        environment_.boxes->Show(this, {QString::fromStdString(report), BoxIcon::Error});
    }
}

std::optional<ScriptType> FrmScriptsDetails::ChosenType(const QComboBox* typeList) const {
    const int index = typeList->currentIndex();
    if (index < 0 || index >= static_cast<int>(kScriptTypes.size())) return std::nullopt;
    return kScriptTypes[static_cast<size_t>(index)];
}

void FrmScriptsDetails::ShowType(QComboBox* typeList, ScriptType type) {
    typeList->setCurrentIndex(static_cast<int>(type));
}

void FrmScriptsDetails::Inform(const QString& text) {
    environment_.boxes->Show(this, {text, BoxIcon::Information, console::BoxButtons::Ok, kTitle});
}

// The text stays in its box: nothing is lost, and the operator can try again.
void FrmScriptsDetails::ReportSaveError(const std::string& error) {
    environment_.boxes->Show(
        this, {"Error Saving Script\r\n(" + QString::fromStdString(error) + ")", BoxIcon::Error,
               console::BoxButtons::Ok, kTitle});
}

void FrmScriptsDetails::cmdSave_Click() {
    const QString name = txtSName_->text();
    if (name.isEmpty()) return Inform("Please Enter Script Name!");
    const std::optional<ScriptType> type = ChosenType(cboSTypeNew_);
    if (!type) return Inform("Please Select Script Type!");
    const Result<SaveOutcome> saved =
        store_.SaveNew(name.toStdString(), *type, txtNew_->toPlainText().toStdString());
    if (!saved) return ReportSaveError(saved.error());
    if (*saved != SaveOutcome::Saved) {
        environment_.boxes->Show(
            this, {"Script Already Exists !", BoxIcon::Warning, console::BoxButtons::Ok, kTitle});
        return;
    }
    Inform("Script Saved.");
    txtSName_->clear();
    txtNew_->clear();
    LoadScriptName();
}

void FrmScriptsDetails::cmdEdit_Click() {
    const std::optional<ScriptType> type = ChosenType(cboSTypeEdit_);
    if (!type) return;
    QString text = txtEdit_->toPlainText();
    if (editWithCrLf_) text.replace('\n', QStringLiteral("\r\n"));
    const Result<SaveOutcome> saved =
        store_.SaveEdited(cboSName_->currentText().toStdString(), *type, text.toStdString());
    if (!saved) return ReportSaveError(saved.error());
    if (*saved == SaveOutcome::NotFound) return Inform("Error Saving Script\r\n(File Not Found)");
    Inform("Scripts saved.");
}

void FrmScriptsDetails::cboSName_Click() {
    const Result<ChosenScript> chosen = store_.Choose(cboSName_->currentText().toStdString());
    if (!chosen) {
        environment_.boxes->Show(
            this, {"Error Opening Script\r\n(" + QString::fromStdString(chosen.error()) + ")",
                   BoxIcon::Error, console::BoxButtons::Ok, kTitle});
        return;
    }
    if (!chosen->found) return;
    // The box holds "\n" only; a script written with CR LF gets them back when saved.
    editWithCrLf_ = chosen->text.find("\r\n") != std::string::npos;
    txtEdit_->setPlainText(QString::fromStdString(chosen->text));
    if (chosen->type) ShowType(cboSTypeEdit_, *chosen->type);
}

void FrmScriptsDetails::CheckScript(QComboBox* typeList, ScriptBox* box, const QString& name) {
    const std::optional<ScriptType> type = ChosenType(typeList);
    if (!type) return Inform("Please Select Script Type!");
    setCursor(Qt::WaitCursor);
    const CheckAnswer answer = CheckSyntax(
        {environment_.installFolder, *type, name, box->toPlainText(), environment_.checkTimeoutMs});
    unsetCursor();
    const BoxIcon icon = answer.verdict == CheckVerdict::Passed   ? BoxIcon::Information
                         : answer.verdict == CheckVerdict::Failed ? BoxIcon::Warning
                                                                  : BoxIcon::Error;
    environment_.boxes->Show(this, {answer.text, icon, console::BoxButtons::Ok, kTitle});
}

}  // namespace tolvo::script_editor
