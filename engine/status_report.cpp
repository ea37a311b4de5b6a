#include "engine/status_report.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "common/delivery_state.h"
#include "common/log_day_count.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "sms_modem/pdu/json.h"

namespace tolvo::engine {
namespace {

constexpr int kLastPort = 24;

// The n of "PortCOM<n>.xml" in any case, 1 to 24 without leading zeros; 0 for other names.
int PortOfSettingsName(std::string_view name) {
    constexpr std::string_view kPrefix = "PORTCOM";
    const std::string upper = AsciiUpper(name);
    if (!upper.starts_with(kPrefix) || !upper.ends_with(".XML")) return 0;
    const std::string digits = upper.substr(kPrefix.size(), upper.size() - kPrefix.size() - 4);
    long n = 0;
    if (!ParseWholeNumber(digits, n) || n < 1 || n > kLastPort) return 0;
    return std::to_string(n) == digits ? static_cast<int>(n) : 0;
}

}  // namespace

std::vector<int> ConfiguredPorts(const std::string& installFolder) {
    std::vector<int> ports;
    for (const std::string& name : ListXmlFiles(ResolvePath(installFolder, "Settings"))) {
        const int port = PortOfSettingsName(name);
        if (port != 0 && std::find(ports.begin(), ports.end(), port) == ports.end()) {
            ports.push_back(port);
        }
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

namespace {

struct FileTime {
    std::string name;
    timespec modified{};
};

// The records of a folder with their modification times; links and other files are no records.
std::vector<FileTime> RecordTimes(const std::string& folder) {
    std::vector<FileTime> records;
    const UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return records;
    for (std::string& name : ListXmlFiles(folder)) {
        struct stat info;
        if (fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode)) continue;
        records.push_back({std::move(name), info.st_mtim});
    }
    return records;
}

bool SameDay(const timespec& modified, const LocalTime& day) {
    tm parts{};
    localtime_r(&modified.tv_sec, &parts);
    return parts.tm_year + 1900 == day.year && parts.tm_mon + 1 == day.month &&
           parts.tm_mday == day.day;
}

// The writers' count of the day (common/log_day_count.h), one stat for a folder of any size;
// a folder without counts (records written before counts were kept) by its files' times.
size_t CountRecordsOfDay(const std::string& folder, const LocalTime& day) {
    if (const std::optional<size_t> counted = LogRecordsOfDay(folder, day)) return *counted;
    const std::vector<FileTime> records = RecordTimes(folder);
    return static_cast<size_t>(
        std::count_if(records.begin(), records.end(),
                      [&](const FileTime& r) { return SameDay(r.modified, day); }));
}

// The recorder counts each delivery record on the day it became final; a folder without counts
// (records written before they were kept) is read: a delivery record is rewritten at each
// report of its parts, so its date is that of the state it says.
void CountDeliveriesOfDay(const std::string& folder, const LocalTime& day, PortReport& report) {
    const std::optional<size_t> delivered = LogRecordsOfDay(folder, day, kDeliveredState);
    const std::optional<size_t> failed = LogRecordsOfDay(folder, day, kFailedState);
    if (delivered && failed) {
        report.deliveredToday = *delivered;
        report.undeliveredToday = *failed;
        return;
    }
    for (const FileTime& record : RecordTimes(folder)) {
        if (!SameDay(record.modified, day)) continue;
        const std::optional<std::string> state = ReadDeliveryState(folder + "/" + record.name);
        if (state == kDeliveredState) ++report.deliveredToday;
        if (state == kFailedState) ++report.undeliveredToday;
    }
}

// Line breaks of a report (CR LF between its three parts) and of a modem's answers, and other
// control characters, become single blanks: each field is one line of the status and cannot
// forge another.
std::string OneLine(std::string_view text) {
    std::string line;
    bool gap = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            gap = true;
            continue;
        }
        if (gap && !line.empty()) line += ' ';
        gap = false;
        line += c;
    }
    return line;
}

ModemInfo OneLineModemInfo(const ModemInfo& modem) {
    return {OneLine(modem.name), OneLine(modem.model), OneLine(modem.revision), OneLine(modem.imei),
            OneLine(modem.network)};
}

bool Earlier(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// The newest system log record: the one its writers named last, or, where none is named (or it
// is gone), the newest by modification time: its names (date + time digits + 1, without
// leading zeros) do not sort by time.
std::optional<LastError> ReadLastError(const std::string& folder) {
    if (const std::string last = LastLogRecordName(folder); !last.empty()) {
        if (const Result<MessageRecord> record = ReadMessageRecord(folder + "/" + last)) {
            return LastError{OneLine(record->logTime), OneLine(record->text)};
        }
    }
    std::vector<FileTime> records = RecordTimes(folder);
    std::sort(records.begin(), records.end(),
              [](const FileTime& a, const FileTime& b) { return Earlier(b.modified, a.modified); });
    for (const FileTime& newest : records) {
        const Result<MessageRecord> record = ReadMessageRecord(folder + "/" + newest.name);
        if (!record) continue;  // removed since the listing, or no record: the next one
        return LastError{OneLine(record->logTime), OneLine(record->text)};
    }
    return std::nullopt;
}

PortReport ReadPortReport(const std::string& installFolder, const std::string& dataFolder, int port,
                          const LocalTime& today) {
    PortReport report;
    report.port = port;
    report.key = PortKey(port);
    const std::string argument = "port" + report.key;
    const Result<PortSettings> settings =
        LoadComDetails(PortSettingsPath(installFolder, report.key));
    std::string comPort = report.key;
    if (settings) {
        report.status = OneLine(settings->status);
        if (!settings->comPort.empty()) comPort = settings->comPort;
    } else {
        report.settingsError = OneLine(settings.error());
    }
    report.startFlag = StartFlagExists(installFolder, argument);
    report.engine = ProbeEngine(installFolder, argument);
    report.signal = LoadFieldStrength(installFolder, argument);
    if (Result<ModemInfo> modem = LoadModemInfo(installFolder, comPort); modem) {
        report.modem = OneLineModemInfo(*modem);
    }
    report.queued = ListXmlFiles(PortQueueFolder(dataFolder, port)).size();
    report.sentToday = CountRecordsOfDay(PortLogFolder(dataFolder, port, LogKind::Sent), today);
    report.failedToday = CountRecordsOfDay(PortLogFolder(dataFolder, port, LogKind::Failed), today);
    report.receivedToday =
        CountRecordsOfDay(PortLogFolder(dataFolder, port, LogKind::Received), today);
    CountDeliveriesOfDay(PortLogFolder(dataFolder, port, LogKind::DeliveryReport), today, report);
    report.lastError = ReadLastError(PortLogFolder(dataFolder, port, LogKind::System));
    return report;
}

std::string ModemText(const ModemInfo& modem) {
    std::string text = Trim(modem.name + " " + modem.model);
    if (text.empty()) text = "unknown";
    if (!modem.network.empty()) text += " (" + modem.network + ")";
    return text;
}

// What the files say beside a stopped engine, when they say more than "Not Started": the
// status and flag a killed engine left behind.
std::string LeftBehind(const std::string& status, bool startFlag) {
    std::string text;
    if (!status.empty() && status != "Not Started") text = "last status \"" + status + "\"";
    if (startFlag) text += std::string(text.empty() ? "" : ", ") + "start flag left";
    return text.empty() ? text : " (" + text + ")";
}

std::string StatusText(const PortReport& port) {
    if (!port.settingsError.empty()) return "settings unreadable: " + port.settingsError;
    switch (port.engine.state) {
        case Liveness::NotRunning:
            return "not running" + LeftBehind(port.status, port.startFlag);
        case Liveness::Running:
            break;
        case Liveness::Unknown:
            return (port.status.empty() ? "no status" : port.status) +
                   " (cannot tell whether its engine runs: " + OneLine(port.engine.error) + ")";
    }
    std::string text = port.status.empty() ? "no status" : port.status;
    // Asked to stop: the engine ends at its next check.
    if (!port.startFlag) text += " (start flag deleted)";
    return text;
}

// " | engine pid 4242, started 2026-12-13 09:05:03" for a running engine, else nothing.
std::string EngineText(const EngineLiveness& engine) {
    if (engine.state != Liveness::Running) return {};
    if (engine.process.pid <= 0) return " | engine pid unknown";
    return " | engine pid " + std::to_string(engine.process.pid) + ", started " +
           engine.process.started;
}

std::string PortLine(const PortReport& port) {
    std::string line = port.key + ": " + StatusText(port) + EngineText(port.engine);
    line += " | signal " + (port.signal ? std::to_string(*port.signal) + "%" : "unknown");
    line += " | modem " + (port.modem ? ModemText(*port.modem) : "unknown");
    line += " | queued " + std::to_string(port.queued);
    line += " | today sent " + std::to_string(port.sentToday) + ", failed " +
            std::to_string(port.failedToday) + ", received " + std::to_string(port.receivedToday);
    line += " | today delivered " + std::to_string(port.deliveredToday) + ", not delivered " +
            std::to_string(port.undeliveredToday);
    line += " | last error ";
    line += port.lastError ? port.lastError->time + " " + port.lastError->text : "none";
    return line + "\n";
}

std::string RoutingText(const RoutingReport& routing) {
    switch (routing.engine.state) {
        case Liveness::NotRunning:
            return "not running" + LeftBehind({}, routing.startFlag);
        case Liveness::Running:
            return routing.startFlag ? "running" : "running (start flag deleted)";
        case Liveness::Unknown:
            return "cannot tell whether it runs: " + OneLine(routing.engine.error);
    }
    return {};
}

std::string JsonString(std::string_view text) {
    return pdu::JsonQuote(text);
}

std::string JsonModem(const std::optional<ModemInfo>& modem) {
    if (!modem) return "null";
    return "{\"manufacturer\":" + JsonString(modem->name) +
           ",\"model\":" + JsonString(modem->model) +
           ",\"revision\":" + JsonString(modem->revision) + ",\"imei\":" + JsonString(modem->imei) +
           ",\"network\":" + JsonString(modem->network) + "}";
}

// "running" true, false or null (unknown, with "engineError"), and the engine's pid and start.
std::string JsonEngine(const EngineLiveness& engine) {
    const bool running = engine.state == Liveness::Running;
    const bool known = running && engine.process.pid > 0;
    std::string json = ",\"running\":";
    switch (engine.state) {
        case Liveness::NotRunning:
            json += "false";
            break;
        case Liveness::Running:
            json += "true";
            break;
        case Liveness::Unknown:
            json += "null,\"engineError\":" + JsonString(engine.error);
            break;
    }
    json += ",\"pid\":" + (known ? std::to_string(engine.process.pid) : "null");
    json += ",\"started\":" + (known ? JsonString(engine.process.started) : "null");
    return json;
}

std::string JsonPort(const PortReport& port) {
    std::string json = "{\"port\":" + JsonString(port.key);
    json += ",\"status\":" + (port.settingsError.empty() ? JsonString(port.status) : "null");
    if (!port.settingsError.empty()) json += ",\"settingsError\":" + JsonString(port.settingsError);
    json += JsonEngine(port.engine);
    json += std::string(",\"startFlag\":") + (port.startFlag ? "true" : "false");
    json += ",\"signal\":" + (port.signal ? std::to_string(*port.signal) : "null");
    json += ",\"modem\":" + JsonModem(port.modem);
    json += ",\"queued\":" + std::to_string(port.queued);
    json += ",\"today\":{\"sent\":" + std::to_string(port.sentToday) +
            ",\"failed\":" + std::to_string(port.failedToday) +
            ",\"received\":" + std::to_string(port.receivedToday) +
            ",\"delivered\":" + std::to_string(port.deliveredToday) +
            ",\"undelivered\":" + std::to_string(port.undeliveredToday) + "}";
    json += ",\"lastError\":";
    json += port.lastError ? "{\"time\":" + JsonString(port.lastError->time) +
                                 ",\"text\":" + JsonString(port.lastError->text) + "}"
                           : "null";
    return json + "}";
}

}  // namespace

Result<StatusReport> ReadStatusReport(const std::string& installFolder, const LocalTime& today) {
    const DataFolder data =
        LoadDataFolder(installFolder, IOPathChoice::Last, MissingSetPath::UseEmpty);
    if (!data.error.empty()) return Error{"cannot read SetPath.xml: " + data.error};
    if (Trim(data.folder).empty()) {
        return Error{"no data folder: SetPath.xml in " + installFolder +
                     " is missing or names no IOPath"};
    }
    StatusReport report;
    report.dataFolder = data.folder;
    for (const int port : ConfiguredPorts(installFolder)) {
        report.ports.push_back(ReadPortReport(installFolder, data.folder, port, today));
    }
    report.routing.startFlag = StartFlagExists(installFolder, "PORTCOM0");
    report.routing.engine = ProbeEngine(installFolder, "PORTCOM0");
    report.routing.queued = ListXmlFiles(RoutingQueueFolder(data.folder)).size();
    report.bridge = ReadBridgeReport(installFolder);
    return report;
}

namespace {

// The database bridge, where this machine has one: its state and whether it runs.
std::string JsonBridge(const std::optional<BridgeReport>& bridge) {
    if (!bridge) return "";
    const BridgeStatus& s = bridge->status;
    return ",\"bridge\":{\"machine\":" + JsonString(s.machine) + JsonEngine(bridge->process) +
           ",\"connected\":" + (s.connected ? "true" : "false") +
           ",\"claimed\":" + std::to_string(s.claimed) +
           ",\"resultsPending\":" + std::to_string(s.resultsPending) +
           ",\"inboxPending\":" + std::to_string(s.inboxPending) +
           ",\"error\":" + (s.error.empty() ? std::string("null") : JsonString(s.error)) + "}";
}

}  // namespace

std::string FormatStatusText(const StatusReport& report) {
    std::string text;
    if (report.ports.empty()) text += "no port configured (no Settings/PortCOM<n>.xml)\n";
    for (const PortReport& port : report.ports) {
        text += PortLine(port);
    }
    text += "COM0 (routing): " + RoutingText(report.routing) + EngineText(report.routing.engine) +
            " | queued " + std::to_string(report.routing.queued) + "\n";
    if (report.bridge) text += FormatBridgeLine(*report.bridge) + "\n";
    return text;
}

std::string FormatStatusJson(const StatusReport& report) {
    std::string json = "{\"dataFolder\":" + JsonString(report.dataFolder) + ",\"ports\":[";
    for (size_t i = 0; i < report.ports.size(); ++i) {
        if (i > 0) json += ',';
        json += JsonPort(report.ports[i]);
    }
    json += "],\"routing\":{" + JsonEngine(report.routing.engine).substr(1) +
            ",\"startFlag\":" + (report.routing.startFlag ? "true" : "false") +
            ",\"queued\":" + std::to_string(report.routing.queued) + "}" +
            JsonBridge(report.bridge) + "}\n";
    return json;
}

}  // namespace tolvo::engine
