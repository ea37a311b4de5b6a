#include "engine/send_tries.h"

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;  // ms since 1970

// The note outlives the process: an engine started again goes on counting.
TEST(SendTries, TheTriesAndTheNextTryOutliveTheEngine) {
    const TempFolder folder;
    const std::string note = folder / "SendTriesCOM1.txt";
    SendTries first;
    ASSERT_EQ(first.Load(note, kNow), "");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(first.Note("a.xml", 1, kNow + 30000), "");
    EXPECT_EQ(first.Note("b b.XML", 2, kNow + 60000), "");
    EXPECT_EQ(FileText(note), "1 1800000030000 a.xml\n2 1800000060000 b b.XML\n");
    SendTries second;
    ASSERT_EQ(second.Load(note, kNow + 1000), "");
    EXPECT_EQ(second.Tries("a.xml"), 1);
    EXPECT_EQ(second.Tries("b b.XML"), 2);
    EXPECT_EQ(second.Tries("c.xml"), 0);
    EXPECT_TRUE(second.Waiting("a.xml", kNow + 29999));
    EXPECT_FALSE(second.Waiting("a.xml", kNow + 30000));
    EXPECT_FALSE(second.Waiting("c.xml", kNow));
    EXPECT_EQ(second.Forget("a.xml"), "");
    EXPECT_EQ(second.Forget("c.xml"), "");  // never noted: nothing to do
    EXPECT_EQ(second.Forget("b b.XML"), "");
    EXPECT_FALSE(PathExists(note));  // nothing noted leaves no note
}

TEST(SendTries, ForgetsTheRecordsNoLongerQueued) {
    const TempFolder folder;
    const std::string note = folder / "SendTriesCOM1.txt";
    SendTries tries;
    ASSERT_EQ(tries.Load(note, kNow), "");
    for (const char* name : {"a.xml", "b.xml", "c.xml"})
        ASSERT_EQ(tries.Note(name, 1, kNow), "");
    EXPECT_EQ(tries.ForgetAllBut({"b.xml", "z.xml"}), "");
    EXPECT_EQ(FileText(note), "1 " + std::to_string(kNow) + " b.xml\n");
    EXPECT_EQ(tries.ForgetAllBut({}), "");
    EXPECT_FALSE(PathExists(note));
}

// The note lies in the installation folder: what no engine wrote names no record, and a time
// far ahead (a clock set back since) does not hold a record for ever.
TEST(SendTries, TakesOnlyWellFormedLinesFromTheNote) {
    const TempFolder folder;
    const std::string note = folder.Write("SendTriesCOM1.txt",
                                          "1 1800000030000 a.xml\n"
                                          "2 1800000030000 ../../etc/passwd\n"
                                          "0 1800000030000 zero.xml\n"
                                          "x 1800000030000 word.xml\n"
                                          "1 -5 minus.xml\n"
                                          "1 1800000030000\n"
                                          "\n"
                                          "3 9999999999999 far.xml\n"
                                          "1 1800000030000 sub/b.xml\n"
                                          "2 1800000000000 with blank.xml");
    SendTries tries;
    ASSERT_EQ(tries.Load(note, kNow), "");
    EXPECT_EQ(tries.Tries("a.xml"), 1);
    EXPECT_EQ(tries.Tries("with blank.xml"), 2);
    EXPECT_EQ(tries.Tries("far.xml"), 3);
    for (const char* name : {"../../etc/passwd", "zero.xml", "word.xml", "minus.xml", "sub/b.xml"})
        EXPECT_EQ(tries.Tries(name), 0) << name;
    EXPECT_TRUE(tries.Waiting("far.xml", kNow + 3599999));
    EXPECT_FALSE(tries.Waiting("far.xml", kNow + 3600000));
}

TEST(SendTries, SaysWhenTheNoteCannotBeReadOrWritten) {
    const TempFolder folder;
    SendTries unreadable;
    EXPECT_NE(unreadable.Load(folder.MakeFolder("SendTriesCOM1.txt"), kNow), "");
    EXPECT_TRUE(unreadable.empty());
    SendTries unwritable;
    ASSERT_EQ(unwritable.Load(folder / "missing/SendTriesCOM1.txt", kNow), "");
    EXPECT_NE(unwritable.Note("a.xml", 1, kNow), "");
    EXPECT_EQ(unwritable.Tries("a.xml"), 1);  // counted in memory all the same
}

TEST(SendTries, RetriesAndPausesOfThePortSettings) {
    const struct {
        const char* written;
        long retries;
    } cases[] = {{"", 2},    {"0", 0},  {"1", 1},   {"5", 5},  {"10", 10},
                 {"11", 10}, {"-1", 2}, {"two", 2}, {"2.5", 2}};
    for (const auto& c : cases) {
        PortSettings settings;
        settings.sendRetries = c.written;
        EXPECT_EQ(SendRetriesOf(settings), c.retries) << '"' << c.written << '"';
    }
    EXPECT_EQ(RetryPause(1), std::chrono::seconds(30));
    EXPECT_EQ(RetryPause(2), std::chrono::seconds(60));
    EXPECT_EQ(RetryPause(3), std::chrono::seconds(120));
    EXPECT_EQ(RetryPause(10), std::chrono::hours(1));
    EXPECT_EQ(RetryPause(1000), std::chrono::hours(1));
}

}  // namespace
}  // namespace tolvo::engine
