#include "common/port_files.h"

#include <gtest/gtest.h>

#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

constexpr const char* kSettings =
    "<Settings><ComPort>COM1</ComPort><Status>Not Started</Status><Baud>19200</Baud>"
    "<DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo>+491</OwnNo>"
    "<SMSC>+4917</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt><MsgValidity>Maximum</MsgValidity>"
    "<LongMsg>1</LongMsg><Func>3</Func><Log>3</Log><SIMPH>SM</SIMPH></Settings>";

TEST(UpdateStatus, TouchesOnlyThatPortsFile) {
    const TempFolder install;
    for (const char* name : {"PortCOM1.xml", "PortCOM12.xml", "PortCOM10.xml"}) {
        install.Write(std::string("Settings/") + name, kSettings);
    }
    ASSERT_TRUE(UpdateStatus(install.path(), "COM1", "Started", NameMatch::IgnoreCase).ok());
    EXPECT_EQ(LoadComDetails(install / "Settings/PortCOM1.xml")->status, "Started");
    EXPECT_EQ(FileText(install / "Settings/PortCOM12.xml"), kSettings);
    EXPECT_EQ(FileText(install / "Settings/PortCOM10.xml"), kSettings);
}

TEST(UpdateStatus, LeavesAFileWithoutStatusWithoutOne) {
    const TempFolder install;
    const std::string path = install.Write("settings/portcom2.XML",
                                           "<Settings><STATUS>a</STATUS>"
                                           "<Baud>9600</Baud></Settings>");
    install.Write("Settings2/x", "");
    ASSERT_TRUE(UpdateStatus(install.path(), "COM2", "Started", NameMatch::Exact).ok());
    EXPECT_EQ(FileText(path), "<Settings><STATUS>a</STATUS><Baud>9600</Baud></Settings>");
    ASSERT_TRUE(UpdateStatus(install.path(), "COM2", "Started", NameMatch::IgnoreCase).ok());
    EXPECT_EQ(FileText(path), "<Settings><STATUS>Started</STATUS><Baud>9600</Baud></Settings>");
}

TEST(UpdateStatus, DoesNothingWithoutTheSettingsFolder) {
    const TempFolder install;
    EXPECT_TRUE(UpdateStatus(install.path(), "COM1", "Started", NameMatch::IgnoreCase).ok());
    install.MakeFolder("Settings");
    EXPECT_FALSE(UpdateStatus(install.path(), "COM1", "Started", NameMatch::IgnoreCase).ok());
}

TEST(LoadComDetails, ReadsNamesInAnyCase) {
    const TempFolder install;
    const std::string path = install.Write(
        "Settings/PortCOM3.xml",
        "<settings><comport> COM3 </comport><baud>9600</baud><outmsgcnt>12</outmsgcnt>"
        "<Func>2</Func><FUNC>3</FUNC><unknown>x</unknown></settings>");
    const Result<PortSettings> engine = LoadComDetails(path);
    ASSERT_TRUE(engine.ok());
    EXPECT_TRUE(engine->exists);
    EXPECT_EQ(engine->comPort, "COM3");
    EXPECT_EQ(engine->baud, "9600");
    EXPECT_EQ(engine->outMsgCount, 12);
    EXPECT_EQ(engine->func, "3");  // the later wins
    const Result<PortSettings> console = LoadPortSettingsExact(path);
    ASSERT_TRUE(console.ok());
    EXPECT_EQ(console->comPort, "");
    EXPECT_EQ(console->func, "2");
}

TEST(LoadComDetails, ReportsMissingAndBrokenFilesApart) {
    const TempFolder install;
    const Result<PortSettings> missing = LoadComDetails(install / "Settings/PortCOM9.xml");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->exists);
    EXPECT_FALSE(LoadComDetails(install.Write("Settings/PortCOM8.xml", "<Settings>")).ok());
    const Result<PortSettings> odd = LoadComDetails(
        install.Write("Settings/PortCOM7.xml", "<S><OutMsgCnt>five</OutMsgCnt></S>"));
    EXPECT_EQ(odd->outMsgCnt, "five");
    EXPECT_FALSE(odd->outMsgCount.has_value());
}

TEST(UpdateFieldStrength, SetsEveryFsOrNothingWithoutTheFile) {
    const TempFolder install;
    EXPECT_TRUE(UpdateFieldStrength(install.path(), "portCOM3", 42).ok());
    const std::string path =
        install.Write("SettingsFS/FSPortCOM3.xml", "<FieldStr><FS>0</FS><FS>1</FS></FieldStr>");
    ASSERT_TRUE(UpdateFieldStrength(install.path(), "portCOM3", 327).ok());
    EXPECT_EQ(FileText(path), "<FieldStr><FS>327</FS><FS>327</FS></FieldStr>");
}

TEST(LoadFieldStrength, ReadsTheFirstFsOrNothing) {
    const TempFolder install;
    EXPECT_EQ(LoadFieldStrength(install.path(), "portCOM3"), std::nullopt);  // no file
    const struct {
        const char* content;
        std::optional<long> percent;
    } cases[] = {
        {"<FieldStr><FS> 63 </FS><FS>1</FS></FieldStr>", 63},
        {"<FieldStr><FS>strong</FS></FieldStr>", std::nullopt},
        {"<FieldStr></FieldStr>", std::nullopt},
        {"<FieldStr><FS>", std::nullopt},  // broken
    };
    for (const auto& c : cases) {
        install.Write("settingsfs/fsportcom3.xml", c.content);  // any spelling
        EXPECT_EQ(LoadFieldStrength(install.path(), "portCOM3"), c.percent) << c.content;
    }
}

TEST(UpdateModemInfo, CreatesThenUpdates) {
    const TempFolder install;
    const ModemInfo info{"ACME", "M1", "1.0", "490154203237518", "Operator"};
    EXPECT_FALSE(UpdateModemInfo(install.path(), "COM3", info).ok());  // no ModemInfo folder
    install.MakeFolder("ModemInfo");
    ASSERT_TRUE(UpdateModemInfo(install.path(), "COM3", info).ok());
    EXPECT_EQ(FileText(install / "ModemInfo/MCOM3.xml"),
              "<MInfo><MName>ACME</MName><Model>M1</Model><Rev>1.0</Rev>"
              "<IMEI>490154203237518</IMEI><Net>Operator</Net></MInfo>");
    install.Write("ModemInfo/MCOM4.xml", "<MInfo><MName>old</MName><Net>old</Net></MInfo>");
    ASSERT_TRUE(UpdateModemInfo(install.path(), "COM4", info).ok());
    EXPECT_EQ(FileText(install / "ModemInfo/MCOM4.xml"),
              "<MInfo><MName>ACME</MName><Net>Operator</Net></MInfo>");
    EXPECT_EQ(LoadModemInfo(install.path(), "com3")->imei, "490154203237518");
}

TEST(LoadReadWriteTime, LeavesWhatIsMissingAtZero) {
    const struct {
        const char* content;  // nullptr: no file
        long rd1, rd2;
    } cases[] = {
        {nullptr, 0, 0},
        {"<Times><RD1>500</RD1></Times>", 500, 0},
        {"<x><RD1> 300 </RD1><RD2>2000</RD2></x>", 300, 2000},
        {"<x><rd1>300</rd1><RD2>soon</RD2></x>", 0, 0},
        {"<x>", 0, 0},
    };
    for (const auto& c : cases) {
        const TempFolder install;
        if (c.content != nullptr) install.Write("ReadWriteTime.xml", c.content);
        const DialogueWaits waits = LoadReadWriteTime(install.path());
        EXPECT_EQ(waits.rd1, c.rd1) << (c.content ? c.content : "no file");
        EXPECT_EQ(waits.rd2, c.rd2) << (c.content ? c.content : "no file");
        EXPECT_EQ(waits.outOfRange, "");
    }
}

TEST(LoadReadWriteTime, SetsAbsurdWaitsToTheNearerEndAndNamesThem) {
    const struct {
        const char* content;
        long rd1, rd2;
        const char* outOfRange;
    } cases[] = {
        {"<x><RD1>99999999999</RD1><RD2>3000</RD2></x>", 60000, 3000,
         "RD1 99999999999 ms set to 60000 ms"},
        {"<x><RD1>300</RD1><RD2>-5</RD2></x>", 300, 0, "RD2 -5 ms set to 0 ms"},
        {"<x><RD1>999999999999999999999999</RD1><RD2>60001</RD2></x>", 60000, 60000,
         "RD1 999999999999999999999999 ms set to 60000 ms, RD2 60001 ms set to 60000 ms"},
        {"<x><RD1>60000</RD1><RD2>0</RD2></x>", 60000, 0, ""},
    };
    for (const auto& c : cases) {
        const TempFolder install;
        install.Write("ReadWriteTime.xml", c.content);
        const DialogueWaits waits = LoadReadWriteTime(install.path());
        EXPECT_EQ(waits.rd1, c.rd1) << c.content;
        EXPECT_EQ(waits.rd2, c.rd2) << c.content;
        EXPECT_EQ(waits.outOfRange, c.outOfRange) << c.content;
    }
}

}  // namespace
}  // namespace tolvo
