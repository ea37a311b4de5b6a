#include "common/log_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

// 2026-11-10 12:00 local time, and days after it.
time_t November(int day) {
    tm parts{};
    parts.tm_year = 126;
    parts.tm_mon = 10;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    return mktime(&parts);
}

class LogArchiveTest : public ::testing::Test {
  protected:
    RecordFile Record(const std::string& name, const std::string& content, time_t modified) {
        const std::string path = logs_.Write("OUT/" + name, content);
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return Identity(name);
    }
    RecordFile Identity(const std::string& name) {
        struct stat info;
        EXPECT_EQ(lstat((folder_ + "/" + name).c_str(), &info), 0) << name;
        return {name, info.st_ino, info.st_size, info.st_mtim};
    }
    std::map<std::string, std::string> Archived(const std::string& month) {
        std::map<std::string, std::string> records;
        const Status read = ReadArchive(ArchivePath(folder_, month), [&](const ArchivedRecord& r) {
            EXPECT_FALSE(records.count(r.name)) << r.name << " archived twice";
            records[r.name] = r.content;
        });
        EXPECT_TRUE(read.ok()) << read.error();
        return records;
    }
    // What `tar` itself extracts from the archive.
    std::map<std::string, std::string> Untarred(const std::string& month) {
        const std::string into = logs_.MakeFolder("untar-" + month);
        const Result<ProgramOutput> run =
            RunProgram({"tar", "-xzf", ArchivePath(folder_, month), "-C", into}, "", 30000);
        EXPECT_TRUE(run.ok()) << run.error();
        if (run.ok()) {
            EXPECT_EQ(run->exitStatus, 0) << run->err;
        }
        std::map<std::string, std::string> records;
        for (const std::string& name : ListXmlFiles(into)) {
            records[name] = *ReadWholeFile(into + "/" + name);
        }
        return records;
    }

    TempFolder logs_;
    std::string folder_ = logs_.MakeFolder("OUT");
};

TEST_F(LogArchiveTest, MovedRecordsLeaveTheFolderAndTarOpensTheArchive) {
    std::vector<RecordFile> first{Record("a.xml", "<Msg><Dest>1</Dest></Msg>", November(1)),
                                  Record("b.xml", std::string(700, 'x'), November(2))};
    const Result<MoveCount> moved = MoveIntoArchive(folder_, "2026-11", first);
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(moved->archived, 2u);
    // A second batch is appended; the archive stays one that tar reads whole.
    const Result<MoveCount> again =
        MoveIntoArchive(folder_, "2026-11", {Record("c.xml", "", November(3))});
    ASSERT_TRUE(again.ok()) << again.error();

    EXPECT_TRUE(ListXmlFiles(folder_).empty());
    const std::map<std::string, std::string> expected{
        {"a.xml", "<Msg><Dest>1</Dest></Msg>"}, {"b.xml", std::string(700, 'x')}, {"c.xml", ""}};
    EXPECT_EQ(Archived("2026-11"), expected);
    EXPECT_EQ(Untarred("2026-11"), expected);
    EXPECT_EQ(ListArchiveMonths(folder_), std::vector<std::string>{"2026-11"});

    std::vector<time_t> times;
    ASSERT_TRUE(ReadArchive(ArchivePath(folder_, "2026-11"), [&](const ArchivedRecord& r) {
                    times.push_back(r.modified);
                }).ok());
    EXPECT_EQ(times, (std::vector<time_t>{November(1), November(2), November(3)}));
}

TEST_F(LogArchiveTest, ARecordChangedOrGoneSinceItWasChosenStays) {
    const RecordFile changed = Record("changed.xml", "old", November(1));
    const RecordFile gone = Record("gone.xml", "x", November(1));
    ASSERT_EQ(unlink((folder_ + "/gone.xml").c_str()), 0);
    Record("changed.xml", "new and longer", November(1));
    const Result<MoveCount> moved = MoveIntoArchive(folder_, "2026-11", {changed, gone});
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(moved->archived, 0u);
    EXPECT_EQ(ListXmlFiles(folder_), std::vector<std::string>{"changed.xml"});
}

// The states a kill leaves, made by hand.
TEST_F(LogArchiveTest, BytesOfABatchNotCommittedAreNeitherReadNorKept) {
    ASSERT_TRUE(MoveIntoArchive(folder_, "2026-11", {Record("a.xml", "A", November(1))}).ok());
    // Killed while appending: half a batch after the committed length.
    {
        const int fd = open(ArchivePath(folder_, "2026-11").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "\x1f\x8b\x08\x00garbage", 11), 11);
        close(fd);
    }
    EXPECT_EQ(Archived("2026-11").size(), 1u);
    ASSERT_TRUE(MoveIntoArchive(folder_, "2026-11", {Record("b.xml", "B", November(2))}).ok());
    const std::map<std::string, std::string> expected{{"a.xml", "A"}, {"b.xml", "B"}};
    EXPECT_EQ(Archived("2026-11"), expected);
    EXPECT_EQ(Untarred("2026-11"), expected);
}

TEST_F(LogArchiveTest, RecordsCommittedButNotYetRemovedAreRemovedNotArchivedAgain) {
    const std::vector<RecordFile> batch{Record("a.xml", "A", November(1)),
                                        Record("b.xml", "B", November(1))};
    // Keep each file under a second name, so that after the move it can come back as the
    // very file a kill before the removal leaves (same inode, size and time).
    for (const char* name : {"a.xml", "b.xml"}) {
        ASSERT_EQ(link((folder_ + "/" + name).c_str(), (folder_ + "/." + name).c_str()), 0);
    }
    ASSERT_TRUE(MoveIntoArchive(folder_, "2026-11", batch).ok());
    for (const char* name : {"a.xml", "b.xml"}) {
        ASSERT_EQ(rename((folder_ + "/." + name).c_str(), (folder_ + "/" + name).c_str()), 0);
    }
    // A new record of an archived name is another record: it stays, even where it took the
    // old one's inode, size and time.
    ASSERT_EQ(unlink((folder_ + "/b.xml").c_str()), 0);
    Record("b.xml", "C", November(1));

    const Result<size_t> finished = FinishInterruptedMoves(folder_);
    ASSERT_TRUE(finished.ok()) << finished.error();
    EXPECT_EQ(*finished, 1u);
    EXPECT_EQ(ListXmlFiles(folder_), std::vector<std::string>{"b.xml"});
    EXPECT_EQ(Archived("2026-11").size(), 2u);
}

TEST_F(LogArchiveTest, AnArchiveWithoutItsStateIsNotCutBack) {
    logs_.Write("OUT/.archive/2026-11.tar.gz", "not ours");
    const Result<MoveCount> moved =
        MoveIntoArchive(folder_, "2026-11", {Record("a.xml", "A", November(1))});
    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(*ReadWholeFile(ArchivePath(folder_, "2026-11")), "not ours");
    EXPECT_EQ(ListXmlFiles(folder_), std::vector<std::string>{"a.xml"});
    EXPECT_FALSE(ReadArchive(ArchivePath(folder_, "2026-11"), [](const ArchivedRecord&) {}).ok());
}

TEST_F(LogArchiveTest, AnArchiveShorterThanItsStateIsNotWrittenOn) {
    ASSERT_TRUE(MoveIntoArchive(folder_, "2026-11", {Record("a.xml", "A", November(1))}).ok());
    ASSERT_EQ(unlink(ArchivePath(folder_, "2026-11").c_str()), 0);
    const Result<MoveCount> moved =
        MoveIntoArchive(folder_, "2026-11", {Record("b.xml", "B", November(2))});
    EXPECT_FALSE(moved.ok());
    EXPECT_FALSE(PathExists(ArchivePath(folder_, "2026-11")));
    EXPECT_EQ(ListXmlFiles(folder_), std::vector<std::string>{"b.xml"});
}

TEST_F(LogArchiveTest, OnlyMonthNamedArchivesAreListed) {
    for (const char* name : {"2026-10.tar.gz", "2025-01.TAR.GZ", "x.tar.gz", "2026-1.tar.gz",
                             ".2026-11.tar.gz.state", "2026-09.zip"}) {
        logs_.Write(std::string("OUT/.archive/") + name, "");
    }
    EXPECT_EQ(ListArchiveMonths(folder_), (std::vector<std::string>{"2025-01", "2026-10"}));
}

}  // namespace
}  // namespace tolvo
