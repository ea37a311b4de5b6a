// Message records and log records: one small XML file with root `Msg` per message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/result.h"

namespace tolvo {

// Children in order, per kind of record.
enum class RecordKind {
    Queued,             // Dest, MsgTxt, MsgTime          (Msgs/PortCOMn/OUT)
    QueuedWithoutTime,  // Dest, MsgTxt                   (Msgs/PortCOMn/OUT)
    Received,           // Dest, MsgTxt, MsgTime[, OrigTxt, SmscTime] (Msgs/PortCOMn/IN)
    ReceivedLog,        // Dest, MsgTxt, MsgTime[, OrigTxt, SmscTime] (gLogs/PortCOMn/IN)
    SentLog,            // Dest, LogTime, MsgTxt          (gLogs/PortCOMn/OUT)
    SystemLog,          // Dest (empty), LogTime, MsgTxt  (gLogs/PortCOMn/SYS)
};

struct RecordFields {
    std::string dest;
    std::string text;  // plain text; escaped when written
    std::string time;  // MsgTime or LogTime, as the kind has it
};

// What an engine keeps of a received message beside its upper-cased MsgTxt: children OrigTxt
// (the text as it came, escaped as MsgTxt is) and SmscTime (the service centre's time stamp,
// SmscTimeText; empty when unknown), after the others. Only received and received log records
// have them.
struct ReceivedText {
    std::string original;
    std::string smscTime;
};

// The serialised `Msg` element of a record.
std::string SerializeRecord(RecordKind kind, const RecordFields& fields,
                            const ReceivedText* received = nullptr);

// Writes a record as `folder`/`name`. With Existing::Keep a name already taken (in any of its
// common spellings: as given, lower or upper case) leaves the old file and gives NameTaken; a
// log record (received, sent or system log) then takes the next free name of the same form
// instead (NumberedName in record_names.h), so no log record is dropped for its name.
// Queued and received records are flushed to disk before they appear; log records are not.
Result<WriteOutcome> WriteRecord(const std::string& folder, const std::string& name,
                                 RecordKind kind, const RecordFields& fields,
                                 Existing existing = Existing::Keep);
// As WriteRecord (Existing::Keep) for a received record, with its OrigTxt and SmscTime.
Result<WriteOutcome> WriteReceivedRecord(const std::string& folder, const std::string& name,
                                         const RecordFields& fields, const ReceivedText& received);

// Children a writer adds after the ones of its kind, e.g. the sent log's `MsgRef`: name and
// plain text (written as it is; message text must be escaped by the caller).
using ExtraChildren = std::vector<std::pair<std::string, std::string>>;

// As WriteRecord for a log record (never replacing one): the name it was written under, which
// is `name` or the next free one of its form; empty when every such name was taken.
// A received log record gets `received`'s children when it is given; `extra` follows them.
Result<std::string> WriteLogRecord(const std::string& folder, const std::string& name,
                                   RecordKind kind, const RecordFields& fields,
                                   const ReceivedText* received = nullptr,
                                   const ExtraChildren& extra = {});

// Copies a record unchanged into `folder` under its own name, or the next free name of the same
// form when that is taken (an older copy of that name stays); the name it got. The copy is on
// disk before this returns, since the record it copies is deleted next.
Result<std::string> CopyRecord(const std::string& recordPath, const std::string& folder);

// Moves a record into `folder` under its own name, or the next free name of the same form when
// that is taken (never replacing a file there); the name it got. Across file systems the bytes
// are copied and the record removed. A symbolic link is never set aside (NotAFileReason).
Result<std::string> SetRecordAside(const std::string& recordPath, const std::string& folder);

// The most bytes a record of one message can hold. The longest message is 255 parts of 153
// GSM characters (39,015 characters; 255 parts of 67 UCS-2 characters are fewer bytes), and a
// character escaped twice takes at most 10 bytes (" stands as &amp;quot;): 390,150 bytes of
// text. A file larger than this is no record but a fault, and is refused before it is read;
// the margin leaves room for markup, white space and other writers' character references.
constexpr size_t kMaxRecordBytes = 1024 * 1024;

// Readers open records without following symbolic links and read regular files only.
enum class ReadState {
    Ok,
    Missing,
    Unreadable,  // a file that cannot be read or is no record (empty, broken XML)
    NotAFile,    // a symbolic link or another kind of file: its target is never read
};

// Why `path` cannot hold a record: "a symbolic link to /etc/passwd", "not a regular file";
// empty for a regular file or a missing path.
std::string NotAFileReason(const std::string& path);

struct QueuedRecord {
    std::string dest;      // trimmed; empty when missing
    std::string text;      // trimmed, then unescaped
    bool hasDest = false;  // a DEST child was there (perhaps empty)
    bool hasText = false;  // a MSGTXT child was there (perhaps empty)
    ReadState state = ReadState::Ok;
    std::string error;  // why it was unreadable, or what it is instead of a file
};

// The engine's reader: children named DEST and MSGTXT without regard to case, the later of two
// wins. Empty fields for a missing or broken file, with the state saying which.
QueuedRecord ReadQueuedRecord(const std::string& path);

struct MessageRecord {
    std::string dest;     // unchanged
    std::string text;     // unescaped
    std::string msgTime;  // unchanged
    std::string logTime;  // unchanged
    // Received records of engines that keep them: the text as it came (unescaped) and the
    // service centre's time stamp (unchanged); hasOriginal tells an empty text from none.
    std::string original;
    std::string smscTime;
    bool hasOriginal = false;
};

// The message API's and the log viewer's reader: exact names, later wins. A symbolic link or
// another kind of file is an error (NotAFileReason tells it apart), and so is a file of more
// than kMaxRecordBytes.
Result<MessageRecord> ReadMessageRecord(const std::string& path);
// The same reader over a record's bytes (a record kept in an archive).
Result<MessageRecord> ParseMessageRecord(std::string_view bytes);

}  // namespace tolvo
