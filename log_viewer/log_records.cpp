#include "log_viewer/log_records.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "common/atomic_file.h"
#include "common/escape.h"
#include "common/log_archive.h"
#include "common/log_day_count.h"

#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "desktop/console_log.h"

namespace tolvo::log_viewer {

namespace {

PortFolder LogFolderOf(LogType type) {
    switch (type) {
        case LogType::Incoming:
            return PortFolder::ReceivedLog;
        case LogType::Outgoing:
            return PortFolder::SentLog;
        case LogType::Error:
            return PortFolder::FailedLog;
        case LogType::System:
            return PortFolder::SystemLog;
        case LogType::DeliveryReport:
            return PortFolder::DeliveryReportLog;
    }
    return PortFolder::SystemLog;
}

// CR LF first, then any lone LF: a sent message is shown on one line.
std::string JoinLines(std::string text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined += ' ';
            ++i;
        } else if (text[i] == '\n') {
            joined += ' ';
        } else {
            joined += text[i];
        }
    }
    return joined;
}

// A received record shows its text as it came when it has one (engines that keep it write
// OrigTxt beside the upper-cased MsgTxt), else MsgTxt as before.
std::string ShownReceivedText(const MessageRecord& record) {
    return record.hasOriginal && !record.original.empty() ? record.original : record.text;
}

// The row of one record. A record without the element that starts a row (Dest, or LogTime in
// the system log) gives none, so its fields never land on another record's row.
bool RowOfRecord(const MessageRecord& record, LogType type, LogRow& row) {
    switch (type) {
        case LogType::Incoming:
            row = {UpperCase(record.dest), UpperCase(record.msgTime), ShownReceivedText(record)};
            return !row.number.empty() && !row.message.empty();
        case LogType::Outgoing:
            row = {UpperCase(record.dest), Trim(record.logTime), JoinLines(Trim(record.text))};
            return !record.dest.empty();
        case LogType::Error:
            row = {UpperCase(record.dest), Trim(record.logTime), Trim(record.text)};
            return !record.dest.empty();
        case LogType::System:
            row = {{}, UpperCase(record.logTime), Trim(record.text)};
            return !record.logTime.empty();
        case LogType::DeliveryReport:
            break;  // read by ReadDeliveryRow
    }
    return false;
}

// A delivery record: the recipient, the time of its last report (else of its sending), and its
// state before the message's text ("Delivered: ...", "Unmatched [ref 12]").
bool DeliveryRowOf(const Result<std::string>& bytes, LogRow& row, bool& unreadable) {
    const Result<XmlDocument> document =
        bytes ? ParseXml(*bytes) : Result<XmlDocument>(Error{bytes.error()});
    unreadable = !document.ok();
    if (!document) return false;
    const pugi::xml_node msg = document->root();
    const std::string state = Trim(msg.child_value("DlvState"));
    if (state.empty()) return false;
    const std::string reported = Trim(msg.child_value("RptTime"));
    const std::string text = JoinLines(Trim(Unescape(msg.child_value("MsgTxt"))));
    const std::string refs = Trim(msg.child_value("MsgRef"));
    std::string message = state;
    if (text.empty() && !refs.empty()) message += " [ref " + refs + "]";
    if (!text.empty()) message += ": " + text;
    row = {UpperCase(msg.child_value("Dest")),
           reported.empty() ? Trim(msg.child_value("LogTime")) : reported, message};
    return true;
}

bool ReadDeliveryRow(const std::string& path, LogRow& row, bool& unreadable) {
    return DeliveryRowOf(ReadRegularFile(path, kMaxRecordBytes), row, unreadable);
}

// The row of an archived record, as ReadLogRow gives that of a file.
bool ArchivedRow(const std::string& content, LogType type, LogRow& row, bool& unreadable) {
    if (type == LogType::DeliveryReport) return DeliveryRowOf(content, row, unreadable);
    const Result<MessageRecord> record = ParseMessageRecord(content);
    unreadable = !record.ok();
    return record.ok() && RowOfRecord(*record, type, row);
}

}  // namespace

const char* LogTypeCaption(LogType type) {
    switch (type) {
        case LogType::Incoming:
            return "Incoming Msg Log";
        case LogType::Outgoing:
            return "Outgoing Msg Log";
        case LogType::Error:
            return "Error Msg Log";
        case LogType::System:
            return "System Log";
        case LogType::DeliveryReport:
            return "Delivery Report Log";
    }
    return "";
}

std::vector<std::string> LoadPortKeys(const std::string& installFolder) {
    std::vector<std::string> keys;
    const std::string settings = ResolvePath(installFolder, "Settings");
    for (const std::string& name : ListXmlFiles(settings)) {
        std::string key = UpperCase(name);
        key = Trim(key.substr(0, key.size() - 4));
        if (key.rfind("PORT", 0) == 0) key = Trim(key.substr(4));
        if (!key.empty()) keys.push_back(key);
    }
    keys.emplace_back(kConsolePort);
    return keys;
}

std::string LogFolder(const std::string& dataFolder, const std::string& portKey, LogType type) {
    const std::string key = Trim(portKey);
    if (key == kConsolePort) {
        if (type != LogType::System) return {};
        return console::ConsoleLogFolder(dataFolder);
    }
    // A key holds no "/" (it comes from a file name), so the folder stays below gLogs.
    return PortFolderPath(dataFolder, key, LogFolderOf(type));
}

bool ReadLogRow(const std::string& path, LogType type, LogRow& row, bool& unreadable) {
    if (type == LogType::DeliveryReport) return ReadDeliveryRow(path, row, unreadable);
    const Result<MessageRecord> record = ReadMessageRecord(path);
    unreadable = !record.ok();
    return record.ok() && RowOfRecord(*record, type, row);
}

void AppendLogFiles(const std::string& folder, const std::vector<std::string>& names, LogType type,
                    LogListing& listing) {
    listing.rows.reserve(listing.rows.size() + names.size());
    LogRow row;
    for (const std::string& name : names) {
        bool unreadable = false;
        if (ReadLogRow(folder + "/" + name, type, row, unreadable)) listing.rows.push_back(row);
        if (unreadable) ++listing.skipped;
        listing.files.push_back(name);
    }
}

LogListing LoadLog(const std::string& folder, LogType type) {
    LogListing listing;
    if (folder.empty()) return listing;
    AppendLogFiles(folder, ListXmlFiles(folder), type, listing);
    return listing;
}

std::vector<ArchivedLog> ListArchivedLogs(const std::string& folder) {
    std::vector<ArchivedLog> logs;
    if (folder.empty()) return logs;
    for (const std::string& month : ListArchiveMonths(folder)) {
        logs.push_back({month, "Archived: " + month});
    }
    return logs;
}

LogListing LoadArchivedLog(const std::string& folder, const std::string& month, LogType type,
                           std::string& error) {
    LogListing listing;
    error.clear();
    if (folder.empty()) return listing;
    LogRow row;
    const Status read = ReadArchive(ArchivePath(folder, month), [&](const ArchivedRecord& r) {
        bool unreadable = false;
        if (ArchivedRow(r.content, type, row, unreadable)) listing.rows.push_back(row);
        if (unreadable) ++listing.skipped;
        listing.files.push_back(r.name);
    });
    if (!read) error = read.error();
    return listing;
}

Status ClearLog(const std::string& folder) {
    if (folder.empty()) return Ok();
    for (const std::string& name : ListXmlFiles(folder)) {
        const std::string path = folder + "/" + name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return Error{"cannot delete " + path + ": " + std::strerror(errno)};
    }
    ForgetLogCountsBefore(folder, 0);  // today's count starts again
    return Ok();
}

}  // namespace tolvo::log_viewer
