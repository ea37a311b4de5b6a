#include "common/records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_day_count.h"
#include "common/paths.h"
#include "common/record_names.h"
#include "common/testing/temp_folder.h"
#include "common/time_text.h"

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

// The text as it came and the SMSC time follow the known children of received records only,
// escaped as MsgTxt is, and come back exactly; the engine's reader takes no notice of them.
TEST(ReceivedText, FollowsTheKnownChildrenAndComesBackExactly) {
    const RecordFields fields{"+4917", "GRÜßE, \"LOWER\" CASE", "2026-12-13 09:05:03"};
    const ReceivedText received{"Grüße, \"lower\" case\r\n$(x) & <y>", "2026-12-13T09:05:01+01:00"};
    EXPECT_EQ(SerializeRecord(RecordKind::Received, fields, &received),
              "<Msg><Dest>+4917</Dest><MsgTxt>GRÜßE, &amp;quot;LOWER&amp;quot; CASE</MsgTxt>"
              "<MsgTime>2026-12-13 09:05:03</MsgTime><OrigTxt>Grüße, &amp;quot;lower&amp;quot; "
              "case\r\n$(x) &amp;amp; &amp;lt;y&amp;gt;</OrigTxt>"
              "<SmscTime>2026-12-13T09:05:01+01:00</SmscTime></Msg>");
    // Other kinds never carry them.
    EXPECT_EQ(SerializeRecord(RecordKind::SentLog, fields, &received),
              SerializeRecord(RecordKind::SentLog, fields));

    const TempFolder folder;
    ASSERT_EQ(*WriteReceivedRecord(folder.path(), "r.xml", fields, received),
              WriteOutcome::Written);
    EXPECT_EQ(*WriteReceivedRecord(folder.path(), "r.xml", fields, received),
              WriteOutcome::NameTaken);
    const Result<MessageRecord> record = ReadMessageRecord(folder / "r.xml");
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->text, fields.text);
    EXPECT_EQ(record->msgTime, fields.time);
    EXPECT_TRUE(record->hasOriginal);
    EXPECT_EQ(record->smscTime, received.smscTime);
    const QueuedRecord queued = ReadQueuedRecord(folder / "r.xml");
    EXPECT_EQ(queued.text, fields.text);
    EXPECT_EQ(queued.dest, fields.dest);

    // A log record takes the next free name, and says which.
    const Result<std::string> first =
        WriteLogRecord(folder.path(), "l.xml", RecordKind::ReceivedLog, fields, &received);
    const Result<std::string> second =
        WriteLogRecord(folder.path(), "l.xml", RecordKind::ReceivedLog, fields, &received);
    EXPECT_EQ(*first, "l.xml");
    EXPECT_EQ(*second, "l_001.xml");
    EXPECT_EQ(FileText(folder / "l_001.xml"),
              SerializeRecord(RecordKind::ReceivedLog, fields, &received));
}

TEST(ReceivedText, ARecordWithoutItReadsAsBefore) {
    const TempFolder folder;
    const Result<MessageRecord> record = ReadMessageRecord(
        folder.Write("r.xml", "<Msg><Dest>+1</Dest><MsgTxt>HI</MsgTxt><MsgTime>t</MsgTime></Msg>"));
    ASSERT_TRUE(record.ok());
    EXPECT_FALSE(record->hasOriginal);
    EXPECT_EQ(record->original, "");
    EXPECT_EQ(record->smscTime, "");
}

TEST(ReadQueuedRecord, IgnoresCaseTrimsAndUnescapes) {
    const TempFolder folder;
    const struct {
        const char* content;
        const char* dest;
        const char* text;
        ReadState state;
        bool hasDest;  // an empty Dest and a missing one are told apart
        bool hasText;
    } cases[] = {
        {"<Msg><DEST> +491 </DEST><msgtxt> Tom &amp;amp; Jerry </msgtxt></Msg>", "+491",
         "Tom & Jerry", ReadState::Ok, true, true},
        {"<Msg><Dest>+1</Dest><Dest>+2</Dest><MsgTxt>a</MsgTxt><MsgTxt>b</MsgTxt></Msg>", "+2", "b",
         ReadState::Ok, true, true},
        {"<Msg><Dest/><MsgTxt>hi</MsgTxt></Msg>", "", "hi", ReadState::Ok, true, true},
        {"<Msg><MsgTxt>hi</MsgTxt><Extra>x</Extra></Msg>", "", "hi", ReadState::Ok, false, true},
        {"<Msg><Dest>+1</Dest><MsgTxt>  </MsgTxt></Msg>", "+1", "", ReadState::Ok, true, true},
        {"<Msg><Dest>+1</Dest><MsgTime>t</MsgTime></Msg>", "+1", "", ReadState::Ok, true, false},
        {"", "", "", ReadState::Unreadable, false, false},
        {"<Msg><Dest>+1</Dest>", "", "", ReadState::Unreadable, false, false},
        {"<?xml version=\"1.0\"?><Msg><Dest>+1</Dest></Msg>", "", "", ReadState::Unreadable, false,
         false},
    };
    for (const auto& c : cases) {
        const QueuedRecord record = ReadQueuedRecord(folder.Write("r.xml", c.content));
        EXPECT_EQ(record.dest, c.dest) << c.content;
        EXPECT_EQ(record.text, c.text) << c.content;
        EXPECT_EQ(record.state, c.state) << c.content;
        EXPECT_EQ(record.hasDest, c.hasDest) << c.content;
        EXPECT_EQ(record.hasText, c.hasText) << c.content;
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

TEST(WriteRecord, ALogRecordWhoseNameIsTakenTakesTheNextFreeName) {
    const TempFolder folder;
    const std::string name = SystemLogName({2026, 12, 13, 9, 5, 3});
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(*WriteRecord(folder.path(), name, RecordKind::SystemLog,
                               {"", "report " + std::to_string(i), "t"}),
                  WriteOutcome::Written);
    }
    const std::vector<std::string> names = ListXmlFiles(folder.path());
    ASSERT_EQ(names.size(), 7u);
    // In name order, as written.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(names[i], NumberedName(name, i));
        EXPECT_EQ(ReadMessageRecord(folder / names[i])->text, "report " + std::to_string(i));
    }
    // A sent log record whose name an earlier record of that name took, in another spelling.
    folder.Write("OUT/1x_.xml", "<Msg>older</Msg>");
    ASSERT_EQ(*WriteRecord(folder / "OUT", "1x_.XML", RecordKind::SentLog, {"+1", "again", "t"}),
              WriteOutcome::Written);
    EXPECT_EQ(FileText(folder / "OUT/1x_.xml"), "<Msg>older</Msg>");
    EXPECT_EQ(ReadMessageRecord(folder / "OUT/1x__001.XML")->text, "again");
}

// --status reads today's count of a log folder from its writers: every writer of log records
// keeps it, whichever of them wrote the record.
TEST(LogDayCount, EveryWriterOfLogRecordsCountsThem) {
    const TempFolder folder;
    const LocalTime today = LocalTimeAt(time(nullptr));
    const RecordFields fields{"+1", "text", "t"};
    const ReceivedText received{"text", ""};
    ASSERT_EQ(*WriteRecord(folder.path(), "a.xml", RecordKind::SentLog, fields),
              WriteOutcome::Written);
    ASSERT_EQ(*WriteLogRecord(folder.path(), "b.xml", RecordKind::SentLog, fields), "b.xml");
    ASSERT_EQ(*WriteLogRecord(folder.path(), "c.xml", RecordKind::ReceivedLog, fields, &received),
              "c.xml");
    ASSERT_EQ(*WriteLogRecord(folder.path(), "d.xml", RecordKind::SentLog, fields, nullptr,
                              {{"MsgRef", "7"}}),
              "d.xml");
    EXPECT_EQ(LogRecordsOfDay(folder.path(), today), 4u);
    EXPECT_EQ(ListXmlFiles(folder.path()).size(), 4u);
    EXPECT_NE(FileText(folder / "d.xml").find("<MsgRef>7</MsgRef>"), std::string::npos);
}

TEST(WriteRecord, FailsIntoAMissingFolder) {
    const TempFolder folder;
    const Result<WriteOutcome> written =
        WriteRecord(folder / "nope", "a.xml", RecordKind::SystemLog, {"", "x", "t"});
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("nope"), std::string::npos) << written.error();
}

// A refused record's copy is the only trace of its message: an older copy of that name (in any
// spelling) stays, and the new one takes the next free name.
TEST(CopyRecord, CopiesUnchangedUnderAFreeNameKeepingOlderCopies) {
    const TempFolder folder;
    const std::string odd = "<Msg><dest>+1</dest><Whatever>y</Whatever></Msg>";
    const std::string record = folder.Write("OUT/5.xml", odd);
    folder.Write("Err/5.XML", "<Msg>older</Msg>");
    const Result<std::string> first = CopyRecord(record, folder / "Err");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, "5_001.xml");
    const Result<std::string> second = CopyRecord(record, folder / "Err");
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*second, "5_002.xml");
    EXPECT_EQ(FileText(folder / "Err/5.XML"), "<Msg>older</Msg>");
    EXPECT_EQ(FileText(folder / "Err/5_001.xml"), odd);
    EXPECT_EQ(FileText(folder / "Err/5_002.xml"), odd);
    EXPECT_EQ(FileText(record), odd);  // a copy: the record stays
    EXPECT_FALSE(CopyRecord(record, folder / "missing").ok());
}

TEST(SetRecordAside, MovesTheRecordUnderAFreeName) {
    const TempFolder folder;
    const std::string broken = "<Msg><Dest>+1";
    const std::string record = folder.Write("OUT/5.xml", broken);
    folder.Write("Err/5.xml", "<Msg>older</Msg>");
    const Result<std::string> aside = SetRecordAside(record, folder / "Err");
    ASSERT_TRUE(aside.ok()) << aside.error();
    EXPECT_EQ(*aside, "5_001.xml");
    EXPECT_EQ(FileText(folder / "Err/5_001.xml"), broken);
    EXPECT_EQ(FileText(folder / "Err/5.xml"), "<Msg>older</Msg>");
    EXPECT_FALSE(PathExists(record));
    EXPECT_FALSE(SetRecordAside(folder / "OUT/gone.xml", folder / "Err").ok());
}

// A link in a queue must not hand out a file from elsewhere: readers never follow it.
TEST(RecordReaders, NeverFollowASymbolicLinkNorReadAFifo) {
    const TempFolder folder;
    const std::string secret =
        folder.Write("secret.xml", "<Msg><Dest>+1</Dest><MsgTxt>pw</MsgTxt></Msg>");
    folder.MakeFolder("OUT");
    ASSERT_EQ(symlink(secret.c_str(), (folder / "OUT/link.xml").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "OUT/fifo.xml").c_str(), 0644), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"OUT/link.xml", "a symbolic link to "}, {"OUT/fifo.xml", "not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        EXPECT_EQ(NotAFileReason(path).rfind(c.reason, 0), 0u) << NotAFileReason(path);
        const QueuedRecord queued = ReadQueuedRecord(path);
        EXPECT_EQ(queued.state, ReadState::NotAFile);
        EXPECT_TRUE(queued.dest.empty());
        EXPECT_NE(queued.error.find(c.reason), std::string::npos) << queued.error;
        EXPECT_FALSE(ReadMessageRecord(path).ok());
        EXPECT_FALSE(CopyRecord(path, folder.MakeFolder("Err")).ok());
        EXPECT_FALSE(SetRecordAside(path, folder / "Err").ok());
    }
    EXPECT_EQ(NotAFileReason(folder / "OUT/link.xml"), "a symbolic link to " + secret);
    EXPECT_TRUE(ListXmlFiles(folder / "Err").empty());
    EXPECT_EQ(NotAFileReason(secret), "");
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

// The longest message (255 parts of 153 characters) of the characters that grow most when
// escaped twice is a record; a file above the bound is refused before it is read, whatever it
// holds.
TEST(ReadMessageRecord, ReadsTheLongestMessageAndRefusesAFileAboveTheBound) {
    const TempFolder folder;
    for (const char c : {'"', '\'', '&', '<', 'x'}) {
        SCOPED_TRACE(std::string(1, c));
        const std::string text(255 * 153, c);
        const std::string record =
            SerializeRecord(RecordKind::Received, {"+4917012345678", text, "2026-12-13 09:05:03"});
        EXPECT_LT(record.size() * 2, kMaxRecordBytes);  // a clear margin
        const Result<MessageRecord> read = ReadMessageRecord(folder.Write("longest.xml", record));
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(read->text, text);
    }
    const std::string head = "<Msg><Dest>+1</Dest><MsgTxt>";
    const std::string tail = "</MsgTxt></Msg>";
    const struct {
        size_t size;
        bool read;
    } cases[] = {{kMaxRecordBytes, true}, {kMaxRecordBytes + 1, false}, {200'000'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = folder / "big.xml";
        if (c.size <= kMaxRecordBytes + 1) {
            folder.Write("big.xml",
                         head + std::string(c.size - head.size() - tail.size(), 'y') + tail);
        } else {
            // Sparse: its size costs neither disk nor the test's memory.
            ASSERT_EQ(truncate(folder.Write("big.xml", head).c_str(), c.size), 0);
        }
        const Result<MessageRecord> read = ReadMessageRecord(path);
        EXPECT_EQ(read.ok(), c.read);
        if (!c.read) {
            EXPECT_EQ(read.error(), "cannot read " + path + ": it holds " + std::to_string(c.size) +
                                        " bytes, more than the " + std::to_string(kMaxRecordBytes) +
                                        " bytes allowed");
        }
    }
}

}  // namespace
}  // namespace tolvo
