#include "log_viewer/log_records.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/log_archive.h"
#include "common/log_day_count.h"
#include "common/paths.h"
#include "common/testing/temp_folder.h"
#include "common/time_text.h"

namespace tolvo::log_viewer {
namespace {

struct RowCase {
    const char* name;
    LogType type;
    const char* record;
    bool listed;
    LogRow row;
};

// The element rules of each log, one record file per case. Texts are stored escaped twice.
const RowCase kRowCases[] = {
    {"OutgoingLineBreaksBecomeBlanks",
     LogType::Outgoing,
     "<Msg><Dest>+4512</Dest><LogTime> 2026-12-24 10:00:00 </LogTime>"
     "<MsgTxt>  one\r\ntwo\nthree  </MsgTxt></Msg>",
     true,
     {"+4512", "2026-12-24 10:00:00", "one two three"}},
    {"OutgoingTextUnescapedOnce",
     LogType::Outgoing,
     "<Msg><Dest>x1</Dest><LogTime>t</LogTime><MsgTxt>A&amp;amp;B &amp;lt;C&amp;gt;</MsgTxt></Msg>",
     true,
     {"X1", "t", "A&B <C>"}},
    {"OutgoingWithoutDestIsNotListed",
     LogType::Outgoing,
     "<Msg><LogTime>t</LogTime><MsgTxt>orphan</MsgTxt></Msg>",
     false,
     {}},
    {"IncomingKeepsItsLineBreak",
     LogType::Incoming,
     "<Msg><Dest>+45</Dest><MsgTxt>one\ntwo</MsgTxt><MsgTime>2026-12-24 10:00:00</MsgTime></Msg>",
     true,
     {"+45", "2026-12-24 10:00:00", "one\ntwo"}},
    {"IncomingWithoutMsgTimeHasEmptyTime",
     LogType::Incoming,
     "<Msg><Dest>+45</Dest><MsgTxt>hi</MsgTxt></Msg>",
     true,
     {"+45", "", "hi"}},
    {"IncomingWithoutDestIsNotListed",
     LogType::Incoming,
     "<Msg><MsgTxt>hi</MsgTxt><MsgTime>t</MsgTime></Msg>",
     false,
     {}},
    {"IncomingWithoutTextIsNotListed",
     LogType::Incoming,
     "<Msg><Dest>+45</Dest><MsgTime>t</MsgTime></Msg>",
     false,
     {}},
    {"IncomingShowsTheTextAsItCame",
     LogType::Incoming,
     "<Msg><Dest>+45</Dest><MsgTxt>GRÜßE, LOWER CASE &amp;amp;</MsgTxt><MsgTime>2026-12-24 "
     "10:00:00</MsgTime><OrigTxt>Grüße, lower case &amp;amp;</OrigTxt><SmscTime>2026-12-24T"
     "09:59:58+01:00</SmscTime></Msg>",
     true,
     {"+45", "2026-12-24 10:00:00", "Grüße, lower case &"}},
    {"IncomingWithAnEmptyTextAsItCameShowsMsgTxt",
     LogType::Incoming,
     "<Msg><Dest>+45</Dest><MsgTxt>[UNREADABLE]</MsgTxt><MsgTime>t</MsgTime><OrigTxt></OrigTxt>"
     "<SmscTime></SmscTime></Msg>",
     true,
     {"+45", "T", "[UNREADABLE]"}},
    {"IncomingWithOnlyTheTextAsItCameShowsIt",
     LogType::Incoming,
     "<Msg><Dest>+45</Dest><MsgTime>t</MsgTime><OrigTxt>hi</OrigTxt></Msg>",
     true,
     {"+45", "T", "hi"}},
    {"ErrorCopyOfQueuedRecordHasEmptyTime",
     LogType::Error,
     "<Msg><Dest>+45</Dest><MsgTxt> failed\ntext </MsgTxt><MsgTime>093000</MsgTime></Msg>",
     true,
     {"+45", "", "failed\ntext"}},
    {"SystemLogTimeStartsTheRow",
     LogType::System,
     "<Msg><Dest></Dest><LogTime>2026-12-24 10:00:00</LogTime><MsgTxt> Error 75 </MsgTxt></Msg>",
     true,
     {"", "2026-12-24 10:00:00", "Error 75"}},
    {"SystemWithoutLogTimeIsNotListed",
     LogType::System,
     "<Msg><MsgTxt>x</MsgTxt></Msg>",
     false,
     {}},
    {"DeliveryShowsTheStateAndTheTimeOfTheLastReport",
     LogType::DeliveryReport,
     "<Msg><Dest>+45</Dest><LogTime>2026-12-24 10:00:00</LogTime><MsgTxt>a &amp;amp; b\nc"
     "</MsgTxt><DlvState>Delivered</DlvState><MsgRef>7 8</MsgRef><RptTime>2026-12-24 10:00:09"
     "</RptTime><Part><No>1</No></Part></Msg>",
     true,
     {"+45", "2026-12-24 10:00:09", "Delivered: a & b c"}},
    {"DeliveryPendingHasTheTimeItWasSent",
     LogType::DeliveryReport,
     "<Msg><Dest>+45</Dest><LogTime>2026-12-24 10:00:00</LogTime><MsgTxt>hi</MsgTxt>"
     "<DlvState>Pending</DlvState><RptTime></RptTime></Msg>",
     true,
     {"+45", "2026-12-24 10:00:00", "Pending: hi"}},
    {"DeliveryUnmatchedNamesItsReference",
     LogType::DeliveryReport,
     "<Msg><Dest>+46</Dest><LogTime>t</LogTime><MsgTxt></MsgTxt><DlvState>Unmatched</DlvState>"
     "<MsgRef>12</MsgRef><RptTime>t2</RptTime></Msg>",
     true,
     {"+46", "t2", "Unmatched [ref 12]"}},
    {"DeliveryWithoutStateIsNotListed",
     LogType::DeliveryReport,
     "<Msg><Dest>+45</Dest><MsgTxt>hi</MsgTxt></Msg>",
     false,
     {}},
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class LogRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(LogRowTest, FollowsTheElementRulesOfItsLog) {
    const RowCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.Write("r.xml", c.record);
    LogRow row;
    bool unreadable = true;
    ASSERT_EQ(ReadLogRow(path, c.type, row, unreadable), c.listed);
    EXPECT_FALSE(unreadable);
    if (!c.listed) return;
    EXPECT_EQ(row.number, c.row.number);
    EXPECT_EQ(row.time, c.row.time);
    EXPECT_EQ(row.message, c.row.message);
}

INSTANTIATE_TEST_SUITE_P(Records, LogRowTest, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadLog, SkipsAndCountsARecordThatIsNotWellFormed) {
    TempFolder data;
    const std::string folder = data.MakeFolder("gLogs/PortCOM3/OUT");
    data.Write("gLogs/PortCOM3/OUT/1.xml", "<Msg><Dest>1</Dest><MsgTxt>a</MsgTxt></Msg>");
    data.Write("gLogs/PortCOM3/OUT/2.xml", "<Msg><Dest>2</Dest><MsgTxt>half writ");
    data.Write("gLogs/PortCOM3/OUT/3.xml", "");
    data.Write("gLogs/PortCOM3/OUT/4.XML", "<Msg><Dest>4</Dest><MsgTxt>d</MsgTxt></Msg>");
    data.Write("gLogs/PortCOM3/OUT/notes.txt", "not a record");
    const LogListing listing = LoadLog(folder, LogType::Outgoing);
    ASSERT_EQ(listing.rows.size(), 2u);
    EXPECT_EQ(listing.rows[0].number, "1");
    EXPECT_EQ(listing.rows[1].number, "4");
    EXPECT_EQ(listing.skipped, 2);
    EXPECT_EQ(listing.files.size(), 4u);
}

TEST(LoadLog, ListsMoreRowsThanASixteenBitCount) {
    TempFolder data;
    const std::string folder = data.MakeFolder("OUT");
    constexpr int kRecords = 32'769;
    for (int i = 0; i < kRecords; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "OUT/%06d.xml", i);
        data.Write(name, "<Msg><Dest>1</Dest><LogTime>t</LogTime><MsgTxt>m</MsgTxt></Msg>");
    }
    EXPECT_EQ(LoadLog(folder, LogType::Outgoing).rows.size(), static_cast<std::size_t>(kRecords));
}

TEST(LoadLog, MissingFolderGivesAnEmptyList) {
    TempFolder data;
    const LogListing listing = LoadLog(data / "gLogs/PortCOM9/IN", LogType::Incoming);
    EXPECT_TRUE(listing.rows.empty());
    EXPECT_EQ(listing.skipped, 0);
}

// Every row case of a log, and a record that is no record, moved into an archive: the archive
// lists as the folder did.
TEST(LoadArchivedLog, AnArchiveReadsAsItsFolderDid) {
    for (const LogType type : {LogType::Incoming, LogType::Outgoing, LogType::Error,
                               LogType::System, LogType::DeliveryReport}) {
        TempFolder data;
        const std::string folder = data.MakeFolder("OUT");
        int n = 0;
        for (const RowCase& c : kRowCases) {
            if (c.type == type) data.Write("OUT/" + std::to_string(++n) + ".xml", c.record);
        }
        data.Write("OUT/broken.xml", "<Msg><Dest>2</Dest><MsgTxt>half writ");
        const LogListing live = LoadLog(folder, type);
        std::vector<RecordFile> records;
        for (const std::string& name : live.files) {
            struct stat info;
            ASSERT_EQ(lstat((folder + "/" + name).c_str(), &info), 0);
            records.push_back({name, info.st_ino, info.st_size, info.st_mtim});
        }
        ASSERT_TRUE(MoveIntoArchive(folder, "2026-11", records).ok());
        ASSERT_TRUE(ListXmlFiles(folder).empty());

        EXPECT_TRUE(LoadLog(folder, type).rows.empty());
        ASSERT_EQ(ListArchivedLogs(folder).size(), 1u);
        EXPECT_EQ(ListArchivedLogs(folder)[0].caption, "Archived: 2026-11");
        std::string error;
        const LogListing archived = LoadArchivedLog(folder, "2026-11", type, error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(archived.files, live.files) << LogTypeCaption(type);
        EXPECT_EQ(archived.skipped, live.skipped) << LogTypeCaption(type);
        ASSERT_FALSE(live.rows.empty()) << LogTypeCaption(type);
        ASSERT_EQ(archived.rows.size(), live.rows.size()) << LogTypeCaption(type);
        for (size_t i = 0; i < live.rows.size(); ++i) {
            EXPECT_EQ(archived.rows[i].number, live.rows[i].number);
            EXPECT_EQ(archived.rows[i].time, live.rows[i].time);
            EXPECT_EQ(archived.rows[i].message, live.rows[i].message);
        }
    }
}

TEST(LoadArchivedLog, ADamagedArchiveSaysSo) {
    TempFolder data;
    const std::string folder = data.MakeFolder("OUT");
    data.Write("OUT/.archive/2026-11.tar.gz", "no gzip");
    std::string error;
    EXPECT_TRUE(LoadArchivedLog(folder, "2026-11", LogType::Outgoing, error).rows.empty());
    EXPECT_NE(error.find("2026-11.tar.gz"), std::string::npos) << error;
}

TEST(LoadPortKeys, TakesThePortOfEachSettingsFileThenTheConsole) {
    TempFolder install;
    install.Write("Settings/PortCOM3.xml", "<Port/>");
    install.Write("Settings/portcom5.XML", "<Port/>");
    install.Write("Settings/readme.txt", "");
    EXPECT_EQ(LoadPortKeys(install.path()),
              (std::vector<std::string>{"COM3", "COM5", kConsolePort}));
}

TEST(LoadPortKeys, WithoutSettingsOnlyTheConsole) {
    TempFolder install;
    EXPECT_EQ(LoadPortKeys(install.path()), (std::vector<std::string>{kConsolePort}));
}

TEST(LogFolder, ResolvesEachLogWithoutRegardToCaseAndTheConsolesSystemLog) {
    TempFolder data;
    data.MakeFolder("GLOGS/portcom3/err");
    data.MakeFolder("GLOGS/console/sys");
    const std::string root = data.path() + "/";
    EXPECT_EQ(LogFolder(root, " COM3 ", LogType::Error), data / "GLOGS/portcom3/err");
    EXPECT_EQ(LogFolder(root, "COM3", LogType::Incoming), data / "GLOGS/portcom3/IN");
    EXPECT_EQ(LogFolder(root, kConsolePort, LogType::System), data / "GLOGS/console/sys");
    EXPECT_EQ(LogFolder(root, kConsolePort, LogType::Outgoing), "");
}

TEST(ClearLog, DeletesOnlyTheRecordsOfItsFolder) {
    TempFolder data;
    const std::string err = data.MakeFolder("gLogs/PortCOM3/Err");
    data.Write("gLogs/PortCOM3/Err/a.xml", "<Msg/>");
    data.Write("gLogs/PortCOM3/Err/b.XML", "<Msg/>");
    data.Write("gLogs/PortCOM3/Err/keep.txt", "");
    data.Write("gLogs/PortCOM3/OUT/c.xml", "<Msg/>");
    data.Write("gLogs/PortCOM5/Err/d.xml", "<Msg/>");
    ASSERT_TRUE(ClearLog(err).ok());
    namespace fs = std::filesystem;
    EXPECT_FALSE(fs::exists(data / "gLogs/PortCOM3/Err/a.xml"));
    EXPECT_FALSE(fs::exists(data / "gLogs/PortCOM3/Err/b.XML"));
    EXPECT_TRUE(fs::exists(data / "gLogs/PortCOM3/Err/keep.txt"));
    EXPECT_TRUE(fs::exists(data / "gLogs/PortCOM3/OUT/c.xml"));
    EXPECT_TRUE(fs::exists(data / "gLogs/PortCOM5/Err/d.xml"));
    EXPECT_TRUE(ClearLog(data / "gLogs/PortCOM7/Err").ok());
}

TEST(ClearLog, KeepsTheArchivesAndStartsTodaysCountAgain) {
    TempFolder data;
    const std::string err = data.MakeFolder("gLogs/PortCOM3/Err");
    data.Write("gLogs/PortCOM3/Err/.archive/2026-11.tar.gz", "archived");
    CountLogRecord(err);
    const LocalTime today = LocalTimeAt(time(nullptr));
    ASSERT_EQ(LogRecordsOfDay(err, today), 1u);
    ASSERT_TRUE(ClearLog(err).ok());
    EXPECT_TRUE(std::filesystem::exists(data / "gLogs/PortCOM3/Err/.archive/2026-11.tar.gz"));
    EXPECT_EQ(LogRecordsOfDay(err, today), 0u);
}

}  // namespace
}  // namespace tolvo::log_viewer
