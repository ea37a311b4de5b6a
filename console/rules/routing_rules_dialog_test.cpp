#include "console/rules/routing_rules_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "common/paths.h"
#include "common/testing/temp_folder.h"
#include "console/main_window.h"
#include "console/testing/console_fixture.h"
#include "console/testing/console_test_support.h"

namespace tolvo::console {
namespace {

// The file as the installation ships it: all 21 elements empty.
std::string EmptyRules() {
    std::string xml = "<RoutingRules>";
    for (int n = 1; n <= 10; ++n) {
        const std::string k = std::to_string(n);
        xml += "<NR" + k + "></NR" + k + "><PR" + k + "></PR" + k + ">";
    }
    return xml + "<DCOM></DCOM></RoutingRules>";
}

class RoutingRulesTest : public testing::Test {
  public:
    RoutingRulesTest() {
        host_.folder().Write("SetPath.xml",
                             "<SetPath><IOPath>" + data_.path() + "/</IOPath></SetPath>");
    }

    void Install(const std::string& rules) { host_.folder().Write("RoutingRules.xml", rules); }
    std::string Rules() const { return FileText(host_.Install("RoutingRules.xml")); }
    QLineEdit* Number(int rule) {
        return Child<QLineEdit>(dialog_, ("txtNo" + std::to_string(rule)).c_str());
    }
    QComboBox* Port(int rule) {
        return Child<QComboBox>(dialog_, ("cboCom" + std::to_string(rule)).c_str());
    }
    static void Pick(QComboBox* list, const QString& entry) {
        list->setCurrentIndex(list->findText(entry));
    }
    void Save() { Child<QPushButton>(dialog_, "cmdSave")->click(); }
    std::vector<QString> BoxTexts() const {
        std::vector<QString> texts;
        for (const BoxRequest& box : host_.boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }

    TempFolder data_;
    RecordingHost host_;
    FrmRoutingRules dialog_{host_};
};

TEST_F(RoutingRulesTest, RulesKeepTheirRowsAndAreSavedWholeOrEmpty) {
    Install(EmptyRules());
    dialog_.Load();
    auto* dcom = Child<QComboBox>(dialog_, "cboDCom");
    ASSERT_EQ(dcom->count(), 25);
    EXPECT_EQ(dcom->itemText(0), " ");
    EXPECT_EQ(dcom->itemText(24), "COM24");
    EXPECT_EQ(dcom->currentIndex(), -1);

    Number(2)->setText("+9144 ");
    Pick(Port(2), "COM3");
    Number(4)->setText("+49");
    Pick(Port(4), " ");     // a blank port: the rule is saved empty
    Pick(Port(5), "COM7");  // a port without a number: empty as well
    Pick(dcom, " ");
    dialog_.show();
    Save();
    EXPECT_TRUE(host_.boxes.Shown().empty());
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    std::string expected = EmptyRules();
    expected.replace(expected.find("<NR2></NR2><PR2></PR2>"), 22,
                     "<NR2>+9144</NR2><PR2>COM3</PR2>");
    EXPECT_EQ(Rules(), expected);
    // The virtual port's queue is there for the routing engine.
    EXPECT_TRUE(IsDirectory(data_ / "Msgs/PortCOM0/OUT"));
    EXPECT_TRUE(IsDirectory(data_ / "EMsg"));
}

TEST_F(RoutingRulesTest, TheFileIsShownAndItsOtherNodesAreKept) {
    Install(
        "<Routing><!--mine--><DCOM>COM2</DCOM><NR1> +91</NR1><PR1>COM1</PR1><NR3></NR3>"
        "<PR3>COM9</PR3><Note>kept</Note></Routing>");
    dialog_.Load();
    EXPECT_EQ(Number(1)->text(), " +91");  // untrimmed
    EXPECT_EQ(Port(1)->currentText(), "COM1");
    EXPECT_EQ(Port(3)->currentText(), "COM9");
    EXPECT_EQ(Child<QComboBox>(dialog_, "cboDCom")->currentText(), "COM2");
    Number(1)->setText("+91");
    Save();
    EXPECT_EQ(Rules(),
              "<Routing><!--mine--><DCOM>COM2</DCOM><NR1>+91</NR1><PR1>COM1</PR1><NR3></NR3>"
              "<PR3></PR3><Note>kept</Note></Routing>");
}

TEST_F(RoutingRulesTest, TheFirstRuleThatFailsIsSaidAndNothingIsWritten) {
    struct Case {
        const char* name;
        std::function<void(RoutingRulesTest&)> fill;
        QString warning;
        int emptied;  // the rule whose number is emptied, 0 for none
    };
    const QString international =
        "Please enter number (or part of number) in international format.\r\n(eg. +914402)";
    for (const Case& c : std::vector<Case>{
             {"no plus",
              [](RoutingRulesTest& t) {
                  t.Number(3)->setText("0044");
                  Pick(t.Port(3), "COM1");
                  t.Number(6)->setText("12");
                  Pick(t.Port(6), "COM1");
              },
              international, 3},
             {"no port chosen", [](RoutingRulesTest& t) { t.Number(2)->setText("+44"); },
              "Select COM Port!", 0},
             {"leading blank",
              [](RoutingRulesTest& t) {
                  t.Number(1)->setText(" +44");
                  Pick(t.Port(1), "COM1");
              },
              international, 1},
         }) {
        Install(EmptyRules());
        dialog_.Load();
        host_.boxes.Clear();
        c.fill(*this);
        dialog_.show();
        Save();
        ASSERT_EQ(BoxTexts(), std::vector<QString>{c.warning}) << c.name;
        EXPECT_EQ(host_.boxes.Shown()[0].title, "tolvoSMS");
        EXPECT_EQ(host_.boxes.Shown()[0].icon, BoxIcon::Warning);
        EXPECT_TRUE(dialog_.isVisible()) << c.name;
        EXPECT_EQ(Rules(), EmptyRules()) << c.name;
        if (c.emptied != 0) {
            EXPECT_TRUE(Number(c.emptied)->text().isEmpty()) << c.name;
        }
        dialog_.hide();
    }
}

TEST_F(RoutingRulesTest, NumberFieldsTakeOnlyDigitsPlusAndBackspace) {
    dialog_.Load();
    QLineEdit* number = Number(1);
    number->setFocus();
    for (const QChar c : QString("a+9 1-x4+")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(number, &press);
    }
    EXPECT_EQ(number->text(), "+914+");
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    QApplication::sendEvent(number, &backspace);
    EXPECT_EQ(number->text(), "+914");
    // A pasted text is held to the same characters.
    number->clear();
    QApplication::clipboard()->setText("+49 30-1234");
    number->paste();
    EXPECT_TRUE(number->text().isEmpty());
    QApplication::clipboard()->setText("+4930");
    number->paste();
    EXPECT_EQ(number->text(), "+4930");
}

TEST_F(RoutingRulesTest, AMissingFileIsReportedNotMadeAndTheQueueFoldersStillCome) {
    dialog_.Load();
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first, "frmRoutingRules:Form_Load");
    Number(1)->setText("+49");
    Pick(Port(1), "COM1");
    dialog_.show();
    Save();
    ASSERT_EQ(host_.errors.size(), 2u);
    EXPECT_EQ(host_.errors[1].first, "frmRoutingRules:cmdSave_Click");
    EXPECT_TRUE(host_.errors[1].second.contains("not saved"));
    EXPECT_FALSE(PathExists(host_.Install("RoutingRules.xml")));
    EXPECT_TRUE(IsDirectory(data_ / "Msgs/PortCOM0/OUT"));
    EXPECT_FALSE(dialog_.isVisible());
}

TEST_F(RoutingRulesTest, AFileThatCannotBeShownWholeIsReportedAndNotSavedOver) {
    for (const std::string& rules :
         {std::string("<?xml version=\"1.0\"?><RoutingRules><NR1>+1</NR1></RoutingRules>"),
          std::string("<RoutingRules><NR1>+1</NR1>"),
          std::string("<RoutingRules><NR1>+1</NR1><PR1>COM25</PR1><NR2>+2</NR2><PR2>COM2</PR2>"
                      "</RoutingRules>")}) {
        Install(rules);
        host_.errors.clear();
        dialog_.Load();
        ASSERT_EQ(host_.errors.size(), 1u) << rules;
        EXPECT_EQ(host_.errors[0].first, "frmRoutingRules:Form_Load");
        EXPECT_FALSE(Child<QPushButton>(dialog_, "cmdSave")->isEnabled()) << rules;
        EXPECT_EQ(Rules(), rules);
    }
}

// The next control that Tab reaches from `from`.
QWidget* NextByTab(QWidget* from) {
    QWidget* next = from->nextInFocusChain();
    while (next != from && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

TEST_F(RoutingRulesTest, TheKeyboardAloneFillsSavesAndCancels) {
    dialog_.Load();
    EXPECT_EQ(NextByTab(Number(1)), Port(1));
    EXPECT_EQ(NextByTab(Port(1)), Number(2));
    EXPECT_EQ(NextByTab(Port(10)), Child<QComboBox>(dialog_, "cboDCom"));
    EXPECT_EQ(NextByTab(Child<QComboBox>(dialog_, "cboDCom")),
              Child<QPushButton>(dialog_, "cmdSave"));

    for (const auto& [key, accepted] :
         {std::pair{Qt::Key_Escape, false}, std::pair{Qt::Key_Return, true}}) {
        Install(EmptyRules());
        host_.errors.clear();
        dialog_.Load();
        dialog_.show();
        Number(1)->setText("+1");
        Pick(Port(1), "COM1");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Number(1), &press);
        EXPECT_FALSE(dialog_.isVisible()) << key;
        EXPECT_EQ(dialog_.result() == QDialog::Accepted, accepted) << key;
        EXPECT_EQ(Rules().find("<NR1>+1</NR1>") != std::string::npos, accepted) << key;
    }
}

class RoutingRulesWindowTest : public ConsoleFixture {};

TEST_F(RoutingRulesWindowTest, PreferencesOpenTheDialogAndItsHelp) {
    install_.Write("RoutingRules.xml", EmptyRules());
    FrmMain window(environment_);
    window.Load();
    dialogs_.Then([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Routing Rules");
        Child<QLineEdit>(dialog, "txtNo1")->setText("+49");
        auto* port = Child<QComboBox>(dialog, "cboCom1");
        port->setCurrentIndex(port->findText("COM2"));
        Child<QPushButton>(dialog, "cmdRoutingHelp")->click();
        Child<QPushButton>(dialog, "cmdSave")->click();
    });
    Child<QPushButton>(window, "cmdRoutingRules")->click();
    EXPECT_EQ(dialogs_.Shown(), std::vector<std::string>{"frmRoutingRules"});
    EXPECT_EQ(helpTopics_, std::vector<QString>{"sending_receiving\\routingrules.htm"});
    EXPECT_NE(FileText(install_ / "RoutingRules.xml").find("<NR1>+49</NR1><PR1>COM2</PR1>"),
              std::string::npos);
    EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
}  // namespace tolvo::console
