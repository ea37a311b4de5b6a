// FrmScriptsDetails driven offscreen: both tabs, their boxes and the keyboard.
#include "script_editor/script_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"
#include "desktop/message_boxes.h"
#include "desktop/testing/desktop_fixture.h"

namespace tolvo::script_editor {
namespace {

using console::BoxIcon;
using console::Child;

class ScriptWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { install_.MakeFolder("Scripts"); }

    std::unique_ptr<FrmScriptsDetails> Open(FlushStep flush = {}) {
        return std::make_unique<FrmScriptsDetails>(
            EditorEnvironment{install_.path(), &boxes_, std::move(flush)});
    }
    std::string Read(const std::string& name) {
        const Result<std::string> text = ReadWholeFile(install_ / ("Scripts/" + name));
        return text ? *text : "<missing>";
    }
    static void Choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }
    // The last box shown: its text, and that it had the icon and title asked for.
    void ExpectBox(const QString& text, BoxIcon icon, const QString& title = "Ostrel") {
        ASSERT_FALSE(boxes_.Shown().empty()) << text.toStdString();
        const console::BoxRequest& shown = boxes_.Shown().back();
        EXPECT_EQ(shown.text, text);
        EXPECT_EQ(shown.icon, icon) << text.toStdString();
        EXPECT_EQ(shown.title, title) << text.toStdString();
    }

    TempFolder install_;
    console::RecordedMessageBoxes boxes_;
};

TEST_F(ScriptWindowTest, OpensWithBothTabsTheTypeListsAndTheScriptsWithNothingChosen) {
    install_.Write("Scripts/hello.pl", "print 1;");
    install_.Write("Scripts/hello.vbs", "x");
    const auto window = Open();
    EXPECT_EQ(window->windowTitle(), "Script Editor");
    auto* tabs = Child<QTabWidget>(*window, "SSTab1");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "New Script");
    EXPECT_EQ(tabs->tabText(1), "Edit Script");
    for (const char* name : {"cboSTypeNew", "cboSTypeEdit"}) {
        auto* types = Child<QComboBox>(*window, name);
        EXPECT_EQ(Items(types), (QStringList{"VBScript", "Javascript", "Perl"}));
        EXPECT_EQ(types->currentIndex(), -1);
        EXPECT_EQ(types->accessibleName(), "Script Type");
    }
    auto* names = Child<QComboBox>(*window, "cboSName");
    EXPECT_EQ(Items(names), (QStringList{"hello", "hello"}));
    EXPECT_EQ(names->currentText(), "");
    EXPECT_EQ(Child<QPushButton>(*window, "cmdSave")->accessibleName(), "Save");
    EXPECT_EQ(Child<QPushButton>(*window, "cmdClose1")->accessibleName(), "Close");
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(ScriptWindowTest, SavingANewScriptAsksForNameAndTypeThenWritesItOnce) {
    const auto window = Open();
    auto* name = Child<QLineEdit>(*window, "txtSName");
    auto* text = Child<QPlainTextEdit>(*window, "txtNew");
    auto* save = Child<QPushButton>(*window, "cmdSave");
    text->setPlainText("  print \"hi\";\n");
    save->click();
    ExpectBox("Please Enter Script Name!", BoxIcon::Information);
    name->setText("hello");
    save->click();
    ExpectBox("Please Select Script Type!", BoxIcon::Information);
    Child<QComboBox>(*window, "cboSTypeNew")->setCurrentIndex(2);
    save->click();
    ExpectBox("Script Saved.", BoxIcon::Information);
    EXPECT_EQ(Read("hello.PL"), "print \"hi\";\n");
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(text->toPlainText(), "");
    EXPECT_EQ(Items(Child<QComboBox>(*window, "cboSName")), QStringList{"hello"});

    name->setText("hello");
    text->setPlainText("other");
    save->click();
    ExpectBox("Script Already Exists !", BoxIcon::Warning);
    EXPECT_EQ(text->toPlainText(), "other");
    EXPECT_EQ(Read("hello.PL"), "print \"hi\";\n");
}

TEST_F(ScriptWindowTest, PerlWinsForOneNameAndSavingAsVBScriptOverwritesTheVBScriptFile) {
    install_.Write("Scripts/s.vbs", "vb text");
    install_.Write("Scripts/s.js", "js text");
    install_.Write("Scripts/s.pl", "pl text");
    const auto window = Open();
    auto* names = Child<QComboBox>(*window, "cboSName");
    auto* types = Child<QComboBox>(*window, "cboSTypeEdit");
    auto* text = Child<QPlainTextEdit>(*window, "txtEdit");
    Choose(names, "s");
    EXPECT_EQ(text->toPlainText(), "pl text");
    EXPECT_EQ(types->currentText(), "Perl");

    types->setCurrentIndex(0);
    Child<QPushButton>(*window, "cmdEdit")->click();
    ExpectBox("Scripts saved.", BoxIcon::Information);
    EXPECT_EQ(Read("s.VBS"), "pl text");
    EXPECT_EQ(Read("s.pl"), "pl text");
    EXPECT_EQ(Read("s.js"), "js text");
}

TEST_F(ScriptWindowTest, AnEditedScriptIsSavedWithTheUpperCaseExtensionAndItsLineBreaks) {
    install_.Write("Scripts/Hello.js", "old();");
    const auto window = Open();
    Choose(Child<QComboBox>(*window, "cboSName"), "Hello");
    auto* text = Child<QPlainTextEdit>(*window, "txtEdit");
    EXPECT_EQ(Child<QComboBox>(*window, "cboSTypeEdit")->currentText(), "Javascript");
    text->setPlainText("   first();\nsecond();\n");
    Child<QPushButton>(*window, "cmdEdit")->click();
    ExpectBox("Scripts saved.", BoxIcon::Information);
    EXPECT_EQ(Read("Hello.JS"), "first();\nsecond();\n");
    EXPECT_EQ(Read("Hello.js"), "<missing>");
}

TEST_F(ScriptWindowTest, AScriptWithCrLfLineBreaksKeepsThemWhenSaved) {
    install_.Write("Scripts/win.vbs", "a = 1\r\nb = 2\r\n");
    install_.Write("Scripts/unix.pl", "a;\n");
    const auto window = Open();
    auto* names = Child<QComboBox>(*window, "cboSName");
    auto* text = Child<QPlainTextEdit>(*window, "txtEdit");
    Choose(names, "win");
    text->setPlainText(text->toPlainText() + "c = 3\n");
    Child<QPushButton>(*window, "cmdEdit")->click();
    EXPECT_EQ(Read("win.VBS"), "a = 1\r\nb = 2\r\nc = 3\r\n");
    Choose(names, "unix");
    Child<QPushButton>(*window, "cmdEdit")->click();
    EXPECT_EQ(Read("unix.PL"), "a;\n");
}

TEST_F(ScriptWindowTest, SavingWithNoScriptOrNoTypeChosen) {
    const auto window = Open();
    auto* save = Child<QPushButton>(*window, "cmdEdit");
    save->click();  // no type: nothing happens
    EXPECT_TRUE(boxes_.Shown().empty());
    Child<QComboBox>(*window, "cboSTypeEdit")->setCurrentIndex(1);
    save->click();
    ExpectBox("Error Saving Script\r\n(File Not Found)", BoxIcon::Information);
}

TEST_F(ScriptWindowTest, ASaveThatFailsKeepsTheOldFileAndTheWindowsText) {
    for (const int code : {ENOSPC, EROFS}) {
        install_.Write("Scripts/s.pl", "old text");
        const auto window = Open(
            [code](int, FlushTarget target) { return target == FlushTarget::File ? code : 0; });
        Choose(Child<QComboBox>(*window, "cboSName"), "s");
        auto* edit = Child<QPlainTextEdit>(*window, "txtEdit");
        edit->setPlainText("new text");
        Child<QPushButton>(*window, "cmdEdit")->click();
        ASSERT_FALSE(boxes_.Shown().empty());
        EXPECT_TRUE(boxes_.LastText().startsWith("Error Saving Script\r\n("));
        EXPECT_TRUE(boxes_.LastText().contains(QString::fromStdString(SystemErrorText(code))));
        EXPECT_EQ(boxes_.Shown().back().icon, BoxIcon::Error);
        EXPECT_EQ(edit->toPlainText(), "new text");
        EXPECT_EQ(Read("s.pl"), "old text");

        Child<QLineEdit>(*window, "txtSName")->setText("fresh");
        Child<QComboBox>(*window, "cboSTypeNew")->setCurrentIndex(2);
        auto* fresh = Child<QPlainTextEdit>(*window, "txtNew");
        fresh->setPlainText("fresh text");
        Child<QPushButton>(*window, "cmdSave")->click();
        EXPECT_TRUE(boxes_.LastText().startsWith("Error Saving Script\r\n("));
        EXPECT_EQ(fresh->toPlainText(), "fresh text");
        EXPECT_EQ(Child<QLineEdit>(*window, "txtSName")->text(), "fresh");
        EXPECT_EQ(Read("fresh.PL"), "<missing>");
    }
}

TEST_F(ScriptWindowTest, ChoosingAnEmptyScriptEmptiesTheTextAndKeepsTheType) {
    install_.Write("Scripts/full.js", "js");
    install_.Write("Scripts/empty.pl", "");
    const auto window = Open();
    auto* names = Child<QComboBox>(*window, "cboSName");
    Choose(names, "full");
    Choose(names, "empty");
    EXPECT_EQ(Child<QPlainTextEdit>(*window, "txtEdit")->toPlainText(), "");
    EXPECT_EQ(Child<QComboBox>(*window, "cboSTypeEdit")->currentText(), "Javascript");
}

// As a keyboard sends it: a Tab carries its character.
void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QString text = key == Qt::Key_Tab && modifiers == Qt::NoModifier ? "\t" : "";
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
}

TEST_F(ScriptWindowTest, TabTypesATabInTheScriptBoxesAndMovesTheFocusElsewhere) {
    const auto window = Open();
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    auto* name = Child<QLineEdit>(*window, "txtSName");
    auto* text = Child<QPlainTextEdit>(*window, "txtNew");
    name->setFocus();
    Press(name, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QComboBox>(*window, "cboSTypeNew"));
    text->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), text);
    Press(text, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), text);
    EXPECT_EQ(text->toPlainText(), "\t");
    // Ctrl+Tab leaves the box from the keyboard; Tab then moves between controls again.
    Press(text, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>(*window, "cmdSave"));
    Press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>(*window, "cmdCheck1"));
    text->setFocus();
    Press(text, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Child<QComboBox>(*window, "cboSTypeNew"));
    EXPECT_EQ(text->toPlainText(), "\t");
}

}  // namespace
}  // namespace tolvo::script_editor
