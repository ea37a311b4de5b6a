#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "common/atomic_file.h"
#include "console/sending/address_book.h"
#include "console/sending/address_book_import.h"
#include "console/sending/address_book_store.h"
#include "console/testing/book_test_support.h"
#include "console/testing/console_fixture.h"
#include "spreadsheet/spreadsheet.h"

namespace tolvo::console {
namespace {

class AddressBookTest : public ConsoleFixture {
  protected:
    std::unique_ptr<FrmAddressBook> Open() {
        auto dialog =
            std::make_unique<FrmAddressBook>(TestContext(install_.path(), boxes_, dialogs_));
        dialog->LoadMobileList();
        return dialog;
    }
    AddressBookStore Store() {
        Result<AddressBookStore> store = AddressBookStore::Open(install_.path());
        EXPECT_TRUE(store) << store.error();
        return std::move(*store);
    }
    std::vector<AddressEntry> Entries() {
        Result<std::vector<AddressEntry>> entries = Store().Entries();
        EXPECT_TRUE(entries);
        return entries ? *entries : std::vector<AddressEntry>{};
    }
    static void Add(FrmAddressBook& dialog, const QString& name, const QString& number) {
        Child<QLineEdit>(dialog, "txtName")->setText(name);
        Child<QLineEdit>(dialog, "txtMNO")->setText(number);
        Child<QPushButton>(dialog, "cmdAdd")->click();
    }
    static std::vector<QString> ListNames(FrmAddressBook& dialog) {
        std::vector<QString> names;
        auto* list = Child<QTreeWidget>(dialog, "ListView3");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            names.push_back(list->topLevelItem(i)->text(0) + " " + list->topLevelItem(i)->text(1));
        }
        return names;
    }
    static void Choose(FrmAddressBook& dialog, const QString& name) {
        auto* list = Child<QTreeWidget>(dialog, "ListView3");
        auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        list->setCurrentItem(found.front());
    }
};

TEST_F(AddressBookTest, TheDatabaseIsMadeWithItsTablesWhenMissing) {
    ASSERT_FALSE(PathExists(install_ / "TagDtls.db"));
    auto dialog = Open();
    EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.LastText().toStdString();
    EXPECT_TRUE(PathExists(install_ / "TagDtls.db"));
    EXPECT_TRUE(Store().ReplaceTagRows({{"A", "", "", "COM1", ""}}));
}

TEST_F(AddressBookTest, ANameIsStoredUpperCaseAndRefusedAgainInAnyCase) {
    auto dialog = Open();
    Add(*dialog, "ann smith", "+441");
    EXPECT_EQ(boxes_.LastText(), "Name added in Address Book successfully!");
    EXPECT_TRUE(Child<QLineEdit>(*dialog, "txtName")->text().isEmpty());
    for (const char* again : {"ANN SMITH", "Ann Smith", " ann smith "}) {
        Add(*dialog, again, "+442");
        EXPECT_EQ(boxes_.LastText(), "Name already exists in Address Book!") << again;
    }
    EXPECT_EQ(Entries(), (std::vector<AddressEntry>{{"ANN SMITH", "+441"}}));
    EXPECT_EQ(ListNames(*dialog), std::vector<QString>{"ANN SMITH +441"});
}

TEST_F(AddressBookTest, AddChecksNameAndNumberInOrder) {
    auto dialog = Open();
    struct Case {
        const char* name;
        const char* number;
        const char* box;
    };
    const Case cases[] = {
        {"", "+1", "Please Enter Name!"},
        {"Ann", "", "Please Enter Mobile Number!"},
        {"Ann", "4402776190",
         "Please enter Mobile number in international format i.e +914402776190 !"},
        {"Ann", " +4402776190",
         "Please enter Mobile number in international format i.e +914402776190 !"},
    };
    for (const Case& c : cases) {
        Add(*dialog, c.name, c.number);
        EXPECT_EQ(boxes_.LastText(), c.box) << c.name << "/" << c.number;
    }
    EXPECT_TRUE(Child<QLineEdit>(*dialog, "txtMNO")->text().isEmpty()) << "number box emptied";
    EXPECT_TRUE(Entries().empty());
}

TEST_F(AddressBookTest, NamesWithApostrophesCommasAndOtherLettersAreSavedAndFound) {
    auto dialog = Open();
    Add(*dialog, "O'Brien, Ann", "+3531");
    Add(*dialog, "Жанна", "+7495");
    Add(*dialog, "Robert'); DROP TABLE ADDRESS_MASTER;--", "+1");
    EXPECT_EQ(ListNames(*dialog),
              (std::vector<QString>{"O'BRIEN, ANN +3531",
                                    "ROBERT'); DROP TABLE ADDRESS_MASTER;-- +1", "ЖАННА +7495"}));
    Add(*dialog, "o'brien, ann", "+3532");
    EXPECT_EQ(boxes_.LastText(), "Name already exists in Address Book!");

    Choose(*dialog, "O'BRIEN, ANN");
    EXPECT_EQ(Child<QLineEdit>(*dialog, "lblName")->text(), "O'BRIEN, ANN");
    Child<QLineEdit>(*dialog, "txtMNOE")->setText("+3539");
    Child<QPushButton>(*dialog, "cmdEdit")->click();
    EXPECT_EQ(boxes_.LastText(), "Name Updated!");
    EXPECT_EQ(ListNames(*dialog).front(), "O'BRIEN, ANN +3539");
}

TEST_F(AddressBookTest, EnterInTheNumberBoxAddsAndEscapeCloses) {
    auto dialog = Open();
    dialog->show();
    Child<QLineEdit>(*dialog, "txtName")->setText("Ann");
    Child<QLineEdit>(*dialog, "txtMNO")->setText("+1");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(Child<QLineEdit>(*dialog, "txtMNO"), &enter);
    EXPECT_EQ(boxes_.LastText(), "Name added in Address Book successfully!");
    EXPECT_TRUE(dialog->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &escape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AddressBookTest, SaveChangesOnlyTheFirstEntryOfAName) {
    AddressBookStore store = Store();
    ASSERT_TRUE(store.Add({"BOB", "+1"}));
    ASSERT_TRUE(store.Add({"BOB", "+2"}));
    auto dialog = Open();
    Choose(*dialog, "BOB");
    Child<QLineEdit>(*dialog, "txtMNOE")->setText("+9");
    Child<QPushButton>(*dialog, "cmdEdit")->click();
    EXPECT_EQ(Entries(), (std::vector<AddressEntry>{{"BOB", "+9"}, {"BOB", "+2"}}));
}

TEST_F(AddressBookTest, DeleteRemovesEveryEntryOfTheName) {
    AddressBookStore store = Store();
    for (const AddressEntry& entry :
         std::vector<AddressEntry>{{"D'ARCY", "+1"}, {"EVE", "+2"}, {"D'ARCY", "+3"}}) {
        ASSERT_TRUE(store.Add(entry));
    }
    auto dialog = Open();
    Child<QPushButton>(*dialog, "cmdDelete")->click();
    EXPECT_EQ(boxes_.LastText(), "Please Select Name from the List!");
    Choose(*dialog, "D'ARCY");
    boxes_.QueueAnswer(BoxAnswer::No);
    Child<QPushButton>(*dialog, "cmdDelete")->click();
    EXPECT_EQ(Entries().size(), 3u) << "No keeps them";
    Child<QPushButton>(*dialog, "cmdDelete")->click();
    EXPECT_EQ(boxes_.LastText(), "Deleted from from Address Book");
    EXPECT_EQ(Entries(), (std::vector<AddressEntry>{{"EVE", "+2"}}));
    EXPECT_EQ(ListNames(*dialog), std::vector<QString>{"EVE +2"});
    EXPECT_TRUE(Child<QLineEdit>(*dialog, "lblName")->text().isEmpty());
}

TEST_F(AddressBookTest, ADatabaseThatCannotOpenSaysSoAndWritesNothing) {
    ASSERT_TRUE(WriteFileAtomic(install_ / "TagDtls.db", "not a database at all, just text",
                                Durability::Unflushed, Existing::Replace));
    auto dialog = Open();
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_TRUE(boxes_.LastText().endsWith("# CommModule # Proc:-OpenConnection"))
        << boxes_.LastText().toStdString();
    EXPECT_TRUE(boxes_.LastText().startsWith("Error :"));
    Add(*dialog, "Ann", "+1");
    EXPECT_TRUE(boxes_.LastText().endsWith("# CommModule # Proc:-OpenConnection"));
}

// ---- spreadsheets and the import ------------------------------------------------------

TEST(Spreadsheet, ImportedNumbers) {
    using K = SheetCell::Kind;
    struct Case {
        SheetCell cell;
        const char* number;  // "" = not a number
    };
    const Case cases[] = {
        {{K::Number, "919876543210"}, "+919876543210"},
        {{K::Text, "919876543210"}, "+919876543210"},
        {{K::Text, " +4477 "}, "+4477"},
        {{K::Text, "abc"}, ""},
        {{K::Text, "+44 77"}, ""},
        {{K::Text, "+"}, ""},
        {{K::Number, "12.5"}, ""},
        {{K::Number, "-5"}, ""},
    };
    for (const Case& c : cases) {
        std::optional<std::string> number = ImportedNumber(c.cell);
        EXPECT_EQ(number.value_or(""), c.number) << c.cell.text;
    }
}

class ImportTest : public AddressBookTest {
  protected:
    // A workbook of two sheets: "Friends" with a numeric cell, a text number, an empty row, a
    // row without a name and a letter cell; "Second" with one more row.
    std::string WriteXls() {
        std::string path = install_ / "book.xls";
        EXPECT_TRUE(RunPython(install_.path(), R"(import xlwt
book = xlwt.Workbook(encoding="utf-8")
one = book.add_sheet("Friends")
rows = [["Mobile", "Name"], [919876543210, "ann"], ["+4477", "O'Brien, Ann"], [],
        ["+4478", ""], ["+4479", "Жанна"], ["abc", "bob"], ["+4480", "carl"]]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        one.write(r, c, value)
two = book.add_sheet("Second")
two.write(0, 0, "Name"); two.write(0, 1, "Phone")
two.write(1, 0, "dora"); two.write(1, 1, 4420)
book.save(")" + path + R"(")
)")) << "python3-xlwt";
        return path;
    }
    std::string WriteXlsx() {
        std::string path = install_ / "book.xlsx";
        EXPECT_TRUE(RunPython(install_.path(), R"(import zipfile
parts = {
 "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Friends" sheetId="1" r:id="rId1"/><sheet name="Empty" sheetId="2" r:id="rId2"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="x" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="x" Target="/xl/worksheets/sheet2.xml"/></Relationships>',
 "xl/sharedStrings.xml": '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Mobile</t></si><si><t>Name</t></si><si><r><t>O\'Brien, </t></r><r><t>Ann</t></r></si></sst>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row><row r="2"><c r="A2"><v>919876543210</v></c><c r="B2" t="s"><v>2</v></c></row><row r="4"><c r="B4" t="inlineStr"><is><t>Жанна</t></is></c><c r="A4" t="str"><v>+4479</v></c></row></sheetData></worksheet>',
 "xl/worksheets/sheet2.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>',
}
with zipfile.ZipFile(")" + path + R"(", "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
)"));
        return path;
    }
    void ChooseColumns(FrmAddressBook& dialog, const std::string& path, const QString& sheet,
                       int number, int name) {
        dialog.ChooseSpreadsheet(QString::fromStdString(path));
        auto* sheets = Child<QComboBox>(dialog, "cboTable");
        sheets->setCurrentIndex(sheets->findText(sheet));
        Child<QComboBox>(dialog, "cboMno")->setCurrentIndex(number);
        Child<QComboBox>(dialog, "cboUid")->setCurrentIndex(name);
    }
};

TEST_F(ImportTest, XlsSheetsAreListedWithTheirColumns) {
    std::string path = WriteXls();
    auto dialog = Open();
    dialog->ChooseSpreadsheet(QString::fromStdString(path));
    auto* sheets = Child<QComboBox>(*dialog, "cboTable");
    ASSERT_EQ(sheets->count(), 2);
    EXPECT_EQ(sheets->itemText(1), "Second");
    sheets->setCurrentIndex(1);
    auto* numbers = Child<QComboBox>(*dialog, "cboMno");
    ASSERT_EQ(numbers->count(), 2);
    EXPECT_EQ(numbers->itemText(1), "Phone");
    EXPECT_EQ(Child<QComboBox>(*dialog, "cboUid")->itemText(0), "Name");
}

TEST_F(ImportTest, ALetterCellStopsTheImportAndKeepsTheRowsBefore) {
    std::string path = WriteXls();
    auto dialog = Open();
    ChooseColumns(*dialog, path, "Friends", 0, 1);
    dialogs_.Then([](QDialog&) {});
    Child<QPushButton>(*dialog, "cmdExcelP")->click();
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_TRUE(boxes_.LastText().startsWith("Invalid data in source file"));
    EXPECT_TRUE(boxes_.LastText().contains("Row 7: \"abc\"")) << boxes_.LastText().toStdString();
    EXPECT_EQ(Entries(),
              (std::vector<AddressEntry>{
                  {"ANN", "+919876543210"}, {"O'BRIEN, ANN", "+4477"}, {"ЖАННА", "+4479"}}));
    EXPECT_EQ(dialog->result(), 0) << "the dialog stays open";
}

TEST_F(ImportTest, ImportingASheetTwiceAddsNothingTheSecondTime) {
    std::string path = WriteXls();
    auto dialog = Open();
    ChooseColumns(*dialog, path, "Second", 1, 0);
    Child<QPushButton>(*dialog, "cmdExcelP")->click();
    EXPECT_TRUE(boxes_.LastText().startsWith("Data successfully Imported!"));
    EXPECT_TRUE(boxes_.LastText().contains("Entries added: 1"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    auto again = Open();
    ChooseColumns(*again, path, "Second", 1, 0);
    Child<QPushButton>(*again, "cmdExcelP")->click();
    EXPECT_TRUE(boxes_.LastText().contains("Entries added: 0"));
    EXPECT_TRUE(boxes_.LastText().contains("Already in the address book, skipped: 1"));
    // A known name with a new number is a second entry of that name.
    ASSERT_TRUE(Store().Add({"ANN", "+1"}));
    ASSERT_TRUE(WriteFileAtomic(install_ / "more.csv", "n,m\nAnn,+2\nann,+1\n",
                                Durability::Unflushed, Existing::Replace));
    auto csv = Open();
    ChooseColumns(*csv, install_ / "more.csv", "more", 1, 0);
    Child<QPushButton>(*csv, "cmdExcelP")->click();
    EXPECT_EQ(Entries(),
              (std::vector<AddressEntry>{{"DORA", "+4420"}, {"ANN", "+1"}, {"ANN", "+2"}}));
}

TEST_F(ImportTest, XlsxCellsOfEveryKindAndEmptyRowsAreRead) {
    Result<std::vector<Sheet>> sheets = ReadSpreadsheet(WriteXlsx());
    ASSERT_TRUE(sheets) << sheets.error();
    ASSERT_EQ(sheets->size(), 2u);
    const Sheet& friends = (*sheets)[0];
    EXPECT_EQ(friends.name, "Friends");
    EXPECT_EQ(friends.columns, (std::vector<std::string>{"Mobile", "Name"}));
    ASSERT_EQ(friends.rows.size(), 3u);
    EXPECT_EQ(friends.rows[0][0].kind, SheetCell::Kind::Number);
    EXPECT_EQ(friends.rows[0][0].text, "919876543210");
    EXPECT_EQ(friends.rows[0][1].text, "O'Brien, Ann");
    EXPECT_TRUE(friends.rows[1].empty()) << "row 3 is not in the file";
    EXPECT_EQ(friends.rows[2][0].text, "+4479");
    EXPECT_EQ(friends.rows[2][1].text, "Жанна");
    EXPECT_TRUE((*sheets)[1].rows.empty());
}

TEST_F(ImportTest, AnEmptySheetStillReportsSuccessAndAnUnreadableFileClosesTheDialog) {
    std::string path = WriteXlsx();
    auto dialog = Open();
    ChooseColumns(*dialog, path, "Friends", 0, 1);
    Child<QPushButton>(*dialog, "cmdExcelP")->click();
    EXPECT_TRUE(boxes_.LastText().contains("Entries added: 2"));
    EXPECT_TRUE(boxes_.LastText().contains("Empty rows, skipped: 1"));

    ASSERT_TRUE(WriteFileAtomic(install_ / "header.csv", "Mobile,Name\r\n", Durability::Unflushed,
                                Existing::Replace));
    auto empty = Open();
    ChooseColumns(*empty, install_ / "header.csv", "header", 0, 1);
    Child<QPushButton>(*empty, "cmdExcelP")->click();
    EXPECT_TRUE(boxes_.LastText().startsWith("Data successfully Imported!"));
    EXPECT_EQ(empty->result(), QDialog::Accepted);

    auto unreadable = Open();
    ChooseColumns(*unreadable, path, "Friends", 0, 1);
    ASSERT_TRUE(WriteFileAtomic(path, "gone", Durability::Unflushed, Existing::Replace));
    Child<QPushButton>(*unreadable, "cmdExcelP")->click();
    EXPECT_TRUE(boxes_.LastText().endsWith("# CommModule # Proc:-OpenConnectionXLS"));
    EXPECT_EQ(unreadable->result(), QDialog::Accepted);
}

TEST_F(ImportTest, TheChecksComeFirstUnderTheirOwnTitle) {
    auto dialog = Open();
    Child<QPushButton>(*dialog, "cmdExcelP")->click();
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_EQ(boxes_.Shown().back().text, "Please Select Excel file!");
    EXPECT_EQ(boxes_.Shown().back().title, "kemraSMS");
    dialog->ChooseSpreadsheet(QString::fromStdString(WriteXlsx()));
    Child<QPushButton>(*dialog, "cmdExcelP")->click();
    EXPECT_EQ(boxes_.LastText(), "Select excel sheet name");
    Child<QComboBox>(*dialog, "cboTable")->setCurrentIndex(0);
    Child<QPushButton>(*dialog, "cmdExcelP")->click();
    EXPECT_EQ(boxes_.LastText(), "Select Mobile No column name");
    Child<QComboBox>(*dialog, "cboMno")->setCurrentIndex(0);
    Child<QPushButton>(*dialog, "cmdExcelP")->click();
    EXPECT_EQ(boxes_.LastText(), "Select User ID column name");
}

}  // namespace
}  // namespace tolvo::console
