// The shipped help/ folder: a page for every topic the console asks for, a contents page
// that links them all, and no link that leads nowhere.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <set>
#include <vector>

#include "desktop/help_topics.h"
#include "desktop/help_window.h"

namespace tolvo::console {
namespace {

const std::string kHelpFolder = std::string(TOLVO_SOURCE_DIR) + "/help";

std::vector<QString> AllTopics() {
    std::vector<QString> topics;
    for (const char* topic : help_topics::kTabs)
        topics.push_back(topic);
    for (const char* topic :
         {help_topics::kAddPort, help_topics::kEditPort, help_topics::kNewKeyword,
          help_topics::kRoutingRules, help_topics::kParameter, help_topics::kAddressBook,
          help_topics::kTray}) {
        topics.push_back(topic);
    }
    return topics;
}

QString ReadPage(const QString& relative) {
    QFile file(QString::fromStdString(kHelpFolder) + '/' + relative);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

std::vector<QString> Pages() {
    std::vector<QString> pages;
    const QString root = QString::fromStdString(kHelpFolder) + '/';
    QDirIterator files(root, {"*.htm"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        pages.push_back(files.next().mid(root.size()));
    return pages;
}

// Every href and src of a page, as written.
std::vector<QString> Links(const QString& html) {
    std::vector<QString> links;
    static const QRegularExpression attribute(R"re((?:href|src)\s*=\s*"([^"]*)")re");
    for (auto match = attribute.globalMatch(html); match.hasNext();) {
        links.push_back(match.next().captured(1));
    }
    return links;
}

TEST(HelpPages, EveryTopicTheConsoleAsksForHasItsPageUnderItsExactName) {
    const std::vector<QString> topics = AllTopics();
    EXPECT_EQ(std::set<QString>(topics.begin(), topics.end()).size(), 15u);
    for (QString topic : topics) {
        const QString file = ResolveHelpFile(kHelpFolder, topic);
        EXPECT_EQ(file, QString::fromStdString(kHelpFolder) + '/' + topic.replace('\\', '/'));
    }
}

TEST(HelpPages, TheContentsPageLinksEveryTopic) {
    std::set<QString> linked;
    for (const QString& link : Links(ReadPage(help_topics::kContents))) {
        linked.insert(LinkedHelpPath(help_topics::kContents, link));
    }
    for (QString topic : AllTopics()) {
        EXPECT_TRUE(linked.count(topic.replace('\\', '/'))) << topic.toStdString();
    }
}

TEST(HelpPages, EveryLinkOfEveryPageLeadsToAFileAndItsAnchor) {
    const std::vector<QString> pages = Pages();
    ASSERT_GE(pages.size(), 16u);
    for (const QString& page : pages) {
        const QString html = ReadPage(page);
        for (const QString& link : Links(html)) {
            SCOPED_TRACE(page.toStdString() + " -> " + link.toStdString());
            const QUrl url(link);
            const QString target = url.path().isEmpty()
                                       ? page
                                       : LinkedHelpPath(page, url.toString(QUrl::RemoveFragment));
            ASSERT_FALSE(ResolveHelpFile(kHelpFolder, target).isEmpty());
            if (url.hasFragment()) {
                EXPECT_TRUE(ReadPage(target).contains("name=\"" + url.fragment() + "\""));
            }
        }
    }
}

TEST(HelpPages, EveryPageReadsInTheHelpWindowWithItsTitleAndStyleSheet) {
    static const QRegularExpression styleSheet(R"re(<link rel="stylesheet"[^>]*href="([^"]+)")re");
    HelpBrowser browser(kHelpFolder);
    for (const QString& page : Pages()) {
        SCOPED_TRACE(page.toStdString());
        ASSERT_TRUE(browser.ShowPage(page));
        EXPECT_FALSE(browser.documentTitle().trimmed().isEmpty());
        EXPECT_GT(browser.toPlainText().size(), 300);
        const QRegularExpressionMatch link = styleSheet.match(ReadPage(page));
        ASSERT_TRUE(link.hasMatch());
        EXPECT_FALSE(browser.loadResource(QTextDocument::StyleSheetResource, QUrl(link.captured(1)))
                         .isNull());
    }
}

}  // namespace
}  // namespace tolvo::console
