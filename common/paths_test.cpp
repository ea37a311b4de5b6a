#include "common/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

TEST(ResolvePath, FindsExistingNamesInAnyCaseAndKeepsNewOnes) {
    const TempFolder root;
    root.MakeFolder("gLogs/PortCOM3/SYS");
    root.Write("Msgs/PortCOM3/OUT/abc.xml", "<Msg/>");
    EXPECT_EQ(ResolvePath(root.path(), "glogs/portcom3/Sys"), root / "gLogs/PortCOM3/SYS");
    EXPECT_EQ(ResolvePath(root.path(), "MSGS/PortCOM3/out/ABC.XML"),
              root / "Msgs/PortCOM3/OUT/abc.xml");
    // A missing name keeps the writer's spelling, and so does everything below it.
    EXPECT_EQ(ResolvePath(root.path(), "msgs/PortCOM4/OUT"), root / "Msgs/PortCOM4/OUT");
    EXPECT_EQ(ResolvePath(root.path() + "/", "Settings//PortCOM1.xml"),
              root / "Settings/PortCOM1.xml");
}

TEST(ResolvePath, TakesAnEmptyRootAsTheCurrentFolder) {
    EXPECT_EQ(ResolvePath("", "Msgs/PortCOM3/OUT"), "Msgs/PortCOM3/OUT");
}

TEST(ListXmlFiles, ListsXmlInAnyCaseInCaseInsensitiveOrder) {
    const TempFolder folder;
    for (const char* name : {"b.xml", "A.XML", "c.Xml", "a2.xml", "note.txt", "xml", ".hidden.xml",
                             ".x.xml.AbC123.tmp"}) {
        folder.Write(name, "<Msg/>");
    }
    folder.MakeFolder("d.xml");  // a folder, not a record
    EXPECT_EQ(ListXmlFiles(folder.path()),
              (std::vector<std::string>{"A.XML", "a2.xml", "b.xml", "c.Xml"}));
    EXPECT_TRUE(ListXmlFiles(folder / "missing").empty());
}

TEST(StartFlag, OneFileWhateverTheCaseOfItsName) {
    const TempFolder install;
    ASSERT_TRUE(CreateStartFlag(install.path(), "PORTCOM0"));
    EXPECT_TRUE(StartFlagExists(install.path(), "portCOM0"));
    EXPECT_TRUE(PathExists(ResolvePath(install.path(), "STARTPORTCOM0.SCH")));
    EXPECT_EQ(StartFlagPathForPort(install.path(), 0), install / "StartPORTCOM0.sch");
    ASSERT_TRUE(CreateStartFlag(install.path(), "portCOM0"));  // the same file again
    EXPECT_EQ(ListXmlFiles(install.path()).size(), 0u);
    ASSERT_TRUE(DeleteStartFlag(install.path(), "portCOM0"));
    EXPECT_FALSE(StartFlagExists(install.path(), "PORTCOM0"));
    EXPECT_TRUE(DeleteStartFlag(install.path(), "portCOM0"));  // already gone
}

TEST(PortFolders, AreBuiltBelowTheDataFolder) {
    EXPECT_EQ(PortQueueFolder("/gw/", 3), "/gw/Msgs/PortCOM3/OUT");
    EXPECT_EQ(PortReceivedFolder("/gw/", 12), "/gw/Msgs/PortCOM12/IN");
    EXPECT_EQ(PortIncompleteFolder("/gw/", 12), "/gw/Msgs/PortCOM12/.incomplete");
    EXPECT_EQ(RoutingQueueFolder(""), "Msgs/PortCOM0/OUT");
    EXPECT_EQ(PortLogFolder("/gw/", 3, LogKind::Failed), "/gw/gLogs/PortCOM3/Err");
    EXPECT_EQ(PortLogFolder("/gw/", 3, LogKind::System), "/gw/gLogs/PortCOM3/SYS");
    EXPECT_EQ(PortLogFolder("/gw/", 3, LogKind::DeliveryReport), "/gw/gLogs/PortCOM3/Rpt");
}

// The folder names every writer creates: one spelling each, whoever writes first.
TEST(CreatePortFolders, MakesTheOneSpellingAndFindsAnyOther) {
    const TempFolder data;
    data.MakeFolder("gLogs/PortCOM3/ERR");
    data.MakeFolder("msgs/portcom3");
    ASSERT_TRUE(CreatePortFolders(data.path(), "COM3",
                                  {PortFolder::Queue, PortFolder::FailedLog, PortFolder::SystemLog})
                    .ok());
    // Found in their case: no second folder beside them.
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(data / "gLogs/PortCOM3"))
        logs.push_back(entry.path().filename());
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs, (std::vector<std::string>{"ERR", "SYS"}));
    EXPECT_FALSE(PathExists(data / "Msgs"));
    EXPECT_TRUE(IsDirectory(data / "msgs/portcom3/OUT"));
    EXPECT_EQ(PortFolderPath(data.path(), "COM3", PortFolder::FailedLog),
              data / "gLogs/PortCOM3/ERR");
    // Missing ones get the canonical spelling.
    EXPECT_TRUE(IsDirectory(data / "gLogs/PortCOM3/SYS"));
    ASSERT_TRUE(CreatePortFolders(data.path(), "COM5", {PortFolder::FailedLog}).ok());
    EXPECT_TRUE(IsDirectory(data / "gLogs/PortCOM5/Err"));
    EXPECT_FALSE(PathExists(data / "gLogs/PortCOM5/SYS"));  // only what was asked

    const struct {
        PortFolder folder;
        const char* name;
    } names[] = {
        {PortFolder::Queue, "Msgs/PortCOM7/OUT"},
        {PortFolder::Received, "Msgs/PortCOM7/IN"},
        {PortFolder::ReceivedLog, "gLogs/PortCOM7/IN"},
        {PortFolder::SentLog, "gLogs/PortCOM7/OUT"},
        {PortFolder::FailedLog, "gLogs/PortCOM7/Err"},
        {PortFolder::SystemLog, "gLogs/PortCOM7/SYS"},
        {PortFolder::DeliveryReportLog, "gLogs/PortCOM7/Rpt"},
    };
    for (const auto& [folder, name] : names) {
        EXPECT_EQ(PortFolderName("COM7", folder), name);
    }
}

TEST(CreateFolders, MakesWhatIsMissingAndFindsWhatExistsInAnyCase) {
    const TempFolder data;
    data.MakeFolder("MSGS/PortCOM3");
    ASSERT_TRUE(CreateFolders(data.path(), PortDataFolders(3)).ok());
    EXPECT_TRUE(IsDirectory(data / "MSGS/PortCOM3/IN"));
    EXPECT_TRUE(IsDirectory(data / "MSGS/PortCOM3/OUT"));
    EXPECT_FALSE(PathExists(data / "Msgs"));
    for (const char* log : {"IN", "OUT", "Err", "SYS", "Rpt"}) {
        EXPECT_TRUE(IsDirectory(data / (std::string("gLogs/PortCOM3/") + log))) << log;
    }
    EXPECT_EQ(PortDataFolders(0),
              (std::vector<std::string>{"Msgs", "Msgs/PortCOM0", "Msgs/PortCOM0/OUT"}));

    data.Write("gLogs/PortCOM4", "a file where a folder belongs");
    const Status blocked = CreateFolders(data.path(), PortDataFolders(4));
    EXPECT_EQ(blocked.error(), "cannot create " + (data / "gLogs/PortCOM4") + ": File exists");
    EXPECT_TRUE(IsDirectory(data / "MSGS/PortCOM4/OUT"));  // those before it are made
}

struct DataFolderCase {
    const char* name;
    const char* setPath;  // nullptr: no SetPath.xml
    IOPathChoice choice;
    MissingSetPath missing;
    const char* expected;  // "@" stands for the installation folder
    bool error;
};

TEST(LoadDataFolder, FollowsSetPath) {
    const DataFolderCase cases[] = {
        {"no file", nullptr, IOPathChoice::Last, MissingSetPath::UseInstallFolder, "@/", false},
        {"no file, library", nullptr, IOPathChoice::First, MissingSetPath::UseEmpty, "", false},
        {"trimmed", "<SetPath><IOPath>  /srv/data/  </IOPath></SetPath>", IOPathChoice::Last,
         MissingSetPath::UseInstallFolder, "/srv/data/", false},
        {"no element", "<SetPath><Other>/x/</Other></SetPath>", IOPathChoice::Last,
         MissingSetPath::UseInstallFolder, "", false},
        {"last wins", "<SetPath><IOPath>/a/</IOPath><IOPath>/b/</IOPath></SetPath>",
         IOPathChoice::Last, MissingSetPath::UseInstallFolder, "/b/", false},
        {"first wins", "<SetPath><IOPath>/a/</IOPath><IOPath>/b/</IOPath></SetPath>",
         IOPathChoice::First, MissingSetPath::UseEmpty, "/a/", false},
        {"case-sensitive names", "<SetPath><iopath>/a/</iopath></SetPath>", IOPathChoice::Last,
         MissingSetPath::UseInstallFolder, "", false},
        {"slash added", "<SetPath><IOPath>/srv/data</IOPath></SetPath>", IOPathChoice::Last,
         MissingSetPath::UseInstallFolder, "/srv/data/", false},
        {"unreadable", "<SetPath><IOPath>/a/", IOPathChoice::Last, MissingSetPath::UseInstallFolder,
         "", true},
    };
    for (const auto& c : cases) {
        const TempFolder install;
        if (c.setPath != nullptr) install.Write("setpath.XML", c.setPath);
        const DataFolder data = LoadDataFolder(install.path(), c.choice, c.missing);
        std::string expected = c.expected;
        if (expected.starts_with('@')) expected = install.path() + expected.substr(1);
        EXPECT_EQ(data.folder, expected) << c.name;
        EXPECT_EQ(!data.error.empty(), c.error) << c.name << ": " << data.error;
    }
}

TEST(InstallFolder, IsOverriddenByTheEnvironment) {
    ASSERT_EQ(setenv("TOLVOSMS_HOME", "/opt/gateway/", 1), 0);
    EXPECT_EQ(InstallFolder(), "/opt/gateway");
    EXPECT_EQ(InstallFolderForLibrary("/nonexistent"), "/opt/gateway");
    unsetenv("TOLVOSMS_HOME");
    EXPECT_FALSE(InstallFolder().empty());
}

// A build's bin/ has no share/tolvosms beside it: the programs and the shipped files are looked
// for in the installation folder itself, as before there was an installed layout.
TEST(ProgramFolderOf, IsTheInstallationFolderInABuildTree) {
    unsetenv("TOLVOSMS_HOME");
    const TempFolder install;
    install.Write("AddressBook.rpt", "<Report/>");
    EXPECT_EQ(InstallFolder(), ProgramFolder());
    EXPECT_EQ(ProgramFolderOf(install.path()), install.path());
    EXPECT_EQ(ShippedFilePath(install.path(), "addressbook.RPT"), install / "AddressBook.rpt");
    EXPECT_EQ(ShippedFilePath(install.path(), "help"), install / "help");
}

TEST(InstallFolderForLibrary, CutsTheConsolePathAtItsName) {
    unsetenv("TOLVOSMS_HOME");
    const TempFolder folder;
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"/opt/TolvoSMS/tolvosms\n", "/opt/TolvoSMS"},
        {"  /opt/gw/TolvoSMS  \r\nsecond line", "/opt/gw"},
        {"/opt/gw/other", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string file = folder.Write("app-path", c.line);
        EXPECT_EQ(InstallFolderForLibrary(file), c.expected) << c.line;
    }
    EXPECT_EQ(InstallFolderForLibrary(folder / "missing"), "");
}

}  // namespace
}  // namespace tolvo
