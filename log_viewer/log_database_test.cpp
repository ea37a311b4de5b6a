#include "log_viewer/log_database.h"

#include <gtest/gtest.h>

#include "common/testing/temp_folder.h"
#include "reports/report_definition.h"

namespace tolvo::log_viewer {
namespace {

class LogDatabaseTest : public ::testing::Test {
  protected:
    LogDatabase Open() {
        Result<LogDatabase> database = LogDatabase::Open(folder_ / "gLogTable.db");
        EXPECT_TRUE(database.ok()) << database.error();
        return std::move(database).value();
    }
    TempFolder folder_;
};

TEST_F(LogDatabaseTest, SystemReportOfThreeRowsLeavesExactlyThree) {
    LogDatabase database = Open();
    const std::vector<LogRow> five(5, LogRow{"", "2026-12-24 09:00:00", "old"});
    ASSERT_EQ(database.Fill(LogType::System, five).value(), 5);
    const std::vector<LogRow> three = {{"", "2026-12-24 10:00:00", "a"},
                                       {"", "2026-12-24 10:00:01", "it's \"b\"; DROP TABLE x"},
                                       {"", "2026-12-24 10:00:02", ""}};
    ASSERT_EQ(database.Fill(LogType::System, three).value(), 3);
    const auto rows = database.Rows(LogType::System, {"msgdate", "msg"});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[1], (QStringList{"2026-12-24 10:00:01", "it's \"b\"; DROP TABLE x"}));
    EXPECT_EQ((*rows)[2][1], "");
}

TEST_F(LogDatabaseTest, RowWithoutLogTimeHasNoDateAndEmptyNumbersAreLeftOut) {
    LogDatabase database = Open();
    const std::vector<LogRow> rows = {{"+45", "", "queued copy"},
                                      {"  ", "2026-12-24 10:00:00", "no number"},
                                      {"+46", "2026-12-24 10:00:00", "sent"}};
    ASSERT_EQ(database.Fill(LogType::Error, rows).value(), 2);
    const auto stored = database.Rows(LogType::Error, {"mno", "msgdate", "msg"});
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0], (QStringList{"+45", "", "queued copy"}));
    EXPECT_EQ((*stored)[1], (QStringList{"+46", "2026-12-24 10:00:00", "sent"}));
}

TEST_F(LogDatabaseTest, LogTimeThatIsNoDateStopsAndKeepsTheRowsBefore) {
    LogDatabase database = Open();
    const std::vector<LogRow> rows = {{"+45", "2026-12-24 10:00:00", "a"},
                                      {"+46", "yesterday", "b"},
                                      {"+47", "2026-12-24 10:00:00", "c"}};
    const Result<int> filled = database.Fill(LogType::Outgoing, rows);
    ASSERT_FALSE(filled.ok());
    EXPECT_NE(filled.error().find("yesterday"), std::string::npos);
    EXPECT_EQ(database.Rows(LogType::Outgoing, {"mno"})->size(), 1u);
}

TEST_F(LogDatabaseTest, ReadsOnlyTheColumnsOfItsTable) {
    LogDatabase database = Open();
    EXPECT_FALSE(database.Rows(LogType::System, {"mno"}).ok());
    EXPECT_FALSE(database.Rows(LogType::Incoming, {"msg FROM INLOG; DELETE FROM INLOG --"}).ok());
}

TEST(ParseLogTime, TakesTheSystemsDateTimeTexts) {
    EXPECT_EQ(ParseLogTime("2026-12-24 10:00:00").value_or("-"), "2026-12-24 10:00:00");
    EXPECT_EQ(ParseLogTime("2026-12-24").value_or("-"), "2026-12-24 00:00:00");
    EXPECT_FALSE(ParseLogTime("093000"));
    EXPECT_FALSE(ParseLogTime("2026-13-01 10:00:00"));
}

TEST(ShippedReports, EachIsOverTheTableOfItsLogWithItsColumns) {
    for (LogType type : {LogType::Incoming, LogType::Outgoing, LogType::Error, LogType::System}) {
        const auto definition = reports::ReadReportDefinition(std::string(TOLVO_LOG_REPORTS_DIR) +
                                                              "/" + ReportFileName(type));
        ASSERT_TRUE(definition.ok()) << definition.error();
        EXPECT_EQ(definition->table, LogTableName(type));
        QStringList fields;
        for (const reports::ReportColumn& column : definition->columns)
            fields << QString::fromStdString(column.field);
        EXPECT_EQ(fields, LogTableColumns(type)) << ReportFileName(type);
    }
}

}  // namespace
}  // namespace tolvo::log_viewer
