#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "console/sending/address_book_store.h"
#include "console/sending/command_line_page.h"
#include "console/sending/parameter_dialog.h"
#include "console/sending/parameter_files.h"
#include "console/testing/book_test_support.h"
#include "console/testing/console_fixture.h"
#include "reports/report_preview.h"
#include "reports/testing/report_test_support.h"

namespace tolvo::console {
namespace {

class ParametersTest : public ConsoleFixture {
  protected:
    ParametersTest() : host_(install_.path(), boxes_) {
        Result<AddressBookStore> store = AddressBookStore::Open(install_.path());
        EXPECT_TRUE(store);
        for (const AddressEntry& entry : std::vector<AddressEntry>{
                 {"ANN", "+441"}, {"O'BRIEN, BOB", "+442"}, {"ЖАННА", "+443"}, {"ANNE", "+441"}}) {
            EXPECT_TRUE(store->Add(entry));
        }
    }
    std::unique_ptr<CommandLinePage> Page() {
        return std::make_unique<CommandLinePage>(
            host_, [this](QDialog& dialog) { return dialogs_.Run(dialog); });
    }
    static void Choose(QListWidget* list, const QString& name) {
        auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        list->setCurrentItem(found.front());
    }
    // Fills and saves "Add New Parameter".
    static ScriptedDialogs::Step AddStep(QString name, QString description, QString message,
                                         QString port, std::vector<QString> recipients) {
        return [=](QDialog& dialog) {
            Child<QLineEdit>(dialog, "txtTagName")->setText(name);
            Child<QPlainTextEdit>(dialog, "txtTagDesc")->setPlainText(description);
            Child<QPlainTextEdit>(dialog, "txtTagMsg")->setPlainText(message);
            auto* ports = Child<QComboBox>(dialog, "cboComPort");
            ports->setCurrentIndex(ports->findText(port));
            for (const QString& recipient : recipients) {
                Choose(Child<QListWidget>(dialog, "List1"), recipient);
                Child<QPushButton>(dialog, "cmdAddMNo")->click();
            }
            Child<QPushButton>(dialog, "cmdOK")->click();
        };
    }
    std::string FileText(const char* name) {
        Result<std::string> text = ReadWholeFile(install_ / ("TagName/" + std::string(name)));
        return text ? *text : "(missing)";
    }
    static std::vector<QString> Items(QListWidget* list) {
        std::vector<QString> items;
        for (int i = 0; i < list->count(); ++i)
            items.push_back(list->item(i)->text());
        return items;
    }
    static std::vector<QString> Rows(CommandLinePage& page) {
        std::vector<QString> rows;
        auto* list = page.Tab()->findChild<QTreeWidget*>("ListView3");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back(item->text(0) + "|" + item->text(1) + "|" + item->text(2));
        }
        return rows;
    }
    static void Select(CommandLinePage& page, const QString& name) {
        auto* list = page.Tab()->findChild<QTreeWidget*>("ListView3");
        auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        list->setCurrentItem(found.front());
    }
    static QPushButton* Button(CommandLinePage& page, const char* name) {
        return page.Tab()->findChild<QPushButton*>(name);
    }

    FakeHost host_;
};

TEST_F(ParametersTest, TheFileHoldsTheFiveElementsWithBarsForLineBreaks) {
    auto page = Page();
    dialogs_.Then(AddStep("Promo", "first line\nsecond line", " Hello\nworld ", "COM3",
                          {"O'BRIEN, BOB", "ANN"}));
    Button(*page, "cmdTagAdd")->click();
    EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.LastText().toStdString();
    EXPECT_EQ(FileText("PROMO.XML"),
              "<Tag><TagName>Promo</TagName><TagDesc>first line|\nsecond line</TagDesc>"
              "<TagMsg>Hello|\nworld</TagMsg><TagPort>COM3</TagPort>"
              "<TagMNO>+441,+442</TagMNO></Tag>");
    EXPECT_EQ(Rows(*page), std::vector<QString>{"PROMO|COM3|first linesecond line"});
}

TEST_F(ParametersTest, AddingAnExistingParameterInAnyCaseChangesNothing) {
    auto page = Page();
    dialogs_.Then(AddStep("promo", "", "one", "COM1", {"ANN"}));
    dialogs_.Then(AddStep("PROMO", "other", "two", "COM2", {"ЖАННА"}));
    Button(*page, "cmdTagAdd")->click();
    std::string first = FileText("PROMO.XML");
    Button(*page, "cmdTagAdd")->click();
    EXPECT_EQ(FileText("PROMO.XML"), first);
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_EQ(dialogs_.Shown().size(), 2u);
    EXPECT_EQ(Rows(*page), std::vector<QString>{"PROMO|COM1|"});
}

TEST_F(ParametersTest, SaveChecksInOrderAndRefusesNamesOutsideTheFolder) {
    FrmTagAdd dialog(TestContext(install_.path(), boxes_, dialogs_));
    struct Case {
        const char* name;
        const char* message;
        const char* port;
        bool recipient;
        const char* box;
    };
    const Case cases[] = {
        {"", "m", "COM1", true, "Please Enter Parameter Name!"},
        {"../../etc/x", "m", "COM1", true,
         "A parameter name cannot be blank, begin with \".\" or contain \"/\"."},
        {"  ", "m", "COM1", true,
         "A parameter name cannot be blank, begin with \".\" or contain \"/\"."},
        {"P", "", "COM1", true, "Please Enter Message!"},
        {"P", "m", "", true, "Please Select Port!"},
        {"P", "m", "COM1", false, "Please Add Name from Address Book!"},
    };
    for (const Case& c : cases) {
        Child<QLineEdit>(dialog, "txtTagName")->setText(c.name);
        Child<QPlainTextEdit>(dialog, "txtTagMsg")->setPlainText(c.message);
        auto* ports = Child<QComboBox>(dialog, "cboComPort");
        ports->setCurrentIndex(ports->findText(c.port));
        auto* chosen = Child<QListWidget>(dialog, "List2");
        if (c.recipient && chosen->count() == 0) {
            Choose(Child<QListWidget>(dialog, "List1"), "ANN");
            Child<QPushButton>(dialog, "cmdAddMNo")->click();
        } else if (!c.recipient && chosen->count() > 0) {
            chosen->setCurrentRow(0);
            Child<QPushButton>(dialog, "cmdRemoveMNo")->click();
        }
        Child<QPushButton>(dialog, "cmdOK")->click();
        EXPECT_EQ(boxes_.LastText(), c.box) << c.name;
    }
    EXPECT_FALSE(IsDirectory(install_ / "TagName"));
}

TEST_F(ParametersTest, ARecipientIsChosenOnceAndGoesBackToTheEnd) {
    FrmTagAdd dialog(TestContext(install_.path(), boxes_, dialogs_));
    auto* book = Child<QListWidget>(dialog, "List1");
    auto* destination = Child<QListWidget>(dialog, "List2");
    EXPECT_EQ(Items(book), (std::vector<QString>{"ANN", "O'BRIEN, BOB", "ЖАННА", "ANNE"}));
    Child<QPushButton>(dialog, "cmdAddMNo")->click();  // nothing chosen
    EXPECT_EQ(destination->count(), 0);
    Choose(book, "ANN");
    Child<QPushButton>(dialog, "cmdAddMNo")->click();
    book->addItem("ANN ");  // as if the book held it twice
    Choose(book, "ANN ");
    Child<QPushButton>(dialog, "cmdAddMNo")->click();
    EXPECT_EQ(Items(destination), std::vector<QString>{"ANN"});
    destination->setCurrentRow(0);
    Child<QPushButton>(dialog, "cmdRemoveMNo")->click();
    EXPECT_EQ(Items(book).back(), "ANN");
    EXPECT_EQ(destination->count(), 0);
}

TEST_F(ParametersTest, EditShowsTheStoredTextAndEveryNameOfTheNumbersThenUpperCasesTheName) {
    auto page = Page();
    dialogs_.Then(AddStep("Promo", "a\nb", "Hi", "COM5", {"ANN"}));
    Button(*page, "cmdTagAdd")->click();
    Select(*page, "PROMO");
    EXPECT_EQ(page->TagId(), "PROMO");
    dialogs_.Then([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "FrmTagEdit");
        EXPECT_EQ(Child<QLabel>(dialog, "lblTagName")->text(), "Promo");
        EXPECT_EQ(Child<QPlainTextEdit>(dialog, "txtTagDesc")->toPlainText(), "a\nb");
        EXPECT_EQ(Child<QComboBox>(dialog, "cboComPort")->currentText(), "COM5");
        // Both entries with +441 are destinations.
        EXPECT_EQ(Items(Child<QListWidget>(dialog, "List2")),
                  (std::vector<QString>{"ANN", "ANNE"}));
        EXPECT_EQ(Items(Child<QListWidget>(dialog, "List1")),
                  (std::vector<QString>{"O'BRIEN, BOB", "ЖАННА"}));
        EXPECT_EQ(static_cast<ParameterDialog&>(dialog).UsedText(), "2");
        Choose(Child<QListWidget>(dialog, "List1"), "ЖАННА");
        Child<QPushButton>(dialog, "cmdAddMNo")->click();
        Child<QPushButton>(dialog, "cmdOK")->click();
    });
    Button(*page, "cmdTagEdit")->click();
    EXPECT_EQ(FileText("PROMO.XML"),
              "<Tag><TagName>PROMO</TagName><TagDesc>a|\nb</TagDesc><TagMsg>Hi</TagMsg>"
              "<TagPort>COM5</TagPort><TagMNO>+441,+443,+441</TagMNO></Tag>");
}

TEST_F(ParametersTest, EditAndDeleteWithoutASelectionWarn) {
    auto page = Page();
    for (const char* button : {"cmdTagEdit", "cmdTagDelete"}) {
        Button(*page, button)->click();
        EXPECT_EQ(boxes_.LastText(), "Please Select Parameter from the list !") << button;
    }
    EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(ParametersTest, DeleteAsksThenRemovesTheFileAndAsksAgainForNothing) {
    auto page = Page();
    dialogs_.Then(AddStep("promo", "", "m", "COM1", {"ANN"}));
    Button(*page, "cmdTagAdd")->click();
    Select(*page, "PROMO");
    boxes_.QueueAnswer(BoxAnswer::No);
    Button(*page, "cmdTagDelete")->click();
    EXPECT_EQ(boxes_.LastText(), "Delete Parameter [PROMO] ?");
    EXPECT_EQ(Rows(*page).size(), 1u);
    Button(*page, "cmdTagDelete")->click();
    EXPECT_TRUE(Rows(*page).empty());
    EXPECT_FALSE(PathExists(install_ / "TagName/PROMO.XML"));
    boxes_.Clear();
    Button(*page, "cmdTagDelete")->click();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Delete Parameter [PROMO] ?"});
    EXPECT_TRUE(host_.errors.empty());
}

TEST_F(ParametersTest, TheCountersFollowKeysUpTo160AndThePartsFollowTheCodec) {
    FrmTagAdd dialog(TestContext(install_.path(), boxes_, dialogs_));
    auto* message = Child<QPlainTextEdit>(dialog, "txtTagMsg");
    EXPECT_EQ(dialog.UsedText(), "0");
    EXPECT_EQ(dialog.LeftText(), "160");
    QTest::keyClicks(message, "abc");
    EXPECT_EQ(dialog.UsedText(), "3");
    EXPECT_EQ(dialog.LeftText(), "157");
    QTest::keyClick(message, Qt::Key_Backspace);
    EXPECT_EQ(dialog.UsedText(), "2");
    EXPECT_EQ(dialog.LeftText(), "158");
    QTest::keyClicks(message, QString(168, 'x'));
    EXPECT_EQ(message->toPlainText().size(), 170) << "never cut";
    EXPECT_EQ(dialog.UsedText(), "160");
    EXPECT_EQ(dialog.LeftText(), "0");
    auto* parts = Child<QLabel>(dialog, "lblParts");
    EXPECT_EQ(parts->text(), "2 (GSM 7-bit)");
    message->setPlainText(QString(160, 'x'));
    EXPECT_EQ(parts->text(), "1 (GSM 7-bit)");
    message->setPlainText("Жанна");
    EXPECT_EQ(parts->text(), "1 (UCS2)");
    message->setPlainText(QString(71, QChar(0x416)));
    EXPECT_EQ(parts->text(), "2 (UCS2)");
}

TEST_F(ParametersTest, PrintCopiesEveryFileIntoTagMasterAndPreviewsTheReport) {
    ASSERT_TRUE(WriteFileAtomic(
        install_ / "SwitchDetails.rpt",
        *ReadWholeFile(std::string(TOLVO_SOURCE_DIR) + "/reports/SwitchDetails.rpt"),
        Durability::Unflushed, Existing::Replace));
    auto page = Page();
    dialogs_.Then(AddStep("Promo", "two\nlines", "Hello O'Brien, €5", "COM3", {"O'BRIEN, BOB"}));
    dialogs_.Then(AddStep("Alarm", "", "Fire", "COM24", {"ЖАННА", "ANN"}));
    Button(*page, "cmdTagAdd")->click();
    Button(*page, "cmdTagAdd")->click();
    ASSERT_TRUE(WriteFileAtomic(install_ / "TagName/EMPTY.XML", "<Tag/>", Durability::Unflushed,
                                Existing::Replace));
    std::string pdf = install_ / "switch.pdf";
    dialogs_.Then([&](QDialog& dialog) {
        auto& preview = dynamic_cast<reports::ReportPreview&>(dialog);
        EXPECT_EQ(preview.content().rows.size(), 2u) << "an empty root has no row";
        EXPECT_TRUE(reports::WriteReportPdf(preview.content(), pdf));
    });
    Button(*page, "cmdPrintSwitch")->click();
    EXPECT_TRUE(host_.errors.empty()) << host_.errors.front().toStdString();
    std::string text = reports::PdfText(pdf);
    for (const char* expected : {"Parameter Details", "ALARM", "PROMO", "two|", "lines",
                                 "Hello O'Brien, €5", "COM24", "+441,+443", "Page 1 of 1"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    EXPECT_LT(text.find("ALARM"), text.find("PROMO"));
}

TEST_F(ParametersTest, PrintWithoutParametersShowsNothing) {
    auto page = Page();
    Button(*page, "cmdPrintSwitch")->click();
    EXPECT_TRUE(dialogs_.Shown().empty());
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_TRUE(host_.errors.empty());
}

TEST_F(ParametersTest, TheAddressBookReportListsEveryEntry) {
    ASSERT_TRUE(
        WriteFileAtomic(install_ / "AddressBook.rpt",
                        *ReadWholeFile(std::string(TOLVO_SOURCE_DIR) + "/reports/AddressBook.rpt"),
                        Durability::Unflushed, Existing::Replace));
    auto page = Page();
    std::string pdf = install_ / "book.pdf";
    dialogs_.Then([&](QDialog& book) {
        dialogs_.Then([&](QDialog& preview) {
            EXPECT_TRUE(reports::WriteReportPdf(
                dynamic_cast<reports::ReportPreview&>(preview).content(), pdf));
        });
        Child<QPushButton>(book, "cmdPrint")->click();
    });
    Button(*page, "cmdAddBook")->click();
    std::string text = reports::PdfText(pdf);
    for (const char* expected :
         {"Address Book", "Mobile No", "O'BRIEN, BOB", "+442", "ЖАННА", "ANNE", "Page 1 of 1"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
}

TEST_F(ParametersTest, EnterSavesFromTheNameBoxAndEscapeCancels) {
    FrmTagAdd dialog(TestContext(install_.path(), boxes_, dialogs_));
    dialog.show();
    QTest::keyClick(Child<QLineEdit>(dialog, "txtTagName"), Qt::Key_Return);
    EXPECT_EQ(boxes_.LastText(), "Please Enter Parameter Name!");
    QTest::keyClick(Child<QPlainTextEdit>(dialog, "txtTagMsg"), Qt::Key_Return);
    EXPECT_EQ(Child<QPlainTextEdit>(dialog, "txtTagMsg")->toPlainText(), "\n")
        << "Enter in the message is a line break";
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace tolvo::console
