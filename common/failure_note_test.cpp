#include "common/failure_note.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "common/record_names.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

TEST(FailureNote, ReasonComesBackAndIsListedByNoRecordReader) {
    const TempFolder folder;
    folder.Write("H1.xml", "<Msg/>");
    ASSERT_TRUE(NoteFailureReason(folder.path(), "H1.xml", "+CMS ERROR: 500").ok());
    EXPECT_EQ(ReadFailureReason(folder.path(), "H1.xml"), "+CMS ERROR: 500");
    EXPECT_EQ(ListXmlFiles(folder.path()), std::vector<std::string>{"H1.xml"});
    // A copy without a note, and a later note of the same copy.
    EXPECT_EQ(ReadFailureReason(folder.path(), "H2.xml"), std::nullopt);
    ASSERT_TRUE(NoteFailureReason(folder.path(), "H1.xml", "no answer").ok());
    EXPECT_EQ(ReadFailureReason(folder.path(), "H1.xml"), "no answer");
}

TEST(HttpRecordName, SortsByTimeThenCount) {
    const LocalTime t{2026, 12, 25, 21, 38, 5};
    EXPECT_EQ(HttpRecordName(t, 17, 0x7f3a),
              "H20261225213805000017"
              "7f3a.xml");
    // The count wraps at a million, the draw keeps four hex digits.
    EXPECT_EQ(HttpRecordName(t, 1000001, 0x17f3a),
              "H20261225213805000001"
              "7f3a.xml");
    EXPECT_LT(HttpRecordName(t, 9, 0xffff), HttpRecordName(t, 10, 0));
}

}  // namespace
}  // namespace tolvo
