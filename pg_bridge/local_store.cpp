#include "pg_bridge/local_store.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/atomic_file.h"
#include "common/engine_lock.h"
#include "common/escape.h"
#include "common/paths.h"
#include "common/port_files.h"
#include "common/records.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::bridge {
namespace {

constexpr int kMaxPort = 24;
constexpr size_t kIdDigits = 12;

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<LocalPort> ReadLocalPorts(const std::string& installFolder,
                                      const std::string& dataFolder) {
    std::vector<LocalPort> ports;
    for (int n = 1; n <= kMaxPort; ++n) {
        const std::string key = PortKey(n);
        const std::string settingsPath = PortSettingsPath(installFolder, key);
        if (!PathExists(settingsPath)) continue;
        LocalPort port;
        port.port = n;
        port.key = key;
        port.running = ProbeEngineOfPort(installFolder, n).state == Liveness::Running;
        const Result<PortSettings> settings = LoadComDetails(settingsPath);
        port.logs = settings && (settings->log == "1" || settings->log == "3");
        port.sends = settings && (settings->func == "1" || settings->func == "3");
        port.queued = ListXmlFiles(PortQueueFolder(dataFolder, n)).size();
        ports.push_back(port);
    }
    return ports;
}

std::string OutboxRecordName(long long id) {
    char name[32];
    std::snprintf(name, sizeof name, "DB%0*lld.xml", static_cast<int>(kIdDigits), id);
    return name;
}

std::optional<long long> OutboxIdOf(std::string_view name) {
    if (name.size() < 2 + kIdDigits + 4 || !EqualsIgnoreCase(name.substr(0, 2), "DB") ||
        !EndsWithIgnoreCase(name, ".xml")) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(2, kIdDigits);
    long long id = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + (c - '0');
    }
    const std::string_view rest = name.substr(2 + kIdDigits, name.size() - 2 - kIdDigits - 4);
    if (!rest.empty()) {
        // The numbered form: "_" and three digits.
        if (rest.size() != 4 || rest[0] != '_') return std::nullopt;
        for (char c : rest.substr(1))
            if (c < '0' || c > '9') return std::nullopt;
    }
    return id;
}

std::set<long long> OutboxIdsIn(const std::string& folder) {
    std::set<long long> ids;
    for (const std::string& name : NamesIn(folder)) {
        if (const std::optional<long long> id = OutboxIdOf(name)) ids.insert(*id);
    }
    return ids;
}

std::vector<std::pair<long long, std::string>> OutboxRecordsIn(const std::string& folder) {
    std::vector<std::pair<long long, std::string>> records;
    std::set<long long> seen;
    for (const std::string& name : NamesIn(folder)) {
        const std::optional<long long> id = OutboxIdOf(name);
        if (id && seen.insert(*id).second) records.emplace_back(*id, name);
    }
    return records;
}

std::string StageFolder(const std::string& dataFolder, int port) {
    return FolderOf(PortQueueFolder(dataFolder, port)) + "/.bridge";
}

std::string DeliveryFolder(const std::string& dataFolder, std::string_view portKey) {
    return ResolvePath(dataFolder, "gLogs/Port" + std::string(portKey) + "/Rpt");
}

std::optional<long long> EpochOfLocalTime(std::string_view text) {
    std::tm t{};
    char end = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &end) != 6) {
        return std::nullopt;
    }
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const std::time_t epoch = std::mktime(&t);
    if (epoch == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<long long>(epoch);
}

Result<ReceivedMessage> ReadReceivedMessage(const std::string& path) {
    const Result<MessageRecord> record = ReadMessageRecord(path);
    if (!record) return Error{record.error()};
    ReceivedMessage message;
    message.name = NameOf(path);
    message.sender = Trim(record->dest);
    // The text as received where the record has it; MsgTxt is the upper-cased one the keyword
    // rules saw.
    message.upper = record->text;
    message.text = record->hasOriginal ? record->original : record->text;
    message.msgTime = Trim(record->msgTime);
    return message;
}

}  // namespace tolvo::bridge
