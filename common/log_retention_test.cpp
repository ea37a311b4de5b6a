#include "common/log_retention.h"

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

std::string Rules(const LogRetention& retention) {
    std::string text;
    for (const RetentionRule& rule : retention.rules) {
        text += rule.folder + "=" + std::to_string(rule.days) + " ";
    }
    return text;
}

TEST(LogRetention, ReadsOneChildPerLogFolderAndLeavesOutWhatIsNoRule) {
    struct Case {
        const char* xml;
        const char* rules;
        size_t problems;
    };
    const Case cases[] = {
        {"<LogRetention/>", "", 0},
        {"<LogRetention><OUT>90</OUT><Err>365</Err></LogRetention>", "OUT=90 Err=365 ", 0},
        // Any log folder, the coming ones too; the root in any case.
        {"<logretention><Rpt> 30 </Rpt></logretention>", "Rpt=30 ", 0},
        // Empty or 0 keeps everything, as no child does.
        {"<LogRetention><IN></IN><SYS>0</SYS></LogRetention>", "", 0},
        // Days that are no whole number in range keep everything, and are said.
        {"<LogRetention><IN>-1</IN><OUT>1e3</OUT><Err>36501</Err><SYS>36500</SYS></LogRetention>",
         "SYS=36500 ", 3},
        // A second child for one folder (in any case) is said; the first holds.
        {"<LogRetention><OUT>5</OUT><out>7</out></LogRetention>", "OUT=5 ", 1},
        // A name that is no plain folder name never reaches a path.
        {"<LogRetention><_x>5</_x><a.b>5</a.b><OUT>2</OUT></LogRetention>", "OUT=2 ", 2},
    };
    for (const Case& c : cases) {
        const Result<LogRetention> retention = ParseLogRetention(c.xml);
        ASSERT_TRUE(retention.ok()) << c.xml << ": " << retention.error();
        EXPECT_EQ(Rules(*retention), c.rules) << c.xml;
        EXPECT_EQ(retention->problems.size(), c.problems) << c.xml;
    }
    EXPECT_FALSE(ParseLogRetention("<Other><OUT>5</OUT></Other>").ok());
    EXPECT_FALSE(ParseLogRetention("<LogRetention><OUT>5</LogRetention>").ok());
}

TEST(LogRetention, FolderNamesArePlainLettersAndDigits) {
    for (const char* good : {"IN", "OUT", "Err", "SYS", "Rpt", "Log2"}) {
        EXPECT_TRUE(IsLogFolderName(good)) << good;
    }
    for (const char* bad :
         {"", ".", "..", ".archive", "a/b", "a b", "Ä", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"}) {
        EXPECT_FALSE(IsLogFolderName(bad)) << bad;
    }
}

TEST(LogRetention, SavedRulesReadBackAndAMissingFileKeepsEverything) {
    const TempFolder install;
    const Result<LogRetention> none = LoadLogRetention(install.path());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->rules.empty());

    ASSERT_TRUE(SaveLogRetention(install.path(), {{"IN", 30}, {"OUT", 0}, {"Rpt", 400}}).ok());
    EXPECT_EQ(*ReadWholeFile(install / "LogRetention.xml"),
              "<LogRetention><IN>30</IN><Rpt>400</Rpt></LogRetention>");
    const Result<LogRetention> loaded = LoadLogRetention(install.path());
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(Rules(*loaded), "IN=30 Rpt=400 ");
    EXPECT_EQ(DaysToKeep(*loaded, "rpt"), 400);
    EXPECT_FALSE(DaysToKeep(*loaded, "OUT"));
    EXPECT_FALSE(SaveLogRetention(install.path(), {{"../x", 3}}).ok());

    install.Write("LogRetention.xml", "<LogRetention><IN>3");
    EXPECT_FALSE(LoadLogRetention(install.path()).ok());
}

TEST(LogRetention, TheCutoffIsLocalMidnightThatManyDaysAgo) {
    tm parts{};
    const time_t cutoff = RetentionCutoff({2026, 12, 25, 17, 30, 0}, 30);
    localtime_r(&cutoff, &parts);
    EXPECT_EQ(parts.tm_year + 1900, 2026);
    EXPECT_EQ(parts.tm_mon + 1, 11);
    EXPECT_EQ(parts.tm_mday, 25);
    EXPECT_EQ(parts.tm_hour, 0);
    EXPECT_EQ(parts.tm_min, 0);
    // Across a year.
    const time_t early = RetentionCutoff({2027, 1, 3, 0, 0, 1}, 5);
    localtime_r(&early, &parts);
    EXPECT_EQ(parts.tm_year + 1900, 2026);
    EXPECT_EQ(parts.tm_mon + 1, 12);
    EXPECT_EQ(parts.tm_mday, 29);
}

}  // namespace
}  // namespace tolvo
