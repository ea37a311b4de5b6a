#include "common/log_retention.h"

#include <algorithm>

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

constexpr const char* kRoot = "LogRetention";

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// 0 for an empty text (keep for ever); -1 for anything that is no number of days.
long ParseDays(std::string_view text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return 0;
    long days = 0;
    if (!ParseWholeNumber(trimmed, days) || days < 0 || days > kMaxDaysToKeep) return -1;
    return days;
}

void AddRule(LogRetention& retention, std::vector<std::string>& seen, std::string_view name,
             std::string_view text) {
    const std::string folder(name);
    if (!IsLogFolderName(folder)) {
        retention.problems.push_back("\"" + ShownText(folder, 40) + "\" is no log folder name");
        return;
    }
    const std::string key = AsciiUpper(folder);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
        retention.problems.push_back(folder + ": named twice, the first is kept");
        return;
    }
    seen.push_back(key);
    const long days = ParseDays(text);
    if (days < 0) {
        retention.problems.push_back(folder + ": \"" + ShownText(Trim(text), 20) +
                                     "\" is no number of days from 0 to " +
                                     std::to_string(kMaxDaysToKeep) + "; it keeps everything");
        return;
    }
    if (days > 0) retention.rules.push_back({folder, days});
}

}  // namespace

std::string LogRetentionPath(const std::string& installFolder) {
    return ResolvePath(installFolder, kLogRetentionFile);
}

bool IsLogFolderName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), IsAsciiLetterOrDigit);
}

Result<LogRetention> ParseLogRetention(std::string_view bytes) {
    const Result<XmlDocument> document = ParseXml(bytes);
    if (!document) return Error{document.error()};
    const pugi::xml_node root = document->root();
    if (!EqualsIgnoreCase(root.name(), kRoot)) {
        return Error{"the root element is " + ShownText(root.name(), 40) + ", not " + kRoot};
    }
    LogRetention retention;
    std::vector<std::string> seen;
    for (const pugi::xml_node child : root.children()) {
        if (child.type() == pugi::node_element) {
            AddRule(retention, seen, child.name(), child.text().get());
        }
    }
    return retention;
}

Result<LogRetention> LoadLogRetention(const std::string& installFolder) {
    const std::string path = LogRetentionPath(installFolder);
    if (!PathExists(path)) return LogRetention{};
    const Result<std::string> bytes = ReadRegularFile(path, 64 * 1024);
    if (!bytes) return Error{"cannot read " + path + ": " + bytes.error()};
    Result<LogRetention> retention = ParseLogRetention(*bytes);
    if (!retention) return Error{"cannot read " + path + ": " + retention.error()};
    return retention;
}

Status SaveLogRetention(const std::string& installFolder, const std::vector<RetentionRule>& rules) {
    XmlDocument document = NewXmlDocument(kRoot);
    for (const RetentionRule& rule : rules) {
        if (rule.days <= 0) continue;
        if (!IsLogFolderName(rule.folder)) return Error{rule.folder + " is no log folder name"};
        document.root()
            .append_child(rule.folder.c_str())
            .text()
            .set(std::to_string(rule.days).c_str());
    }
    const std::string path = LogRetentionPath(installFolder);
    const Result<WriteOutcome> written =
        WriteXmlFile(path, document.root(), Durability::Flushed, Existing::Replace);
    if (!written) return Error{"cannot write " + path + ": " + written.error()};
    return Ok();
}

std::optional<long> DaysToKeep(const LogRetention& retention, std::string_view folder) {
    for (const RetentionRule& rule : retention.rules) {
        if (EqualsIgnoreCase(rule.folder, folder)) return rule.days;
    }
    return std::nullopt;
}

time_t RetentionCutoff(const LocalTime& today, long days) {
    tm parts{};
    parts.tm_year = today.year - 1900;
    parts.tm_mon = today.month - 1;
    parts.tm_mday = today.day - static_cast<int>(days);  // mktime carries it into months
    parts.tm_isdst = -1;
    return mktime(&parts);
}

}  // namespace tolvo
