#include "common/records.h"

#include <algorithm>
#include <vector>

#include "common/escape.h"
#include "common/paths.h"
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

}  // namespace

std::string SerializeRecord(RecordKind kind, const RecordFields& fields) {
    const Layout layout = LayoutOf(kind);
    XmlDocument document = NewXmlDocument("Msg");
    const pugi::xml_node msg = document.root();
    AddChild(msg, "Dest", fields.dest);
    if (layout.timeSecond) AddChild(msg, layout.timeName, fields.time);
    AddChild(msg, "MsgTxt", Escape(fields.text));
    if (!layout.timeSecond && layout.timeName != nullptr) {
        AddChild(msg, layout.timeName, fields.time);
    }
    return SerializeElement(msg);
}

Result<WriteOutcome> WriteRecord(const std::string& folder, const std::string& name,
                                 RecordKind kind, const RecordFields& fields, Existing existing) {
    if (existing == Existing::Keep && NameTaken(folder, name)) return WriteOutcome::NameTaken;
    return WriteFileAtomic(NameInFolder(folder, name), SerializeRecord(kind, fields),
                           DurabilityOf(kind), existing);
}

Status CopyRecord(const std::string& recordPath, const std::string& folder) {
    const Result<std::string> content = ReadWholeFile(recordPath);
    if (!content) return Error{content.error()};
    const size_t slash = recordPath.rfind('/');
    const std::string name = slash == std::string::npos ? recordPath : recordPath.substr(slash + 1);
    const std::string existing = FindName(folder, name);
    const Result<WriteOutcome> written =
        WriteFileAtomic(NameInFolder(folder, existing.empty() ? name : existing), *content,
                        Durability::Unflushed, Existing::Replace);
    if (!written) return Error{written.error()};
    return Ok();
}

QueuedRecord ReadQueuedRecord(const std::string& path) {
    QueuedRecord record;
    if (!PathExists(path)) {
        record.state = ReadState::Missing;
        return record;
    }
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) {
        record.state = ReadState::Unreadable;
        record.error = document.error();
        return record;
    }
    for (const pugi::xml_node child : document->root().children()) {
        if (child.type() != pugi::node_element) continue;
        if (EqualsIgnoreCase(child.name(), "DEST")) {
            record.dest = Trim(child.text().get());
        } else if (EqualsIgnoreCase(child.name(), "MSGTXT")) {
            record.text = Unescape(Trim(child.text().get()));
        }
    }
    return record;
}

Result<MessageRecord> ReadMessageRecord(const std::string& path) {
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    MessageRecord record;
    for (const pugi::xml_node child : document->root().children()) {
        const std::string_view name = child.name();
        if (name == "Dest") {
            record.dest = child.text().get();
        } else if (name == "MsgTxt") {
            record.text = Unescape(child.text().get());
        } else if (name == "MsgTime") {
            record.msgTime = child.text().get();
        } else if (name == "LogTime") {
            record.logTime = child.text().get();
        }
    }
    return record;
}

}  // namespace tolvo
