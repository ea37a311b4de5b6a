#include "common/records.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "common/temp_folder.h"

namespace tolvo {
namespace {

TEST(SerializeRecord, WritesEachKindInItsOrder) {
    const RecordFields fields{"+4912345", "A&B <x>", "2026-12-13 09:05:03"};
    const struct {
        RecordKind kind;
        const char* text;
    } cases[] = {
        {RecordKind::Queued,
         "<Msg><Dest>+4912345</Dest><MsgTxt>A&amp;amp;B &amp;lt;x&amp;gt;</MsgTxt>"
         "<MsgTime>2026-12-13 09:05:03</MsgTime></Msg>"},
        {RecordKind::QueuedWithoutTime,
         "<Msg><Dest>+4912345</Dest><MsgTxt>A&amp;amp;B &amp;lt;x&amp;gt;</MsgTxt></Msg>"},
        {RecordKind::Received,
         "<Msg><Dest>+4912345</Dest><MsgTxt>A&amp;amp;B &amp;lt;x&amp;gt;</MsgTxt>"
         "<MsgTime>2026-12-13 09:05:03</MsgTime></Msg>"},
        {RecordKind::SentLog,
         "<Msg><Dest>+4912345</Dest><LogTime>2026-12-13 09:05:03</LogTime>"
         "<MsgTxt>A&amp;amp;B &amp;lt;x&amp;gt;</MsgTxt></Msg>"},
        {RecordKind::SystemLog,
         "<Msg><Dest>+4912345</Dest><LogTime>2026-12-13 09:05:03</LogTime>"
         "<MsgTxt>A&amp;amp;B &amp;lt;x&amp;gt;</MsgTxt></Msg>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerializeRecord(c.kind, fields), c.text);
}

TEST(ReadQueuedRecord, IgnoresCaseTrimsAndUnescapes) {
    const TempFolder folder;
    const struct {
        const char* content;
        const char* dest;
        const char* text;
        ReadState state;
    } cases[] = {
        {"<Msg><DEST> +491 </DEST><msgtxt> Tom &amp;amp; Jerry </msgtxt></Msg>", "+491",
         "Tom & Jerry", ReadState::Ok},
        {"<Msg><Dest>+1</Dest><Dest>+2</Dest><MsgTxt>a</MsgTxt><MsgTxt>b</MsgTxt></Msg>", "+2", "b",
         ReadState::Ok},
        {"<Msg><Dest/><MsgTxt>hi</MsgTxt></Msg>", "", "hi", ReadState::Ok},
        {"<Msg><MsgTxt>hi</MsgTxt><Extra>x</Extra></Msg>", "", "hi", ReadState::Ok},
        {"", "", "", ReadState::Unreadable},
        {"<Msg><Dest>+1</Dest>", "", "", ReadState::Unreadable},
        {"<?xml version=\"1.0\"?><Msg><Dest>+1</Dest></Msg>", "", "", ReadState::Unreadable},
    };
    for (const auto& c : cases) {
        const QueuedRecord record = ReadQueuedRecord(folder.Write("r.xml", c.content));
        EXPECT_EQ(record.dest, c.dest) << c.content;
        EXPECT_EQ(record.text, c.text) << c.content;
        EXPECT_EQ(record.state, c.state) << c.content;
        EXPECT_EQ(record.error.empty(), c.state == ReadState::Ok) << record.error;
    }
    EXPECT_EQ(ReadQueuedRecord(folder / "gone.xml").state, ReadState::Missing);
}

TEST(WriteRecord, KeepsATakenNameAndItsContent) {
    const TempFolder folder;
    const RecordFields first{"+1", "first", "t"};
    ASSERT_EQ(*WriteRecord(folder.path(), "1x_.XML", RecordKind::Queued, first),
              WriteOutcome::Written);
    for (const char* name : {"1x_.XML", "1x_.xml"}) {
        EXPECT_EQ(*WriteRecord(folder.path(), name, RecordKind::Queued, {"+2", "second", "t"}),
                  WriteOutcome::NameTaken);
    }
    EXPECT_EQ(ReadQueuedRecord(folder / "1x_.XML").text, "first");
    EXPECT_EQ(ListXmlFiles(folder.path()).size(), 1u);
    // The message API replaces instead.
    ASSERT_TRUE(WriteRecord(folder.path(), "1x_.XML", RecordKind::QueuedWithoutTime,
                            {"+3", "third", ""}, Existing::Replace)
                    .ok());
    EXPECT_EQ(ReadQueuedRecord(folder / "1x_.XML").text, "third");
}

TEST(WriteRecord, FailsIntoAMissingFolder) {
    const TempFolder folder;
    const Result<WriteOutcome> written =
        WriteRecord(folder / "nope", "a.xml", RecordKind::SystemLog, {"", "x", "t"});
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("nope"), std::string::npos) << written.error();
}

TEST(CopyRecord, CopiesUnchangedAndReplacesAnOlderCopy) {
    const TempFolder folder;
    const std::string odd = "<Msg><dest>+1</dest><Whatever>y</Whatever></Msg>";
    const std::string record = folder.Write("OUT/5.xml", odd);
    folder.Write("Err/5.XML", "<Msg>older</Msg>");
    ASSERT_TRUE(CopyRecord(record, folder / "Err").ok());
    EXPECT_EQ(FileText(folder / "Err/5.XML"), odd);
    EXPECT_EQ(ListXmlFiles(folder / "Err").size(), 1u);
}

TEST(ReadMessageRecord, UsesExactNames) {
    const TempFolder folder;
    const Result<MessageRecord> record = ReadMessageRecord(
        folder.Write("r.xml",
                     "<Msg><Dest>+1</Dest><DEST>+9</DEST><MsgTxt>a&amp;amp;b</MsgTxt>"
                     "<MsgTime>2026-12-13 09:05:03</MsgTime></Msg>"));
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->dest, "+1");
    EXPECT_EQ(record->text, "a&b");
    EXPECT_EQ(record->msgTime, "2026-12-13 09:05:03");
}

}  // namespace
}  // namespace tolvo
