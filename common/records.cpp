#include "common/records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/escape.h"
#include "common/log_day_count.h"
#include "common/paths.h"
#include "common/record_names.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

struct Layout {
    bool timeSecond;  // Dest, time, MsgTxt instead of Dest, MsgTxt, time
    const char* timeName;
};

Layout LayoutOf(RecordKind kind) {
    switch (kind) {
        case RecordKind::Queued:
        case RecordKind::Received:
        case RecordKind::ReceivedLog:
            return {false, "MsgTime"};
        case RecordKind::QueuedWithoutTime:
            return {false, nullptr};
        case RecordKind::SentLog:
        case RecordKind::SystemLog:
            return {true, "LogTime"};
    }
    return {false, nullptr};
}

Durability DurabilityOf(RecordKind kind) {
    switch (kind) {
        case RecordKind::Queued:
        case RecordKind::QueuedWithoutTime:
        case RecordKind::Received:
            return Durability::Flushed;
        case RecordKind::ReceivedLog:
        case RecordKind::SentLog:
        case RecordKind::SystemLog:
            break;
    }
    return Durability::Unflushed;
}

void AddChild(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

std::string NameInFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Record names differ only in digits and in the case of their letters (mostly the extension),
// so a few spellings cover every realistic collision without listing a folder of thousands.
bool NameTaken(const std::string& folder, const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    // The name itself needs no look: the no-replace write finds it taken.
    std::vector<std::string> spellings;
    for (std::string spelling : {AsciiLower(name), AsciiUpper(name), stem + AsciiLower(extension),
                                 stem + AsciiUpper(extension)}) {
        if (spelling != name &&
            std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) {
            spellings.push_back(std::move(spelling));
        }
    }
    for (const std::string& spelling : spellings) {
        if (PathExists(NameInFolder(folder, spelling))) return true;
    }
    return false;
}

bool IsLog(RecordKind kind) {
    switch (kind) {
        case RecordKind::ReceivedLog:
        case RecordKind::SentLog:
        case RecordKind::SystemLog:
            return true;
        case RecordKind::Queued:
        case RecordKind::QueuedWithoutTime:
        case RecordKind::Received:
            break;
    }
    return false;
}

bool EntryExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Written under the first free name of the form, without replacing anything: the name it got,
// or an empty one when all were taken.
Result<std::string> WriteUnderFreeName(const std::string& folder, const std::string& name,
                                       std::string_view content, Durability durability) {
    for (int count = 0; count <= kMaxNameCount; ++count) {
        const std::string candidate = NumberedName(name, count);
        if (NameTaken(folder, candidate)) continue;
        const Result<WriteOutcome> written =
            WriteFileAtomic(NameInFolder(folder, candidate), content, durability, Existing::Keep);
        if (!written) return Error{written.error()};
        if (*written == WriteOutcome::Written) return candidate;
    }
    return std::string();
}

// The bytes of one record file: never through a link, never from a FIFO or device.
Result<std::string> ReadRecordBytes(const std::string& path, size_t maxBytes = std::string::npos) {
    Result<std::string> bytes = ReadRegularFile(path, maxBytes);
    if (bytes) return bytes;
    const std::string reason = NotAFileReason(path);
    if (!reason.empty()) return Error{path + " is " + reason};
    return bytes;
}

Result<XmlDocument> ReadRecordDocument(const std::string& path,
                                       size_t maxBytes = std::string::npos) {
    const Result<std::string> bytes = ReadRecordBytes(path, maxBytes);
    if (!bytes) return Error{bytes.error()};
    Result<XmlDocument> document = ParseXml(*bytes);
    if (!document) return Error{path + ": " + document.error()};
    return document;
}

// A copy for a move across file systems: written under a free name, then the record goes.
Result<std::string> CopyAside(const std::string& recordPath, const std::string& folder,
                              const std::string& name) {
    const Result<std::string> bytes = ReadRecordBytes(recordPath);
    if (!bytes) return Error{bytes.error()};
    const Result<std::string> copied =
        WriteUnderFreeName(folder, name, *bytes, Durability::Flushed);
    if (!copied) return copied;
    if (copied->empty()) return Error{"no free name for " + name + " in " + folder};
    if (unlink(recordPath.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        // The record stays where it was: a copy left behind would pile up at every try.
        unlink(NameInFolder(folder, *copied).c_str());
        return Error{"cannot delete " + recordPath + ": " + SystemErrorText(error)};
    }
    CountLogRecord(folder);
    return copied;
}

}  // namespace

std::string NotAFileReason(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return "";
    if (!S_ISLNK(info.st_mode)) return "not a regular file";
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return "a symbolic link";
    return "a symbolic link to " + std::string(target, static_cast<size_t>(n));
}

Result<std::string> SetRecordAside(const std::string& recordPath, const std::string& folder) {
    const std::string reason = NotAFileReason(recordPath);
    if (!reason.empty()) return Error{recordPath + " is " + reason + ", not a record"};
    const std::string name = NameOf(recordPath);
    for (int count = 0; count <= kMaxNameCount; ++count) {
        const std::string candidate = NumberedName(name, count);
        const std::string target = NameInFolder(folder, candidate);
        if (NameTaken(folder, candidate) || EntryExists(target)) continue;
        const Status moved = MoveFileNoReplace(recordPath, target);
        if (moved) {
            CountLogRecord(folder);
            return candidate;
        }
        if (EntryExists(target)) continue;  // taken since the look
        if (!EntryExists(recordPath)) return Error{moved.error()};
        // A folder on another file system (EXDEV): copy, then remove.
        if (IsDirectory(folder)) return CopyAside(recordPath, folder, name);
        return Error{moved.error()};
    }
    return Error{"no free name for " + name + " in " + folder};
}

namespace {

XmlDocument RecordDocument(RecordKind kind, const RecordFields& fields,
                           const ReceivedText* received) {
    const Layout layout = LayoutOf(kind);
    XmlDocument document = NewXmlDocument("Msg");
    const pugi::xml_node msg = document.root();
    AddChild(msg, "Dest", fields.dest);
    if (layout.timeSecond) AddChild(msg, layout.timeName, fields.time);
    AddChild(msg, "MsgTxt", Escape(fields.text));
    if (!layout.timeSecond && layout.timeName != nullptr) {
        AddChild(msg, layout.timeName, fields.time);
    }
    if (received != nullptr && (kind == RecordKind::Received || kind == RecordKind::ReceivedLog)) {
        AddChild(msg, "OrigTxt", Escape(received->original));
        AddChild(msg, "SmscTime", received->smscTime);
    }
    return document;
}

}  // namespace

std::string SerializeRecord(RecordKind kind, const RecordFields& fields,
                            const ReceivedText* received) {
    return SerializeElement(RecordDocument(kind, fields, received).root());
}

Result<WriteOutcome> WriteRecord(const std::string& folder, const std::string& name,
                                 RecordKind kind, const RecordFields& fields, Existing existing) {
    if (existing == Existing::Keep && IsLog(kind)) {
        const Result<std::string> written = WriteLogRecord(folder, name, kind, fields);
        if (!written) return Error{written.error()};
        return written->empty() ? WriteOutcome::NameTaken : WriteOutcome::Written;
    }
    if (existing == Existing::Keep && NameTaken(folder, name)) return WriteOutcome::NameTaken;
    return WriteFileAtomic(NameInFolder(folder, name), SerializeRecord(kind, fields),
                           DurabilityOf(kind), existing);
}

Result<WriteOutcome> WriteReceivedRecord(const std::string& folder, const std::string& name,
                                         const RecordFields& fields, const ReceivedText& received) {
    if (NameTaken(folder, name)) return WriteOutcome::NameTaken;
    return WriteFileAtomic(NameInFolder(folder, name),
                           SerializeRecord(RecordKind::Received, fields, &received),
                           DurabilityOf(RecordKind::Received), Existing::Keep);
}

Result<std::string> WriteLogRecord(const std::string& folder, const std::string& name,
                                   RecordKind kind, const RecordFields& fields,
                                   const ReceivedText* received, const ExtraChildren& extra) {
    const XmlDocument document = RecordDocument(kind, fields, received);
    for (const auto& [child, text] : extra)
        AddChild(document.root(), child.c_str(), text);
    // Whoever writes a log record counts it for --status, which reads the counts instead of
    // the folder; a system log's name is kept as the last.
    Result<std::string> written =
        WriteUnderFreeName(folder, name, SerializeElement(document.root()), DurabilityOf(kind));
    if (!written || written->empty()) return written;
    CountLogRecord(folder);
    if (kind == RecordKind::SystemLog) NoteLastLogRecord(folder, *written);
    return written;
}

Result<std::string> CopyRecord(const std::string& recordPath, const std::string& folder) {
    const Result<std::string> content = ReadRecordBytes(recordPath);
    if (!content) return Error{content.error()};
    const std::string name = NameOf(recordPath);
    const Result<std::string> copied =
        WriteUnderFreeName(folder, name, *content, Durability::Flushed);
    if (!copied) return copied;
    if (copied->empty()) return Error{"no free name for " + name + " in " + folder};
    CountLogRecord(folder);
    return copied;
}

QueuedRecord ReadQueuedRecord(const std::string& path) {
    QueuedRecord record;
    const Result<XmlDocument> document = ReadRecordDocument(path);
    if (!document) {
        // Gone since the look: the reader raced a consumer's delete.
        if (!EntryExists(path)) {
            record.state = ReadState::Missing;
        } else {
            record.state =
                NotAFileReason(path).empty() ? ReadState::Unreadable : ReadState::NotAFile;
        }
        record.error = document.error();
        return record;
    }
    for (const pugi::xml_node child : document->root().children()) {
        if (child.type() != pugi::node_element) continue;
        if (EqualsIgnoreCase(child.name(), "DEST")) {
            record.dest = Trim(child.text().get());
            record.hasDest = true;
        } else if (EqualsIgnoreCase(child.name(), "MSGTXT")) {
            record.text = Unescape(Trim(child.text().get()));
            record.hasText = true;
        }
    }
    return record;
}

namespace {

MessageRecord MessageRecordOf(const XmlDocument& document) {
    MessageRecord record;
    for (const pugi::xml_node child : document.root().children()) {
        const std::string_view name = child.name();
        if (name == "Dest") {
            record.dest = child.text().get();
        } else if (name == "MsgTxt") {
            record.text = Unescape(child.text().get());
        } else if (name == "MsgTime") {
            record.msgTime = child.text().get();
        } else if (name == "LogTime") {
            record.logTime = child.text().get();
        } else if (name == "OrigTxt") {
            record.original = Unescape(child.text().get());
            record.hasOriginal = true;
        } else if (name == "SmscTime") {
            record.smscTime = child.text().get();
        }
    }
    return record;
}

}  // namespace

Result<MessageRecord> ReadMessageRecord(const std::string& path) {
    const Result<XmlDocument> document = ReadRecordDocument(path, kMaxRecordBytes);
    if (!document) return Error{document.error()};
    return MessageRecordOf(*document);
}

Result<MessageRecord> ParseMessageRecord(std::string_view bytes) {
    if (bytes.size() > kMaxRecordBytes) return Error{"larger than a record"};
    const Result<XmlDocument> document = ParseXml(bytes);
    if (!document) return Error{document.error()};
    return MessageRecordOf(*document);
}

}  // namespace tolvo
