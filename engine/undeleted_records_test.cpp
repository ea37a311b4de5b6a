#include "engine/undeleted_records.h"

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

// The note outlives the process: a second engine reads what the first one noted.
TEST(UndeletedRecords, KeepsTheNamesInTheNoteForTheNextEngine) {
    const TempFolder folder;
    const std::string note = folder / "UndeletedCOM1.txt";
    UndeletedRecords first;
    ASSERT_EQ(first.Load(note), "");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(first.Add("a.xml"), "");
    EXPECT_EQ(first.Add("b b.XML"), "");
    EXPECT_EQ(first.Add("a.xml"), "");  // once only
    UndeletedRecords second;
    ASSERT_EQ(second.Load(note), "");
    EXPECT_EQ(second.names(), (std::vector<std::string>{"a.xml", "b b.XML"}));
    EXPECT_EQ(second.Remove("a.xml"), "");
    EXPECT_EQ(second.Remove("b b.XML"), "");
    EXPECT_FALSE(PathExists(note));  // an empty list leaves no note
    UndeletedRecords third;
    ASSERT_EQ(third.Load(note), "");
    EXPECT_TRUE(third.empty());
}

// The note lies in the installation folder: a line that is no plain name must not make the
// engine move a file from elsewhere.
TEST(UndeletedRecords, TakesOnlyPlainNamesFromTheNote) {
    const TempFolder folder;
    const std::string note = folder.Write("UndeletedCOM1.txt",
                                          "a.xml\n../../etc/passwd\n\n.\n..\nsub/b.xml\nc.xml\r\n"
                                          "d.xml");
    UndeletedRecords undeleted;
    ASSERT_EQ(undeleted.Load(note), "");
    EXPECT_EQ(undeleted.names(), (std::vector<std::string>{"a.xml", "d.xml"}));
}

TEST(UndeletedRecords, ANoteThatCannotBeReadIsAnError) {
    const TempFolder folder;
    const std::string note = folder.MakeFolder("UndeletedCOM1.txt");  // a folder, not a file
    UndeletedRecords undeleted;
    EXPECT_NE(undeleted.Load(note), "");
    EXPECT_NE(undeleted.Load(note), "");  // asked again, still not loaded
}

TEST(UndeletedRecords, SaysWhenTheNoteCannotBeWritten) {
    const TempFolder folder;
    UndeletedRecords undeleted;
    ASSERT_EQ(undeleted.Load(folder / "missing/UndeletedCOM1.txt"), "");
    EXPECT_NE(undeleted.Add("a.xml"), "");
    EXPECT_EQ(undeleted.names(), std::vector<std::string>{"a.xml"});  // kept in memory all the same
}

}  // namespace
}  // namespace tolvo::engine
