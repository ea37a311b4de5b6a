#include "pg_bridge/local_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/delivery_state.h"
#include "common/testing/temp_folder.h"
#include "pg_bridge/pg_connection.h"

namespace tolvo::bridge {
namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

TEST(OutboxRecordName, NamesAndIdsGoBothWays) {
    EXPECT_EQ(OutboxRecordName(42), "DB000000000042.xml");
    struct Case {
        const char* name;
        std::optional<long long> id;
    } cases[] = {
        {"DB000000000042.xml", 42},
        {"db000000000042.XML", 42},      // any case, as every reader of names
        {"DB000000000042_001.xml", 42},  // a log record whose name was taken
        {"DB999999999999.xml", 999999999999},
        {"DB00000000042.xml", std::nullopt},  // eleven digits
        {"DB000000000042_01.xml", std::nullopt},
        {"DB000000000042x.xml", std::nullopt},
        {"DB0000000000a2.xml", std::nullopt},
        {"202612130905030001.xml", std::nullopt},  // the engine's own names
        {"DB000000000042.txt", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutboxIdOf(c.name), c.id) << c.name;
}

TEST(DeliveryStateOf, ReadsTheDeliveryRecordOfTheName) {
    TempFolder root;
    const std::string data = root.path() + "/";
    const std::string rpt = data + "gLogs/PortCOM2/Rpt/";
    WriteText(rpt + "DB000000000007.xml",
              "<Msg><Dest>+49151</Dest><LogTime>2026-12-24 12:00:00</LogTime><MsgTxt>Hi</MsgTxt>"
              "<DlvState>Delivered</DlvState></Msg>");
    WriteText(rpt + "DB000000000008.xml", "<Msg><Dest>+49151</Dest></Msg>");
    WriteText(rpt + "DB000000000009.xml", "<Msg><DlvState>Pen");
    EXPECT_EQ(DeliveryStateOf(data, "COM2", "DB000000000007.xml"), "Delivered");
    EXPECT_EQ(DeliveryStateOf(data, "COM2", "db000000000007.xml"), "Delivered");
    EXPECT_EQ(DeliveryStateOf(data, "COM2", "DB000000000008.xml"), std::nullopt);
    EXPECT_EQ(DeliveryStateOf(data, "COM2", "DB000000000009.xml"), std::nullopt);
    EXPECT_EQ(DeliveryStateOf(data, "COM2", "DB000000000010.xml"), std::nullopt);
    EXPECT_EQ(DeliveryStateOf(data, "COM3", "DB000000000007.xml"), std::nullopt);
}

TEST(OutboxRecordsIn, ListsEachRowOnceWithItsFirstName) {
    TempFolder root;
    WriteText(root / "DB000000000003.xml", "x");
    WriteText(root / "DB000000000003_001.xml", "x");
    WriteText(root / "DB000000000001.xml", "x");
    WriteText(root / "2026.xml", "x");
    WriteText(root / ".DB000000000005.xml", "x");  // a writer's temporary file
    const auto records = OutboxRecordsIn(root.path());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::pair<long long, std::string>{1, "DB000000000001.xml"}));
    EXPECT_EQ(records[1], (std::pair<long long, std::string>{3, "DB000000000003.xml"}));
    EXPECT_TRUE(OutboxIdsIn(root / "missing").empty());
}

TEST(ReadReceivedMessage, PrefersTheTextAsReceived) {
    TempFolder root;
    WriteText(root / "a.xml",
              "<Msg><Dest>+4917</Dest><MsgTxt>hello</MsgTxt><MsgTime>2026-12-24 12:00:00</MsgTime>"
              "<OrigTxt>  hello &amp;amp; more</OrigTxt></Msg>");
    WriteText(
        root / "b.xml",
        "<Msg><Dest>+4917</Dest><MsgTxt>caf&amp;amp;\xc3\xa9</MsgTxt><MsgTime>t</MsgTime></Msg>");
    const Result<ReceivedMessage> a = ReadReceivedMessage(root / "a.xml");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->text, "  hello & more");
    EXPECT_EQ(a->upper, "hello");
    EXPECT_EQ(a->sender, "+4917");
    const Result<ReceivedMessage> b = ReadReceivedMessage(root / "b.xml");
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(b->text, "caf&\xc3\xa9");
    EXPECT_EQ(b->msgTime, "t");
    EXPECT_FALSE(ReadReceivedMessage(root / "none.xml").ok());
}

TEST(EpochOfLocalTime, TakesOnlyTheLogTimeForm) {
    EXPECT_TRUE(EpochOfLocalTime("2026-12-24 12:00:00").has_value());
    EXPECT_EQ(*EpochOfLocalTime("2026-12-24 12:00:01") - *EpochOfLocalTime("2026-12-24 12:00:00"),
              1);
    for (const char* bad : {"", "2026-12-24", "2026-12-24 12:00:00x", "yesterday"})
        EXPECT_FALSE(EpochOfLocalTime(bad).has_value()) << bad;
}

TEST(ArrayLiteral, QuotesEveryElement) {
    EXPECT_EQ(ArrayLiteral({}), "{}");
    EXPECT_EQ(ArrayLiteral({"a", ""}), "{\"a\",\"\"}");
    // Quotes, backslashes, braces and commas stay inside their element.
    EXPECT_EQ(ArrayLiteral({"x\"},{y\\", "NULL"}), "{\"x\\\"},{y\\\\\",\"NULL\"}");
}

}  // namespace
}  // namespace tolvo::bridge
