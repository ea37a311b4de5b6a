#include "desktop/help_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "common/testing/temp_folder.h"

namespace tolvo::console {
namespace {

std::string Page(const std::string& title, const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><link rel=\"stylesheet\" href=\"help.css\"></head><body>" + body +
           "</body></html>";
}

bool AnyWindowVisible() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) return true;
    }
    return false;
}

void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class HelpWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        install.Write("help/index.htm",
                      Page("Contents", "<a href=\"testing.htm\">Diagnostics</a>"));
        install.Write("help/testing.htm", Page("Diagnostics", "<p>signal strength</p>"));
        install.Write("help/support.htm", Page("Support", "<p>version</p>"));
        install.Write("help/help.css", "p { margin: 4px; }");
    }
    void TearDown() override { delete FindHelpWindow(); }

    TempFolder install;
};

TEST_F(HelpWindowTest, ATopicOpensItsPageInTheOneHelpWindow) {
    ShowHelpTopic(nullptr, install.path(), "testing.htm");
    HelpWindow* help = FindHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->Browser().CurrentPage(), "testing.htm");
    EXPECT_TRUE(help->Browser().toPlainText().contains("signal strength"));
    EXPECT_EQ(help->windowTitle(), "tolvoSMS Help - Diagnostics");

    ShowHelpTopic(nullptr, install.path(), "support.htm");
    EXPECT_EQ(FindHelpWindow(), help);
    EXPECT_EQ(help->Browser().CurrentPage(), "support.htm");
    auto* back = help->findChild<QPushButton*>("cmdBack");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->accessibleName(), "Back");
    ASSERT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(help->Browser().CurrentPage(), "testing.htm");
    help->findChild<QPushButton*>("cmdForward")->click();
    EXPECT_EQ(help->Browser().CurrentPage(), "support.htm");
    help->findChild<QPushButton*>("cmdContents")->click();
    EXPECT_EQ(help->Browser().CurrentPage(), "index.htm");
}

TEST_F(HelpWindowTest, BackslashPathsAndAnyLetterCaseReachTheTopic) {
    install.Write("help/Configuration_and_Settings/PortConfiguration/AddPort.HTM",
                  Page("Add Port", "<p>own number</p>"));
    for (const char* topic : {"configuration_and_settings\\portconfiguration\\addport.htm",
                              "configuration_and_settings/portconfiguration/addport.htm",
                              "CONFIGURATION_AND_SETTINGS\\PORTCONFIGURATION\\ADDPORT.HTM"}) {
        SCOPED_TRACE(topic);
        ShowHelpTopic(nullptr, install.path(), topic);
        HelpWindow* help = FindHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->Browser().CurrentPage(),
                  "Configuration_and_Settings/PortConfiguration/AddPort.HTM");
        EXPECT_TRUE(help->Browser().toPlainText().contains("own number"));
        delete help;
    }
}

TEST_F(HelpWindowTest, AMissingTopicShowsNothingAndSaysNothing) {
    install.Write("outside.htm", Page("Outside", "<p>not help</p>"));
    install.MakeFolder("help/schedule");
    TempFolder noHelp;
    const struct {
        const TempFolder& folder;
        const char* topic;
    } cases[] = {
        {noHelp, "testing.htm"},         // no help folder at all
        {install, "incomingrules.htm"},  // no such topic
        {install, "schedule"},           // a folder, not a page
        {install, "..\\outside.htm"},    // outside the help folder
        {install, "/etc/passwd"},       {install, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        ShowHelpTopic(nullptr, c.folder.path(), c.topic);
        EXPECT_EQ(FindHelpWindow(), nullptr);
        EXPECT_FALSE(AnyWindowVisible());
    }

    // An open window keeps its page.
    ShowHelpTopic(nullptr, install.path(), "testing.htm");
    ShowHelpTopic(nullptr, install.path(), "incomingrules.htm");
    ASSERT_NE(FindHelpWindow(), nullptr);
    EXPECT_EQ(FindHelpWindow()->Browser().CurrentPage(), "testing.htm");
}

TEST_F(HelpWindowTest, LinksAndStyleSheetsResolveBelowTheHelpFolderOnly) {
    install.Write("help/schedule/scheduleconfig.htm",
                  "<html><head><link rel=\"stylesheet\" href=\"../HELP.css\"></head><body>"
                  "<a href=\"../Testing.htm#signal\">x</a></body></html>");
    install.Write("outside.htm", Page("Outside", ""));
    ShowHelpTopic(nullptr, install.path(), "schedule\\scheduleconfig.htm");
    HelpBrowser& browser = FindHelpWindow()->Browser();
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::StyleSheetResource, QUrl("../HELP.css")).isNull());
    EXPECT_TRUE(browser.loadResource(QTextDocument::StyleSheetResource, QUrl("../../outside.htm"))
                    .isNull());

    for (const char* ignored : {"http://example.com/testing.htm", "../../outside.htm",
                                "/etc/passwd", "missing.htm", "mailto:someone@example.com"}) {
        SCOPED_TRACE(ignored);
        browser.FollowLink(QUrl(ignored));
        EXPECT_EQ(browser.CurrentPage(), "schedule/scheduleconfig.htm");
    }
    browser.FollowLink(QUrl("../Testing.htm#signal"));
    EXPECT_EQ(browser.CurrentPage(), "testing.htm");
    EXPECT_EQ(browser.source().fragment(), "signal");
}

TEST(HelpLinks, ALinkIsReadFromItsPagesFolder) {
    const struct {
        const char* page;
        const char* link;
        const char* expected;
    } cases[] = {
        {"index.htm", "testing.htm", "testing.htm"},
        {"a/b/c.htm", "../d.htm#x", "a/d.htm"},
        {"a/b/c.htm", "./e/f.htm", "a/b/e/f.htm"},
        {"a/c.htm", "../../x.htm", ""},
        {"index.htm", "https://example.com/", ""},
        {"index.htm", "#top", ""},
        {"index.htm", "/etc/passwd", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkedHelpPath(c.page, c.link), QString(c.expected)) << c.page << " " << c.link;
    }
}

TEST_F(HelpWindowTest, F1ShowsTheContentsAndEscapeClosesTheWindow) {
    ShowHelpTopic(nullptr, install.path(), "testing.htm");
    HelpWindow* help = FindHelpWindow();
    PressKey(&help->Browser(), Qt::Key_F1);
    EXPECT_EQ(help->Browser().CurrentPage(), "index.htm");
    PressKey(&help->Browser(), Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());

    ShowHelpTopic(nullptr, install.path(), "support.htm");
    EXPECT_EQ(FindHelpWindow(), help);
    EXPECT_TRUE(help->isVisible());
}

TEST_F(HelpWindowTest, HelpAskedForInAModalDialogStaysUsableAndOutlivesIt) {
    QWidget main;
    main.show();
    ShowHelpTopic(&main, install.path(), "testing.htm");
    HelpWindow* help = FindHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->parentWidget(), &main);
    {
        QDialog dialog(&main);
        dialog.open();
        ShowHelpTopic(&dialog, install.path(), "support.htm");
        EXPECT_EQ(FindHelpWindow(), help);
        // A child of the modal dialog, or the dialog would block it.
        EXPECT_EQ(help->parentWidget(), &dialog);
        dialog.accept();
    }
    ASSERT_EQ(FindHelpWindow(), help);
    EXPECT_EQ(help->parentWidget(), &main);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser().CurrentPage(), "support.htm");
}

TEST_F(HelpWindowTest, F1InAWindowOpensTheTopicItNamesThen) {
    QWidget main;
    QString topic = "testing.htm";
    AddHelpKey(&main, install.path(), [&topic] { return topic; });
    auto* key = main.findChild<QAction*>("actHelpKey");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->shortcut(), QKeySequence(Qt::Key_F1));
    key->trigger();
    ASSERT_NE(FindHelpWindow(), nullptr);
    EXPECT_EQ(FindHelpWindow()->Browser().CurrentPage(), "testing.htm");
    topic = "support.htm";
    key->trigger();
    EXPECT_EQ(FindHelpWindow()->Browser().CurrentPage(), "support.htm");
    EXPECT_EQ(FindHelpWindow()->parentWidget(), &main);
}

}  // namespace
}  // namespace tolvo::console
