#include "console/ports/data_folder_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/testing/temp_folder.h"

namespace tolvo::console {
namespace {

namespace fs = std::filesystem;

class DataFolderMove : public testing::Test {
  protected:
    DataFolderMove() {
        old_.Write("Msgs/PortCOM1/OUT/1.xml", "<Msg><Dest>+49</Dest></Msg>");
        old_.MakeFolder("Msgs/PortCOM1/IN");
        old_.Write("EMsg/e.xml", "e");
        old_.Write("gLogs/PortCOM1/SYS/2.xml", "log");
        old_.Write("SetPath.xml", "stays");
        fs::create_symlink(old_ / "SetPath.xml", old_ / "EMsg/link");
    }
    std::string From() const { return old_.path() + "/"; }
    std::string To() const { return new_ / "data/"; }

    TempFolder old_, new_;
};

TEST_F(DataFolderMove, CarriesTheThreeFoldersWithAllTheirContent) {
    size_t calls = 0, last = 0, total = 0;
    const Result<MoveOutcome> moved =
        MoveDataFolder(From(), To(), MovedDataFolders(), [&](size_t done, size_t all) {
            ++calls;
            last = done;
            total = all;
            return true;
        });
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(moved->leftBehind, "");
    EXPECT_EQ(FileText(To() + "Msgs/PortCOM1/OUT/1.xml"), "<Msg><Dest>+49</Dest></Msg>");
    EXPECT_TRUE(fs::is_directory(To() + "Msgs/PortCOM1/IN"));
    EXPECT_EQ(FileText(To() + "EMsg/e.xml"), "e");
    EXPECT_EQ(fs::read_symlink(To() + "EMsg/link"), old_ / "SetPath.xml");
    EXPECT_EQ(FileText(To() + "gLogs/PortCOM1/SYS/2.xml"), "log");
    for (const char* gone : {"Msgs", "EMsg", "gLogs"})
        EXPECT_FALSE(fs::exists(old_ / gone));
    EXPECT_TRUE(fs::exists(old_ / "SetPath.xml"));
    EXPECT_EQ(last, total);
    EXPECT_EQ(calls, total);
}

TEST_F(DataFolderMove, AFailureMidwayRemovesThePartialCopyAndLeavesTheOldFolders) {
    // gLogs is copied last; a FIFO in it is nothing the move can carry.
    ASSERT_EQ(mkfifo((old_ / "gLogs/PortCOM1/SYS/pipe").c_str(), 0600), 0);
    const Result<MoveOutcome> moved = MoveDataFolder(From(), To(), MovedDataFolders(), {});
    ASSERT_FALSE(moved.ok());
    EXPECT_NE(moved.error().find("pipe"), std::string::npos) << moved.error();
    EXPECT_EQ(FileText(old_ / "Msgs/PortCOM1/OUT/1.xml"), "<Msg><Dest>+49</Dest></Msg>");
    EXPECT_EQ(FileText(old_ / "gLogs/PortCOM1/SYS/2.xml"), "log");
    for (const char* copy : {"Msgs", "EMsg", "gLogs"})
        EXPECT_FALSE(fs::exists(To() + copy));
}

TEST_F(DataFolderMove, ACancelLeavesEverythingWhereItWas) {
    const Result<MoveOutcome> moved = MoveDataFolder(From(), To(), MovedDataFolders(),
                                                     [](size_t done, size_t) { return done < 4; });
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "the move was cancelled");
    EXPECT_TRUE(fs::exists(old_ / "Msgs/PortCOM1/OUT/1.xml"));
    EXPECT_FALSE(fs::exists(To() + "Msgs"));
}

TEST_F(DataFolderMove, AFailedCommitRemovesTheCompleteCopy) {
    bool committed = false;
    const Result<MoveOutcome> moved =
        MoveDataFolder(From(), To(), MovedDataFolders(), {}, [&]() -> Status {
            committed = fs::exists(To() + "gLogs/PortCOM1/SYS/2.xml") &&
                        fs::exists(old_ / "gLogs/PortCOM1/SYS/2.xml");
            return Error{"SetPath.xml: no space left"};
        });
    EXPECT_TRUE(committed);  // with both copies whole
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "SetPath.xml: no space left");
    EXPECT_FALSE(fs::exists(To() + "Msgs"));
    EXPECT_TRUE(fs::exists(old_ / "Msgs/PortCOM1/OUT/1.xml"));
}

TEST_F(DataFolderMove, RefusesATargetThatHoldsOneOfTheFoldersOrLiesInside) {
    new_.Write("data/gLogs/mine.txt", "theirs");
    Result<MoveOutcome> moved = MoveDataFolder(From(), To(), MovedDataFolders(), {});
    ASSERT_FALSE(moved.ok());
    EXPECT_NE(moved.error().find("already exists"), std::string::npos) << moved.error();
    EXPECT_EQ(FileText(To() + "gLogs/mine.txt"), "theirs");
    EXPECT_FALSE(fs::exists(To() + "Msgs"));

    moved = MoveDataFolder(From(), old_ / "Msgs/PortCOM1/", MovedDataFolders(), {});
    ASSERT_FALSE(moved.ok());
    EXPECT_NE(moved.error().find("lies inside"), std::string::npos) << moved.error();
    EXPECT_TRUE(fs::exists(old_ / "Msgs/PortCOM1/OUT/1.xml"));
}

TEST_F(DataFolderMove, TheSameFolderIsNoMove) {
    const Result<MoveOutcome> moved =
        MoveDataFolder(From(), old_.path() + "/./", MovedDataFolders(), {});
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_TRUE(fs::exists(old_ / "Msgs/PortCOM1/OUT/1.xml"));
}

}  // namespace
}  // namespace tolvo::console
