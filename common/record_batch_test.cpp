#include "common/record_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/paths.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

// Names 1.xml, 2.xml, ... in the order they are asked for.
struct Counter {
    int value = 0;
    RecordBatch::NextName Names() {
        return [this] { return std::to_string(++value) + ".xml"; };
    }
};

TEST(RecordBatch, LinksEveryRecordInOrderAcrossBatches) {
    const TempFolder folder;
    Counter counter;
    RecordBatch batch(folder.path(), counter.Names(), 3);
    for (int i = 1; i <= 7; ++i) {
        ASSERT_TRUE(batch.Add("<Msg>" + std::to_string(i) + "</Msg>").ok());
        // A full batch is linked in at once; the rest waits for Commit.
        EXPECT_EQ(ListXmlFiles(folder.path()).size(), static_cast<size_t>(i / 3 * 3));
    }
    ASSERT_TRUE(batch.Commit().ok());
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(FileText(folder / (std::to_string(i) + ".xml")),
                  "<Msg>" + std::to_string(i) + "</Msg>");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 7);
}

TEST(RecordBatch, SkipsNamesTakenInAnySpelling) {
    for (const size_t size : {size_t{1}, size_t{10}}) {
        const TempFolder folder;
        folder.Write("1.xml", "old");
        folder.Write("2.XML", "old");
        Counter counter;
        RecordBatch batch(folder.path(), counter.Names(), size);
        ASSERT_TRUE(batch.Add("new").ok());
        ASSERT_TRUE(batch.Commit().ok());
        EXPECT_EQ(FileText(folder / "1.xml"), "old");
        EXPECT_EQ(FileText(folder / "2.XML"), "old");
        EXPECT_EQ(FileText(folder / "3.xml"), "new");
    }
}

TEST(RecordBatch, LeavesNothingOfRecordsNotCommitted) {
    const TempFolder folder;
    Counter counter;
    {
        RecordBatch batch(folder.path(), counter.Names());
        ASSERT_TRUE(batch.Add("a").ok());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
    EXPECT_EQ(counter.value, 0);
}

TEST(RecordBatch, ReportsAMissingFolder) {
    const TempFolder folder;
    Counter counter;
    RecordBatch batch(folder / "gone", counter.Names());
    const Status added = batch.Add("a");
    ASSERT_FALSE(added.ok());
    EXPECT_NE(added.error().find("gone"), std::string::npos) << added.error();
}

}  // namespace
}  // namespace tolvo
