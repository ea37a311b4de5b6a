#include "engine/log_retention.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/log_day_count.h"
#include "common/paths.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

time_t Moment(int month, int day, int hour, int minute, int second) {
    tm parts{};
    parts.tm_year = 126;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return mktime(&parts);
}

constexpr LocalTime kChristmas{2026, 12, 25, 15, 0, 0};

class RetentionPassTest : public ::testing::Test {
  protected:
    void Record(const std::string& name, time_t modified) {
        const std::string path = logs_.Write("OUT/" + name, "<Msg><Dest>" + name + "</Dest></Msg>");
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    std::vector<std::string> ArchivedNames(const std::string& month) {
        std::vector<std::string> names;
        const Status read = ReadArchive(ArchivePath(folder_, month),
                                        [&](const ArchivedRecord& r) { names.push_back(r.name); });
        EXPECT_TRUE(read.ok()) << read.error();
        return names;
    }

    TempFolder logs_;
    std::string folder_ = logs_.MakeFolder("OUT");
};

TEST_F(RetentionPassTest, MovesExactlyTheRecordsOlderThanTheSettingIntoTheirMonth) {
    // 30 days on 25 December: everything before 25 November 00:00 goes.
    Record("kept-first-second.xml", Moment(11, 25, 0, 0, 0));
    Record("kept-today.xml", Moment(12, 25, 9, 0, 0));
    Record("nov-last-second.xml", Moment(11, 24, 23, 59, 59));
    Record("nov-first.xml", Moment(11, 1, 0, 0, 0));
    Record("oct-last.XML", Moment(10, 31, 23, 59, 59));
    Record("jan.xml", Moment(1, 15, 8, 0, 0));
    Record("old.txt", Moment(1, 15, 8, 0, 0));  // no record: it stays
    ASSERT_EQ(symlink("nov-first.xml", (folder_ + "/link.xml").c_str()), 0);

    const RetentionCount count = RunRetentionPass(folder_, 30, kChristmas, 2);
    EXPECT_TRUE(count.problems.empty()) << count.problems.front();
    EXPECT_EQ(count.archived, 4u);
    EXPECT_EQ(ListXmlFiles(folder_),
              (std::vector<std::string>{"kept-first-second.xml", "kept-today.xml"}));
    EXPECT_TRUE(PathExists(folder_ + "/old.txt"));
    EXPECT_EQ(ArchivedNames("2026-11"),
              (std::vector<std::string>{"nov-first.xml", "nov-last-second.xml"}));
    EXPECT_EQ(ArchivedNames("2026-10"), std::vector<std::string>{"oct-last.XML"});
    EXPECT_EQ(ArchivedNames("2026-01"), std::vector<std::string>{"jan.xml"});
    EXPECT_EQ(ListArchiveMonths(folder_),
              (std::vector<std::string>{"2026-01", "2026-10", "2026-11"}));

    // A second pass finds nothing more to move.
    EXPECT_EQ(RunRetentionPass(folder_, 30, kChristmas, 2).archived, 0u);
    EXPECT_EQ(ArchivedNames("2026-11").size(), 2u);
}

TEST_F(RetentionPassTest, APassEndsAfterTheBatchWhenToldAndTheNextGoesOn) {
    for (int i = 0; i < 5; ++i)
        Record("r" + std::to_string(i) + ".xml", Moment(11, 1, 1, 0, i));
    int batches = 0;
    const RetentionCount first =
        RunRetentionPass(folder_, 30, kChristmas, 2, [&] { return ++batches < 1; });
    EXPECT_EQ(first.archived, 2u);
    EXPECT_EQ(ListXmlFiles(folder_).size(), 3u);
    EXPECT_EQ(RunRetentionPass(folder_, 30, kChristmas, 2).archived, 3u);
    EXPECT_EQ(ArchivedNames("2026-11").size(), 5u);
}

TEST_F(RetentionPassTest, DayCountsOfDaysArchivedAreForgotten) {
    logs_.Write("OUT/.count/20261101", "111");
    logs_.Write("OUT/.count/20261125", "1");
    RunRetentionPass(folder_, 30, kChristmas);
    EXPECT_FALSE(PathExists(folder_ + "/.count/20261101"));
    EXPECT_TRUE(PathExists(folder_ + "/.count/20261125"));
}

}  // namespace
}  // namespace tolvo::engine
