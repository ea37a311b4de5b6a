#include "console/rules/keyword_rules_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "common/paths.h"
#include "common/testing/temp_folder.h"
#include "console/testing/console_fixture.h"
#include "console/testing/console_test_support.h"

namespace tolvo::console {
namespace {

constexpr const char* kRestart =
    "[For changes to take effect you must stop and restart all running ports.]";

class KeywordRulesTest : public testing::Test {
  protected:
    KeywordRulesTest() { host_.folder().MakeFolder("InRules"); }

    template <typename T>
    T* Find(const char* name) {
        return Child<T>(page_, name);
    }
    void Write(std::string_view relative, std::string_view text) {
        host_.folder().Write(relative, text);
    }
    std::string Text(std::string_view relative) { return FileText(host_.Install(relative)); }
    QStringList Keywords() {
        QStringList entries;
        auto* list = Find<QComboBox>("cboKey");
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        return entries;
    }
    // A click on an entry of a list, as the operator makes it.
    void Choose(const char* list, const QString& entry) {
        auto* box = Find<QComboBox>(list);
        const int index = box->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // "<new>", then the "New  Keyword" dialog answered with `typed` (typed key by key).
    void AddKeyword(const QString& typed) {
        Choose("cboKey", "<new>");
        FrmAddKey* dialog = page_.AddKeyDialog();
        ASSERT_NE(dialog, nullptr);
        Child<QCheckBox>(*dialog, "chkAnyMsg")->setChecked(false);
        TypeKeys(*Child<QLineEdit>(*dialog, "txtKey"), typed);
        Child<QPushButton>(*dialog, "cmdAdd")->click();
    }
    static void TypeKeys(QWidget& box, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&box, &press);
        }
    }
    std::vector<QString> Boxes() const {
        std::vector<QString> texts;
        for (const BoxRequest& box : host_.boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }

    RecordingHost host_;
    KeywordRulesPage page_{host_};
};

TEST_F(KeywordRulesTest, TheAnyMessageRuleNarrowsTheListAtATabClickUntilItIsDeleted) {
    Write("InRules/HELLO.xml", "<Keyword><DESC>h</DESC></Keyword>");
    Write("InRules/_A_N_Y.xml", "<Keyword><DESC>any</DESC></Keyword>");
    Write("InRules/b.XML.xml", "<Keyword/>");
    Write("InRules/notes.txt", "not a rule");
    page_.Load();
    EXPECT_EQ(Keywords(), (QStringList{"<new>", "Any Message", "b", "HELLO"}));
    EXPECT_EQ(Find<QComboBox>("cboKey")->currentIndex(), -1);

    page_.ResetOnTabClick();
    EXPECT_EQ(Keywords(), (QStringList{"<new>", "Any Message"}));

    Choose("cboKey", "Any Message");
    EXPECT_EQ(Find<QPlainTextEdit>("txtKeyDesc")->toPlainText(), "any");
    Find<QPushButton>("cmdDelete")->click();
    EXPECT_FALSE(PathExists(host_.Install("InRules/_A_N_Y.xml")));
    EXPECT_EQ(Boxes(), std::vector<QString>{QString("Keyword deleted!\r\n") + kRestart});
    EXPECT_EQ(host_.boxes.Shown().back().icon, BoxIcon::Information);
    EXPECT_EQ(Keywords(), (QStringList{"<new>", "b", "HELLO"}));
    EXPECT_TRUE(Find<QPlainTextEdit>("txtKeyDesc")->toPlainText().isEmpty());
    page_.ResetOnTabClick();
    EXPECT_EQ(Keywords(), (QStringList{"<new>", "b", "HELLO"}));
}

TEST_F(KeywordRulesTest, NewOrNothingIsNeitherSavedNorDeleted) {
    page_.Load();
    struct Case {
        const char* selection;  // nullptr: nothing selected
        const char* button;
        const char* warning;
    };
    for (const Case& c : {Case{nullptr, "cmdInRules", "Please Select valid Keyword!"},
                          Case{"<new>", "cmdInRules", "Please Select valid Keyword!"},
                          Case{nullptr, "cmdDelete", "Please select Keyword to delete!"},
                          Case{"<new>", "cmdDelete", "Please select Keyword to delete!"}}) {
        if (c.selection != nullptr) {
            Choose("cboKey", c.selection);
            page_.AddKeyDialog()->close();
        }
        host_.boxes.Clear();
        Find<QPushButton>(c.button)->click();
        ASSERT_EQ(host_.boxes.Shown().size(), 1u) << c.button;
        EXPECT_EQ(host_.boxes.Shown()[0].text, c.warning);
        EXPECT_EQ(host_.boxes.Shown()[0].icon, BoxIcon::Warning);
        EXPECT_EQ(host_.boxes.Shown()[0].title, "tolvoSMS");
        EXPECT_TRUE(ListXmlFiles(host_.Install("InRules")).empty());
    }
}

TEST_F(KeywordRulesTest, TypedKeywordsAreUpperCaseAndAPastedOneMeetsItsFileInAnyCase) {
    Write("InRules/HELLO.xml",
          "<Keyword><DESC>old</DESC><Type>Exe</Type><SName></SName>"
          "<ExePath>/bin/true</ExePath></Keyword>");
    page_.Load();
    AddKeyword("hello");  // typed: HELLO, which exists
    FrmAddKey* dialog = page_.AddKeyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Child<QLineEdit>(*dialog, "txtKey")->text(), "HELLO");
    EXPECT_EQ(host_.boxes.LastText(), "Keyword already exists");
    EXPECT_TRUE(dialog->isVisible());

    // Pasted, the text keeps its case and matches no entry exactly.
    Child<QLineEdit>(*dialog, "txtKey")->setText("hello");
    Child<QPushButton>(*dialog, "cmdAdd")->click();
    EXPECT_EQ(Find<QComboBox>("cboKey")->currentText(), "hello");
    EXPECT_EQ(page_.AddKeyDialog(), nullptr);  // closed

    Find<QPlainTextEdit>("txtKeyDesc")->setPlainText("  greeting ");
    Choose("cboFType", "Exe");
    Find<QLineEdit>("txtExePath")->setText("/usr/bin/hello");
    Find<QPushButton>("cmdInRules")->click();
    EXPECT_EQ(ListXmlFiles(host_.Install("InRules")), std::vector<std::string>{"HELLO.xml"});
    EXPECT_EQ(Text("InRules/HELLO.xml"),
              "<Keyword><DESC>greeting</DESC><Type>Exe</Type><SName></SName>"
              "<ExePath>/usr/bin/hello</ExePath></Keyword>");
}

TEST_F(KeywordRulesTest, TheTypeDecidesWhetherTheScriptOrTheProgramIsStored) {
    Write("Scripts/hello.vbs", "");
    page_.Load();
    struct Case {
        const char* type;
        const char* expected;
    };
    for (const Case& c : {Case{"Script",
                               "<Keyword><DESC>d</DESC><Type>Script</Type><SName>hello(VBScript)"
                               "</SName><ExePath></ExePath></Keyword>"},
                          Case{"Exe",
                               "<Keyword><DESC>d</DESC><Type>Exe</Type><SName></SName>"
                               "<ExePath>/opt/run me</ExePath></Keyword>"}}) {
        AddKeyword(QString("K") + c.type);
        Find<QPlainTextEdit>("txtKeyDesc")->setPlainText("d");
        Choose("cboFType", c.type);
        Choose("cboScrName", "hello(VBScript)");
        Find<QLineEdit>("txtExePath")->setText("/opt/run me");
        const bool program = QString(c.type) == "Exe";
        EXPECT_EQ(Find<QLineEdit>("txtExePath")->isEnabled(), program);
        EXPECT_EQ(Find<QPushButton>("cmdBrow")->isEnabled(), program);
        EXPECT_EQ(Find<QComboBox>("cboScrName")->isEnabled(), !program);
        Find<QPushButton>("cmdInRules")->click();
        const std::string file = "InRules/K" + QString(c.type).toUpper().toStdString() + ".xml";
        EXPECT_EQ(Text(file), c.expected) << c.type;
        // Selected again, the saved rule is shown as it was saved.
        EXPECT_EQ(Find<QComboBox>("cboFType")->currentText(), c.type);
    }
}

TEST_F(KeywordRulesTest, SavingARuleChangesOnlyTheElementsItsFileHas) {
    Write("InRules/OLD.xml",
          "<Keyword><Type>Exe</Type><Extra>kept</Extra><desc>x</desc></Keyword>");
    page_.Load();
    Choose("cboKey", "OLD");
    EXPECT_EQ(Find<QComboBox>("cboFType")->currentText(), "Exe");
    Find<QPlainTextEdit>("txtKeyDesc")->setPlainText("new");
    Find<QLineEdit>("txtExePath")->setText("/bin/echo");
    Find<QPushButton>("cmdInRules")->click();
    EXPECT_EQ(Text("InRules/OLD.xml"),
              "<Keyword><Type>Exe</Type><Extra>kept</Extra><desc>new</desc></Keyword>");
    EXPECT_EQ(host_.boxes.LastText(), QString("Keyword settings saved!\r\n") + kRestart);
    EXPECT_EQ(host_.boxes.Shown().back().icon, BoxIcon::Warning);
}

TEST_F(KeywordRulesTest, ARuleSavedBesideTheAnyMessageRuleStaysSelectedAndSaysWhy) {
    Write("InRules/_A_N_Y.xml", "<Keyword><Type>Exe</Type></Keyword>");
    page_.Load();
    AddKeyword("stock");
    Choose("cboFType", "Exe");
    Find<QLineEdit>("txtExePath")->setText("/bin/stock");
    Find<QPushButton>("cmdInRules")->click();
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_EQ(Keywords(), (QStringList{"<new>", "Any Message", "STOCK"}));
    EXPECT_EQ(Find<QComboBox>("cboKey")->currentText(), "STOCK");
    EXPECT_EQ(Find<QLineEdit>("txtExePath")->text(), "/bin/stock");
    EXPECT_TRUE(Find<QLabel>("lblKeyNote")->text().contains("Any Message rule"));
    // Any Message itself needs no note.
    Choose("cboKey", "Any Message");
    EXPECT_TRUE(Find<QLabel>("lblKeyNote")->text().isEmpty());
}

TEST_F(KeywordRulesTest, TheNewKeywordDialogChecksWhatItAdds) {
    Write("InRules/_A_N_Y.xml", "<Keyword/>");
    page_.Load();
    Choose("cboKey", "<new>");
    FrmAddKey* dialog = page_.AddKeyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "New  Keyword");
    auto* any = Child<QCheckBox>(*dialog, "chkAnyMsg");
    auto* key = Child<QLineEdit>(*dialog, "txtKey");
    auto* add = Child<QPushButton>(*dialog, "cmdAdd");
    EXPECT_TRUE(any->isChecked());
    EXPECT_FALSE(key->isEnabled());
    add->click();
    EXPECT_EQ(host_.boxes.LastText(), "Any Message already exists");

    any->setChecked(false);
    EXPECT_TRUE(key->isEnabled());
    add->click();
    EXPECT_EQ(host_.boxes.Shown().back().text, "Please Enter New Keyword or Click Any Message");
    EXPECT_EQ(host_.boxes.Shown().back().title, "TolvoSMS");
    key->setText("A/B");
    add->click();
    EXPECT_EQ(host_.boxes.LastText(), "A keyword cannot contain \"/\".");
    host_.boxes.Clear();
    key->setText("   ");
    add->click();  // only blanks: nothing
    EXPECT_TRUE(host_.boxes.Shown().empty());
    EXPECT_TRUE(dialog->isVisible());
    Child<QPushButton>(*dialog, "cmdHelpKey")->click();
    EXPECT_EQ(host_.help, std::vector<QString>{"incomingrules\\keywordconfig.htm"});
    EXPECT_EQ(Keywords(), (QStringList{"<new>", "Any Message"}));
}

TEST_F(KeywordRulesTest, EnterInTheNewKeywordDialogAddsAndEscapeCloses) {
    page_.Load();
    for (const auto& [key, added] :
         {std::pair{Qt::Key_Escape, false}, std::pair{Qt::Key_Return, true}}) {
        Choose("cboKey", "<new>");
        FrmAddKey* dialog = page_.AddKeyDialog();
        ASSERT_NE(dialog, nullptr);
        auto* box = Child<QLineEdit>(*dialog, "txtKey");
        box->setText("WEATHER");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        EXPECT_FALSE(dialog->isVisible()) << key;
        EXPECT_EQ(Keywords().contains("WEATHER"), added) << key;
    }
}

TEST_F(KeywordRulesTest, ScriptsAreListedByKindWithTheirLabels) {
    for (const char* name : {"z.pl", "b.Vbs", "a.vbs", "m.JS", "c.PL", "readme.txt"})
        Write(std::string("Scripts/") + name, "");
    QStringList listed;
    QObject::connect(&page_, &KeywordRulesPage::ScriptEntriesLoaded,
                     [&](const QStringList& entries) { listed = entries; });
    page_.Load();  // no type is chosen yet: the script list is offered
    const QStringList expected{"a(VBScript)", "b.Vbs", "m(Javascript)", "c(Perl)", "z(Perl)"};
    EXPECT_EQ(listed, expected);
    auto* scripts = Find<QComboBox>("cboScrName");
    QStringList shown;
    for (int i = 0; i < scripts->count(); ++i)
        shown << scripts->itemText(i);
    EXPECT_EQ(shown, expected);
}

TEST_F(KeywordRulesTest, AResponseTextWithMarkupComesBackUnchangedAndGoesWithItsBox) {
    host_.folder().MakeFolder("IKeySettings");
    page_.Load();
    Find<QCheckBox>("chkSR")->setChecked(true);
    Find<QLineEdit>("txtIText")->setText("  price < 5 & rising 'now' ");
    Find<QPushButton>("cmdIKey")->click();
    EXPECT_TRUE(host_.boxes.Shown().empty());
    // Escaped by the system's pair, then by XML: the engine undoes both.
    EXPECT_EQ(Text("IKeySettings/InvalidKeySettings.xml"),
              "<IKey><IKSettDM></IKSettDM><IKSettSR>SR</IKSettSR><IKRes>price &amp;lt; 5 "
              "&amp;amp; rising &amp;apos;now&amp;apos;</IKRes></IKey>");

    KeywordRulesPage reloaded(host_);
    reloaded.Load();
    EXPECT_EQ(Child<QLineEdit>(reloaded, "txtIText")->text(), "price < 5 & rising 'now'");
    EXPECT_TRUE(Child<QCheckBox>(reloaded, "chkSR")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(reloaded, "chkDM")->isChecked());

    Child<QCheckBox>(reloaded, "chkSR")->setChecked(false);
    Child<QCheckBox>(reloaded, "chkDM")->setChecked(true);
    Child<QPushButton>(reloaded, "cmdIKey")->click();
    EXPECT_EQ(Text("IKeySettings/InvalidKeySettings.xml"),
              "<IKey><IKSettDM>DM</IKSettDM><IKSettSR></IKSettSR><IKRes></IKRes></IKey>");
}

TEST_F(KeywordRulesTest, FilesThatCannotBeWrittenOrShownAreReportedWithTheirHandler) {
    Write("Scripts/gone.pl", "");
    Write("InRules/BROKEN.xml", "<Keyword><DESC>x</DESC>");
    Write("InRules/ODD.xml", "<Keyword><DESC>odd one</DESC><Type>Bat</Type></Keyword>");
    Write("InRules/LOST.xml", "<Keyword><Type>Script</Type><SName>lost(Perl)</SName></Keyword>");
    page_.Load();
    struct Case {
        const char* keyword;
        const char* tag;
    };
    for (const Case& c :
         {Case{"ODD", "frmMain:LoadKeyDetails"}, Case{"LOST", "frmMain:LoadKeyDetails"},
          Case{"BROKEN", "frmMain:LoadKeyDetails"}}) {
        host_.errors.clear();
        Choose("cboKey", c.keyword);
        ASSERT_EQ(host_.errors.size(), 1u) << c.keyword;
        EXPECT_EQ(host_.errors[0].first, c.tag);
    }
    // What was read before the fault stays.
    Choose("cboKey", "ODD");
    EXPECT_EQ(Find<QPlainTextEdit>("txtKeyDesc")->toPlainText(), "odd one");

    Choose("cboKey", "BROKEN");
    host_.errors.clear();
    Find<QPushButton>("cmdInRules")->click();
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first, "frmMain:cmdInRules_Click");
    EXPECT_EQ(Text("InRules/BROKEN.xml"), "<Keyword><DESC>x</DESC>");

    // No IKeySettings folder: Apply fails on creating the file.
    host_.errors.clear();
    Find<QPushButton>("cmdIKey")->click();
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first, "frmMain:cmdIKey_Click");
}

TEST_F(KeywordRulesTest, ANewRuleNeedsTheInstalledRulesFolder) {
    std::filesystem::remove_all(host_.Install("InRules"));
    page_.Load();
    EXPECT_TRUE(Keywords().isEmpty());
    // The folder came back with a rule, but the list was read without it.
    host_.folder().MakeFolder("InRules");
    page_.ResetOnTabClick();
    AddKeyword("x");
    std::filesystem::remove_all(host_.Install("InRules"));
    Find<QPushButton>("cmdInRules")->click();
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first, "frmMain:cmdInRules_Click");
    EXPECT_FALSE(PathExists(host_.Install("InRules")));
}

TEST_F(KeywordRulesTest, BrowsePutsTheChosenProgramInAndACancelChangesNothing) {
    page_.Load();
    QString answer = "/usr/local/bin/reply";
    page_.SetFileChooser([&](QWidget*) { return answer; });
    Choose("cboFType", "Exe");
    Find<QPushButton>("cmdBrow")->click();
    EXPECT_EQ(Find<QLineEdit>("txtExePath")->text(), "/usr/local/bin/reply");
    answer.clear();
    Find<QPushButton>("cmdBrow")->click();
    EXPECT_EQ(Find<QLineEdit>("txtExePath")->text(), "/usr/local/bin/reply");
}

}  // namespace
}  // namespace tolvo::console
