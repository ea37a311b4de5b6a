#include "tools/modem_sim/inject_folder.h"

#include <gtest/gtest.h>

#include "common/testing/temp_folder.h"

namespace tolvo::modem_sim {
namespace {

TEST(InjectFolder, TextFileIsSenderThenText) {
    Result<TextFile> file = ParseTextFile("+4917012345\r\nHello\nsecond line\n");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->from, "+4917012345");
    EXPECT_EQ(file->text, "Hello\nsecond line");
    EXPECT_EQ(ParseTextFile("Bank\n")->text, "");
    EXPECT_EQ(ParseTextFile("Bank\n\n\n")->text, "\n");
}

TEST(InjectFolder, BadTextFilesAreRefused) {
    EXPECT_FALSE(ParseTextFile("").ok());
    EXPECT_FALSE(ParseTextFile("+49170").ok());
    EXPECT_FALSE(ParseTextFile("  \nHello").ok());
    EXPECT_FALSE(ParseTextFile("+49\n\xff\xfe").ok());
}

TEST(InjectFolder, CleanHexDropsBlanksAndLineBreaks) {
    EXPECT_EQ(CleanHex(" 07 91\r\n4A\t\n"), "07914A");
}

TEST(InjectFolder, ListsOnlyMessageFilesInNameOrder) {
    TempFolder temp;
    std::string folder = temp.path();
    for (const char* name : {"gsm1.2.txt", "gsm1.1.pdu", ".gsm1.3.txt", "gsm1.txt.rejected",
                             "notes", "gsm2.PDU", "gsm1.x.tmp", "gsm1.3.raw", "gsm1.4.sent"}) {
        temp.Write(name, "x");
    }
    std::vector<InjectFile> files = ListInjectFiles(folder);
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].path, folder + "/gsm1.1.pdu");
    EXPECT_EQ(files[0].key, "gsm1");
    EXPECT_EQ(files[0].kind, InjectFile::Kind::Pdu);
    EXPECT_EQ(files[1].kind, InjectFile::Kind::Text);
    EXPECT_EQ(files[2].kind, InjectFile::Kind::Raw);
    EXPECT_EQ(files[3].kind, InjectFile::Kind::Sent);
    EXPECT_EQ(files[4].key, "gsm2");
    EXPECT_TRUE(ListInjectFiles(folder + "/missing").empty());
    EXPECT_FALSE(ReadInjectFile(folder + "/notes", 0).ok());
    EXPECT_EQ(*ReadInjectFile(folder + "/notes", 10), "x");
}

}  // namespace
}  // namespace tolvo::modem_sim
