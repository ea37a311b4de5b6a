#include "console/sending/address_book.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "console/sending/address_book_import.h"
#include "desktop/console_log.h"
#include "desktop/help_topics.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"
#include "reports/report_preview.h"

namespace tolvo::console {

namespace {

const char* const kInternational =
    "Please enter Mobile number in international format i.e +914402776190 !";
// The import's own checks carry this title.
const char* const kImportTitle = "kemraSMS";
// Larger sheets show their progress.
constexpr size_t kProgressRows = 2000;

std::string S(const QString& text) {
    return text.toStdString();
}

QString Summary(const ImportSummary& summary) {
    QStringList lines;
    lines << QString("Entries added: %1").arg(summary.added);
    if (summary.alreadyKnown) {
        lines << QString("Already in the address book, skipped: %1").arg(summary.alreadyKnown);
    }
    if (summary.withoutNumber) {
        lines << QString("Rows without a mobile number, skipped: %1").arg(summary.withoutNumber);
    }
    if (summary.withoutName) {
        lines << QString("Rows without a name, skipped: %1").arg(summary.withoutName);
    }
    if (summary.emptyRows) lines << QString("Empty rows, skipped: %1").arg(summary.emptyRows);
    return lines.join("\n");
}

}  // namespace

std::optional<AddressBookStore> OpenConnection(const BookContext& context, QWidget* parent) {
    Result<AddressBookStore> store = AddressBookStore::Open(context.installFolder);
    if (store) return std::move(*store);
    context.boxes->Fail(parent, Q(store.error() + " # CommModule # Proc:-OpenConnection"));
    return std::nullopt;
}

Status RunReportPreview(const BookContext& context, QWidget* parent, const char* reportFile) {
    auto preview =
        reports::CreateReportPreview(ShippedFilePath(context.installFolder, reportFile),
                                     AddressBookStore::PathIn(context.installFolder), parent);
    if (!preview) return Error{preview.error()};
    if (context.runDialog) {
        context.runDialog(**preview);
    } else {
        (*preview)->exec();
    }
    return Ok();
}

FrmAddressBook::FrmAddressBook(BookContext context, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      SSTab1(Named(new QTabWidget, "SSTab1", "SSTab1")),
      txtName(Named(new QLineEdit, "txtName", "Name")),
      txtMNO(Named(new QLineEdit, "txtMNO", "Mobile No")),
      cmdAdd(NamedButton("cmdAdd", "&Add")),
      ListView3(Named(new QTreeWidget, "ListView3", "Address Book")),
      lblName(Named(new QLineEdit, "lblName", "Name")),
      txtMNOE(Named(new QLineEdit, "txtMNOE", "Mobile No")),
      cmdEdit(NamedButton("cmdEdit", "&Save")),
      cmdDelete(NamedButton("cmdDelete", "&Delete")),
      txtExcel(Named(new QLineEdit, "txtExcel", "Select File Name (.xls)")),
      cmdExcel(NamedButton("cmdExcel", "&Browse")),
      cboTable(Named(new QComboBox, "cboTable", "Sheet Name")),
      cboMno(Named(new QComboBox, "cboMno", "Mobile No Column")),
      cboUid(Named(new QComboBox, "cboUid", "Name Column")),
      cmdExcelP(NamedButton("cmdExcelP", "&Import")),
      cmdAddressHelp(NamedButton("cmdAddressHelp", "&Help")),
      cmdPrint(NamedButton("cmdPrint", "&Print Address Book")),
      cmdCancel1(NamedButton("cmdCancel1", "&Cancel")) {
    setObjectName("FrmAddressBook");
    setWindowTitle("Address Book");
    setModal(true);

    auto* add = new QWidget;
    auto* addForm = new QFormLayout(add);
    addForm->addRow("Name", txtName);
    addForm->addRow("Mobile No", txtMNO);
    addForm->addRow(QString(), cmdAdd);

    auto* edit = new QWidget;
    ListView3->setHeaderLabels({"Name", "Mobile No"});
    ListView3->setRootIsDecorated(false);
    ListView3->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView3->header()->setSectionResizeMode(QHeaderView::Stretch);
    lblName->setReadOnly(true);
    lblName->setFocusPolicy(Qt::NoFocus);
    auto* editLayout = new QVBoxLayout(edit);
    editLayout->addWidget(ListView3, 1);
    auto* editForm = new QFormLayout;
    editForm->addRow("Name", lblName);
    editForm->addRow("Mobile No", txtMNOE);
    editLayout->addLayout(editForm);
    auto* editButtons = new QHBoxLayout;
    editButtons->addStretch();
    editButtons->addWidget(cmdEdit);
    editButtons->addWidget(cmdDelete);
    editLayout->addLayout(editButtons);

    auto* import = new QWidget;
    auto* frame = Named(new QGroupBox("Import Address Book"), "fraImport", "Import Address Book");
    auto* importForm = new QFormLayout(frame);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(txtExcel, 1);
    fileRow->addWidget(cmdExcel);
    importForm->addRow(Caption("Select File Name (.xls)", txtExcel), fileRow);
    importForm->addRow("Sheet Name", cboTable);
    importForm->addRow("Mobile No Column", cboMno);
    importForm->addRow("Name Column", cboUid);
    importForm->addRow(QString(), cmdExcelP);
    (new QVBoxLayout(import))->addWidget(frame);

    SSTab1->addTab(add, "Add");
    SSTab1->addTab(edit, "Edit/Delete");
    SSTab1->addTab(import, "Import ");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAddressHelp);
    buttons->addStretch();
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdCancel1);
    layout->addLayout(buttons);
    resize(520, 420);

    for (QPushButton* button :
         {cmdAdd, cmdEdit, cmdDelete, cmdExcel, cmdExcelP, cmdPrint, cmdAddressHelp, cmdCancel1}) {
        button->setAutoDefault(false);
    }
    connect(cmdAdd, &QPushButton::clicked, this, &FrmAddressBook::AddEntry);
    connect(cmdEdit, &QPushButton::clicked, this, &FrmAddressBook::SaveEntry);
    connect(cmdDelete, &QPushButton::clicked, this, &FrmAddressBook::DeleteEntry);
    connect(cmdExcel, &QPushButton::clicked, this, &FrmAddressBook::BrowseSpreadsheet);
    connect(cboTable, &QComboBox::currentIndexChanged, this, &FrmAddressBook::ChooseSheet);
    connect(cmdExcelP, &QPushButton::clicked, this, &FrmAddressBook::ImportSpreadsheet);
    connect(cmdPrint, &QPushButton::clicked, this, &FrmAddressBook::PrintBook);
    connect(cmdCancel1, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdAddressHelp, &QPushButton::clicked, this, [this] {
        if (context_.openHelp) context_.openHelp(help_topics::kAddressBook);
    });
    connect(ListView3, &QTreeWidget::itemClicked, this, &FrmAddressBook::ShowChosen);
    connect(ListView3, &QTreeWidget::currentItemChanged, this, &FrmAddressBook::ShowChosen);
    // Enter in a box presses the button of its tab.
    connect(txtMNO, &QLineEdit::returnPressed, cmdAdd, &QPushButton::click);
    connect(txtMNOE, &QLineEdit::returnPressed, cmdEdit, &QPushButton::click);
    SSTab1->setCurrentIndex(0);
}

void FrmAddressBook::ShowError(const char* handler, const std::string& description) {
    context_.boxes->Fail(
        this, Q(ConsoleErrorReport(description,
                                   ConsoleSourceTag(std::string("frmAddressBook:") + handler))));
}

void FrmAddressBook::LoadMobileList() {
    std::optional<AddressBookStore> store = OpenConnection(context_, this);
    if (!store) return;
    Result<std::vector<AddressEntry>> entries = store->EntriesByName();
    if (!entries) return ShowError("LoadMobileList", entries.error());
    ListView3->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(entries->size()));
    for (size_t i = 0; i < entries->size(); ++i) {
        auto* item =
            new QTreeWidgetItem({Q(Trim((*entries)[i].name)), Q(Trim((*entries)[i].number))});
        item->setData(0, Qt::UserRole, "A" + QString::number(i + 1));
        items.push_back(item);
    }
    ListView3->addTopLevelItems(items);
}

void FrmAddressBook::ShowChosen() {
    QList<QTreeWidgetItem*> chosen = ListView3->selectedItems();
    QTreeWidgetItem* item = chosen.isEmpty() ? ListView3->currentItem() : chosen.front();
    if (!item) return;
    lblName->setText(Q(UpperCase(Trim(S(item->text(0))))));
    txtMNOE->setText(Trimmed(item->text(1)));
}

void FrmAddressBook::AddEntry() {
    if (txtName->text().isEmpty()) return context_.boxes->Warn(this, "Please Enter Name!");
    if (txtMNO->text().isEmpty()) return context_.boxes->Warn(this, "Please Enter Mobile Number!");
    if (!txtMNO->text().startsWith('+')) {
        context_.boxes->Warn(this, kInternational);
        txtMNO->clear();
        txtMNO->setFocus();
        return;
    }
    std::optional<AddressBookStore> store = OpenConnection(context_, this);
    if (!store) return;
    AddressEntry entry{UpperCase(Trim(S(txtName->text()))), Trim(S(txtMNO->text()))};
    Result<bool> exists = store->HasName(entry.name);
    if (!exists) return ShowError("cmdAdd_Click", exists.error());
    if (*exists) return context_.boxes->Inform(this, "Name already exists in Address Book!");
    if (Status added = store->Add(entry); !added) return ShowError("cmdAdd_Click", added.error());
    txtName->clear();
    txtMNO->clear();
    context_.boxes->Inform(this, "Name added in Address Book successfully!");
    LoadMobileList();
}

void FrmAddressBook::SaveEntry() {
    if (lblName->text().isEmpty()) {
        return context_.boxes->Inform(this, "Please Select Name from the List!");
    }
    if (txtMNOE->text().isEmpty()) return context_.boxes->Warn(this, "Please Enter Mobile Number!");
    if (!txtMNOE->text().startsWith('+')) {
        context_.boxes->Warn(this, kInternational);
        txtMNOE->clear();
        txtMNOE->setFocus();
        return;
    }
    std::optional<AddressBookStore> store = OpenConnection(context_, this);
    if (!store) return;
    Result<bool> changed =
        store->ChangeFirstNumber(Trim(S(lblName->text())), Trim(S(txtMNOE->text())));
    if (!changed) return ShowError("cmdEdit_Click", changed.error());
    if (*changed) {
        context_.boxes->Warn(this, "Name Updated!");
        txtMNOE->clear();
        lblName->clear();
    }
    LoadMobileList();
}

void FrmAddressBook::DeleteEntry() {
    if (lblName->text().isEmpty()) {
        return context_.boxes->Inform(this, "Please Select Name from the List!");
    }
    if (!context_.boxes->AskYesNo(this, "Delete from Address Book?")) return;
    std::optional<AddressBookStore> store = OpenConnection(context_, this);
    if (!store) return;
    Result<int> deleted = store->DeleteName(Trim(S(lblName->text())));
    if (!deleted) return ShowError("cmdDelete_Click", deleted.error());
    context_.boxes->Warn(this, "Deleted from from Address Book");
    txtMNOE->clear();
    lblName->clear();
    LoadMobileList();
}

void FrmAddressBook::BrowseSpreadsheet() {
    QString path = context_.chooseSpreadsheet
                       ? context_.chooseSpreadsheet(this)
                       : QFileDialog::getOpenFileName(
                             this, "Select a file", QString(),
                             "Excel Files (*.xls);;Excel Workbooks (*.xlsx);;CSV Files (*.csv)");
    txtExcel->setText(path);
    if (path.isEmpty()) return;
    ChooseSpreadsheet(path);
}

void FrmAddressBook::ChooseSpreadsheet(const QString& path) {
    txtExcel->setText(path);
    cboTable->clear();
    cboMno->clear();
    cboUid->clear();
    Result<std::vector<Sheet>> sheets = ReadSpreadsheet(S(path));
    if (!sheets) {
        sheets_.clear();
        return ShowError("cmdExcel_Click", sheets.error());
    }
    sheets_ = std::move(*sheets);
    for (const Sheet& sheet : sheets_)
        cboTable->addItem(Q(sheet.name));
    cboTable->setCurrentIndex(-1);
}

const Sheet* FrmAddressBook::ChosenSheet() const {
    std::string name = Trim(S(cboTable->currentText()));
    for (const Sheet& sheet : sheets_) {
        if (sheet.name == name) return &sheet;
    }
    return nullptr;
}

void FrmAddressBook::ChooseSheet() {
    cboMno->clear();
    cboUid->clear();
    const Sheet* sheet = ChosenSheet();
    if (!sheet) return;
    for (const std::string& column : sheet->columns) {
        cboMno->addItem(Q(column));
        cboUid->addItem(Q(column));
    }
    cboMno->setCurrentIndex(-1);
    cboUid->setCurrentIndex(-1);
}

bool FrmAddressBook::CheckImportChoices() {
    const std::pair<bool, const char*> checks[] = {
        {txtExcel->text().isEmpty(), "Please Select Excel file!"},
        {cboTable->currentText().isEmpty(), "Select excel sheet name"},
        {cboMno->currentIndex() < 0, "Select Mobile No column name"},
        {cboUid->currentIndex() < 0, "Select User ID column name"},
    };
    for (const auto& [missing, text] : checks) {
        if (missing) {
            context_.boxes->Show(this, {text, BoxIcon::Information, BoxButtons::Ok, kImportTitle});
            return false;
        }
    }
    return true;
}

void FrmAddressBook::ImportSpreadsheet() {
    if (!CheckImportChoices()) return;
    // OpenConnectionXLS: the file is read afresh, as it may have changed since Browse.
    Result<std::vector<Sheet>> sheets = ReadSpreadsheet(S(txtExcel->text()));
    if (!sheets) {
        context_.boxes->Fail(this, Q("Error :" + std::to_string(kPathFileAccess) + " " +
                                     sheets.error() + " # CommModule # Proc:-OpenConnectionXLS"));
        return accept();
    }
    sheets_ = std::move(*sheets);
    const Sheet* sheet = ChosenSheet();
    if (!sheet) {
        return ShowError("cmdExcelP_Click",
                         "the sheet " + S(cboTable->currentText()) + " is no longer in the file");
    }
    ImportSummary summary;
    if (!sheet->rows.empty()) {
        std::optional<AddressBookStore> store = OpenConnection(context_, this);
        if (!store) return;
        std::unique_ptr<QProgressDialog> progress;
        if (sheet->rows.size() >= kProgressRows) {
            progress = std::make_unique<QProgressDialog>("Importing the address book...", QString(),
                                                         0, 1000, this);
            progress->setObjectName("prgImport");
            progress->setWindowTitle("tolvoSMS");
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(500);
        }
        summary = console::ImportSheet(
            *store, *sheet, static_cast<size_t>(cboMno->currentIndex()),
            static_cast<size_t>(cboUid->currentIndex()), [&](size_t done, size_t total) {
                if (progress) progress->setValue(static_cast<int>(done * 1000 / total));
            });
    }
    if (summary.invalidRow) {
        context_.boxes->Show(
            this, {QString("Invalid data in source file\n\nRow %1: \"%2\" is not a mobile "
                           "number. The import stopped there.\n%3")
                       .arg(*summary.invalidRow)
                       .arg(Q(summary.invalidText), Summary(summary)),
                   BoxIcon::Information});
        return LoadMobileList();
    }
    if (!summary.storeError.empty()) {
        ShowError("cmdExcelP_Click", summary.storeError + "\n" + S(Summary(summary)));
        return LoadMobileList();
    }
    context_.boxes->Show(
        this, {"Data successfully Imported!\n\n" + Summary(summary), BoxIcon::Information});
    accept();
}

void FrmAddressBook::PrintBook() {
    if (Status shown = RunReportPreview(context_, this, "AddressBook.rpt"); !shown) {
        ShowError("cmdPrint_Click", shown.error());
    }
}

}  // namespace tolvo::console
