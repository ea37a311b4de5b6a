#include "file_utility/my_dorvak.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/testing/temp_folder.h"
#include "file_utility/dorvak.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

class DorvakTest : public ::testing::Test {
  protected:
    MyDorvak dorvak_{[this](std::string_view message) { alerts_.emplace_back(message); }};
    std::vector<std::string> alerts_;
    TempFolder temp_;
};

const std::string kMissing = "Error : 2::No such file or directory";

TEST_F(DorvakTest, ByteOrderMarkRoundTrip) {
    const std::string file = temp_ / "u.txt";
    ASSERT_TRUE(dorvak_.CreateFile(file));
    EXPECT_EQ(FileText(file), "\xFF\xFE");
    // The two bytes are no UTF-8: they come back as the two characters ÿþ, without a message.
    EXPECT_EQ(dorvak_.ReadFileAll(file), "\xC3\xBF\xC3\xBE");
    EXPECT_TRUE(alerts_.empty());
    ASSERT_TRUE(dorvak_.AppendFile(file, "x"));
    EXPECT_EQ(FileText(file), "\xFF\xFEx\r\n");
    ASSERT_TRUE(dorvak_.WriteFile(file, "y"));
    EXPECT_EQ(FileText(file), "y\r\n");
    // CreateFile replaces an existing file.
    ASSERT_TRUE(dorvak_.CreateFile(file));
    EXPECT_EQ(FileText(file), "\xFF\xFE");
}

TEST_F(DorvakTest, WriteThenAppendTwiceLeavesThreeLines) {
    const std::string file = temp_.Write("t.txt", "old content");
    ASSERT_TRUE(dorvak_.WriteFile(file, "x"));
    ASSERT_TRUE(dorvak_.AppendFile(file, "a"));
    ASSERT_TRUE(dorvak_.AppendFile(file, "b"));
    EXPECT_EQ(FileText(file), "x\r\na\r\nb\r\n");
    EXPECT_EQ(dorvak_.ReadFileAll(file), "x\r\na\r\nb\r\n");
    EXPECT_EQ(dorvak_.ReadFileFirstLine(file), "x");
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(DorvakTest, EmptyFileCannotBeRead) {
    const std::string file = temp_.Write("empty.txt", "");
    EXPECT_EQ(dorvak_.ReadFileAll(file), "");
    EXPECT_EQ(dorvak_.ReadFileFirstLine(file), "");
    ASSERT_EQ(alerts_.size(), 2u);
    EXPECT_EQ(alerts_[0], "Error : 61::No data available");
    EXPECT_EQ(dorvak_.LastError(), alerts_[1]);
    // A file of one line end is not empty: its first line is.
    temp_.Write("blank.txt", "\r\nsecond");
    EXPECT_EQ(dorvak_.ReadFileFirstLine(temp_ / "blank.txt"), "");
    EXPECT_EQ(dorvak_.LastError(), "");
}

// The first line is read up to its line end, whatever follows: megabytes without a line break,
// or bytes that are no UTF-8, which decide nothing about the line before them.
TEST_F(DorvakTest, FirstLineIsReadUpToItsLineEndWhateverFollows) {
    const std::string longLine(200'000, 'a');  // longer than one block read
    const struct {
        const char* what;
        std::string content;
        std::string line;
    } cases[] = {
        {"a short line before 3 MB without a line break", "first\r\n" + std::string(3 << 20, 'x'),
         "first"},
        {"a UTF-8 line before Windows-1252 bytes",
         "Gr\xC3\xBC\xC3\x9F"
         "e\r\n\xE9t\xE9",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"a Windows-1252 line", "caf\xE9\nthen", "caf\xC3\xA9"},
        {"a line longer than a block", longLine + "\nrest", longLine},
        {"a lone CR ends the line", "a\rb\nc", "a"},
        {"no line end at all", "only", "only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dorvak_.ReadFileFirstLine(temp_.Write("lines.txt", c.content)), c.line);
    }
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(DorvakTest, MissingFilesAreReportedWithTheSystemsNumberAndText) {
    const std::string missing = temp_ / "missing.txt";
    EXPECT_FALSE(dorvak_.WriteFile(missing, "x"));
    EXPECT_FALSE(dorvak_.AppendFile(missing, "x"));
    EXPECT_FALSE(dorvak_.DeleteFile(missing));
    EXPECT_EQ(dorvak_.ReadFileAll(missing), "");
    EXPECT_FALSE(dorvak_.MoveFile(missing, temp_ / "b"));
    EXPECT_FALSE(dorvak_.CopyFile(missing, temp_ / "b"));
    EXPECT_FALSE(dorvak_.CreateFile(temp_ / "no/folder.txt"));
    EXPECT_EQ(alerts_, std::vector<std::string>(7, kMissing));
    EXPECT_FALSE(fs::exists(missing));  // WriteFile and AppendFile create nothing
    // RenameFile's message is the description alone.
    EXPECT_FALSE(dorvak_.RenameFile(missing, temp_ / "b"));
    EXPECT_EQ(alerts_.back(), "No such file or directory");
}

TEST_F(DorvakTest, IsFileExistTellsFilesFromFoldersWithoutMessages) {
    temp_.Write("f.txt", "x");
    temp_.MakeFolder("d");
    EXPECT_TRUE(dorvak_.IsFileExist(temp_ / "f.txt"));
    EXPECT_FALSE(dorvak_.IsFileExist(temp_ / "d"));
    EXPECT_FALSE(dorvak_.IsFileExist(temp_ / "none"));
    EXPECT_FALSE(dorvak_.IsFileExist(""));
    EXPECT_FALSE(dorvak_.IsFileExist(std::string(temp_ / "f.txt") + std::string("\0x", 2)));
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(DorvakTest, RenameFileReplacesAndMoveFileDoesNot) {
    const std::string a = temp_.Write("a.txt", "A");
    const std::string b = temp_.Write("b.txt", "B");
    EXPECT_FALSE(dorvak_.MoveFile(a, b));
    EXPECT_EQ(alerts_.back(), "Error : 17::File exists");
    EXPECT_EQ(FileText(b), "B");
    EXPECT_TRUE(dorvak_.RenameFile(a, b));
    EXPECT_EQ(FileText(b), "A");
    EXPECT_FALSE(fs::exists(a));
    // Renaming a file onto itself keeps it.
    EXPECT_TRUE(dorvak_.RenameFile(b, b));
    EXPECT_EQ(FileText(b), "A");
}

TEST_F(DorvakTest, MoveFileIntoAFolder) {
    const std::string a = temp_.Write("a.txt", "A");
    temp_.MakeFolder("into");
    EXPECT_TRUE(dorvak_.MoveFile(a, temp_ / "into/"));
    EXPECT_EQ(FileText(temp_ / "into/a.txt"), "A");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(dorvak_.MoveFile(temp_ / "into", temp_ / "elsewhere"));  // a folder is no file
    EXPECT_EQ(alerts_.back(), "Error : 21::Is a directory");
}

TEST_F(DorvakTest, CopyFileReplacesAndKeepsTheSource) {
    const std::string a = temp_.Write("a.txt", "A");
    temp_.Write("dest/a.txt", "old");
    EXPECT_TRUE(dorvak_.CopyFile(a, temp_ / "dest/"));
    EXPECT_EQ(FileText(temp_ / "dest/a.txt"), "A");
    EXPECT_TRUE(dorvak_.CopyFile(a, temp_ / "c.txt"));
    EXPECT_EQ(FileText(temp_ / "c.txt"), "A");
    EXPECT_EQ(FileText(a), "A");
    EXPECT_TRUE(dorvak_.CopyFile(a, a));
    EXPECT_EQ(FileText(a), "A");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp_ / "dest"), fs::directory_iterator()), 1);
}

TEST_F(DorvakTest, FolderOperations) {
    EXPECT_TRUE(dorvak_.CreateFolder(temp_.path(), "box"));
    EXPECT_TRUE(fs::is_directory(temp_ / "box"));
    EXPECT_FALSE(dorvak_.CreateFolder(temp_.path(), "box"));
    EXPECT_EQ(alerts_.back(), "Error : 17::File exists");
    EXPECT_FALSE(dorvak_.CreateFolder(temp_ / "none", "box"));
    temp_.Write("box/inner/file.txt", "x");
    temp_.MakeFolder("taken");
    EXPECT_FALSE(dorvak_.RenameFolder(temp_.path() + "/", "box", "taken"));
    EXPECT_TRUE(dorvak_.RenameFolder(temp_.path() + "/", "box", "crate"));
    EXPECT_TRUE(fs::exists(temp_ / "crate/inner/file.txt"));
    temp_.Write("plain.txt", "x");
    EXPECT_FALSE(dorvak_.RenameFolder(temp_.path(), "plain.txt", "p2"));
    EXPECT_EQ(alerts_.back(), "Error : 20::Not a directory");
    EXPECT_FALSE(dorvak_.DeleteFolder(temp_.path(), "plain.txt"));
    EXPECT_TRUE(dorvak_.DeleteFolder(temp_.path(), "crate"));
    EXPECT_FALSE(fs::exists(temp_ / "crate"));
    EXPECT_FALSE(dorvak_.DeleteFolder(temp_.path(), "crate"));
    EXPECT_EQ(alerts_.back(), kMissing);
}

TEST_F(DorvakTest, FolderNamesAreSingleNames) {
    temp_.MakeFolder("a/b");
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "b/..", "../a", std::string("b\0c", 3)}) {
        EXPECT_FALSE(dorvak_.DeleteFolder(temp_ / "a", bad)) << bad;
        EXPECT_FALSE(dorvak_.CreateFolder(temp_ / "a", bad)) << bad;
        EXPECT_FALSE(dorvak_.RenameFolder(temp_ / "a", "b", bad)) << bad;
        EXPECT_EQ(alerts_.back(), "Error : 22::Invalid argument");
    }
    EXPECT_TRUE(fs::is_directory(temp_ / "a/b"));
}

TEST_F(DorvakTest, SearchFileFindsANameInAnyCase) {
    temp_.Write("Logs/Report.TXT", "x");
    temp_.MakeFolder("Logs/report.dir");
    EXPECT_EQ(dorvak_.SearchFile(temp_ / "Logs/report.txt"), temp_ / "Logs/Report.TXT");
    EXPECT_EQ(dorvak_.SearchFile(temp_ / "Logs/REPORT.DIR"), "");  // folders are not files
    EXPECT_EQ(dorvak_.SearchFile(temp_ / "Logs/none.txt"), "");
    EXPECT_EQ(dorvak_.SearchFile(temp_ / "NoFolder/x.txt"), "");
    EXPECT_TRUE(alerts_.empty());
    EXPECT_EQ(dorvak_.SearchFile(temp_ / "Logs/.."), "");
    EXPECT_EQ(alerts_.back(), "Error : 22::Invalid argument");
}

TEST_F(DorvakTest, PathsWithANulAreRefusedNotCut) {
    const std::string file = temp_.Write("f.txt", "keep");
    const std::string cut = file + std::string("\0.bak", 5);
    EXPECT_FALSE(dorvak_.DeleteFile(cut));
    EXPECT_FALSE(dorvak_.WriteFile(cut, "x"));
    EXPECT_FALSE(dorvak_.CreateFile(cut));
    EXPECT_FALSE(dorvak_.RenameFile(file, cut));
    EXPECT_EQ(FileText(file), "keep");
    EXPECT_EQ(alerts_.size(), 4u);
}

TEST_F(DorvakTest, DeleteFileTakesReadOnlyFilesButNoFolders) {
    const std::string file = temp_.Write("ro.txt", "x");
    chmod(file.c_str(), 0444);
    EXPECT_TRUE(dorvak_.DeleteFile(file));
    EXPECT_FALSE(fs::exists(file));
    temp_.MakeFolder("d");
    EXPECT_FALSE(dorvak_.DeleteFile(temp_ / "d"));
    EXPECT_TRUE(fs::is_directory(temp_ / "d"));
}

TEST_F(DorvakTest, LongAndOddTextsAreWrittenAsGiven) {
    const std::string file = temp_.Write("t.txt", "");
    const std::string msg = std::string(10000, 'x') + std::string("\0y", 2) + "ä";
    ASSERT_TRUE(dorvak_.WriteFile(file, msg));
    EXPECT_EQ(FileText(file), msg + "\r\n");
    EXPECT_FALSE(dorvak_.WriteFile(std::string(10000, 'a'), "x"));
    EXPECT_EQ(alerts_.back(), "Error : 36::File name too long");
}

TEST(DorvakCAbi, ResultsAndMessagesOverTheCAbi) {
    TempFolder temp;
    MyDorvakObject* dorvak = MyDorvak_New();
    const std::string file = temp / "c.txt";
    ASSERT_EQ(MyDorvak_CreateFile(dorvak, file.data(), file.size()), 1);
    size_t length = 0;
    EXPECT_STREQ(MyDorvak_ReadFileAll(dorvak, file.data(), file.size(), &length),
                 "\xC3\xBF\xC3\xBE");
    EXPECT_EQ(length, 4u);
    const std::string missing = temp / "none";
    EXPECT_EQ(MyDorvak_WriteFile(dorvak, missing.data(), missing.size(), "x", 1), 0);
    EXPECT_STREQ(MyDorvak_LastError(dorvak, nullptr), kMissing.c_str());
    EXPECT_EQ(MyDorvak_IsFileExist(dorvak, file.data(), file.size()), 1);
    EXPECT_STREQ(MyDorvak_LastError(dorvak, &length), "");
    EXPECT_EQ(MyDorvak_IsFileExist(nullptr, file.data(), file.size()), 0);
    EXPECT_STREQ(MyDorvak_SearchFile(nullptr, "x", 1, &length), "");
    MyDorvak_Free(dorvak);
}

}  // namespace
}  // namespace tolvo
