// "Address Book" (FrmAddressBook): adds, changes and deletes entries of ADDRESS_MASTER,
// imports them from a spreadsheet (.xls, .xlsx, .csv) and prints them (AddressBook.rpt).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/sending/address_book_store.h"
#include "spreadsheet/spreadsheet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace tolvo::console {

class MessageBoxes;

// What the address book and the parameter dialogs need from the console.
struct BookContext {
    std::string installFolder;
    MessageBoxes* boxes = nullptr;                       // required
    std::function<void(const QString& topic)> openHelp;  // empty: no help
    std::function<int(QDialog&)> runDialog;              // empty: exec()
    // The spreadsheet to import; empty when cancelled. Empty function: a file-open dialog.
    std::function<QString(QWidget* parent)> chooseSpreadsheet;
};

// OpenConnection: the address-book database, or empty after its error box
// ("Error :" + code + " " + description + " # CommModule # Proc:-OpenConnection").
std::optional<AddressBookStore> OpenConnection(const BookContext& context, QWidget* parent);

// Shows the preview of a report file of the installation folder over TagDtls.db, or says why
// it cannot.
Status RunReportPreview(const BookContext& context, QWidget* parent, const char* reportFile);

class FrmAddressBook : public QDialog {
    Q_OBJECT
  public:
    FrmAddressBook(BookContext context, QWidget* parent = nullptr);

    void LoadMobileList();
    // The spreadsheet's sheets offered under "Sheet Name" (cmdExcel after its dialog).
    void ChooseSpreadsheet(const QString& path);

  private:
    void AddEntry();
    void SaveEntry();
    void DeleteEntry();
    void BrowseSpreadsheet();
    void ChooseSheet();
    void ImportSpreadsheet();
    void PrintBook();
    void ShowChosen();
    void ShowError(const char* handler, const std::string& description);
    bool CheckImportChoices();
    const Sheet* ChosenSheet() const;

    BookContext context_;
    std::vector<Sheet> sheets_;
    QTabWidget* const SSTab1;
    QLineEdit* const txtName;
    QLineEdit* const txtMNO;
    QPushButton* const cmdAdd;
    QTreeWidget* const ListView3;
    QLineEdit* const lblName;
    QLineEdit* const txtMNOE;
    QPushButton* const cmdEdit;
    QPushButton* const cmdDelete;
    QLineEdit* const txtExcel;
    QPushButton* const cmdExcel;
    QComboBox* const cboTable;
    QComboBox* const cboMno;
    QComboBox* const cboUid;
    QPushButton* const cmdExcelP;
    QPushButton* const cmdAddressHelp;
    QPushButton* const cmdPrint;
    QPushButton* const cmdCancel1;
};

}  // namespace tolvo::console
