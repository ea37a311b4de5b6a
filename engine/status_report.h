// tolvoGSM --status: what every configured port and the routing engine are doing, read from
// the files the engines write, so it can be asked while they run (it writes and locks nothing).
// Whether an engine runs comes from its lock (common/engine_lock.h), never from its start flag
// or status: an engine that was killed leaves both behind.
//
// "Today" counts the log records whose files were written today (their modification date): a
// failed record keeps the queued record's name and MsgTime, and a sent log the queued record's
// name, so neither names nor record times tell when the attempt was. The writers keep that count
// per day beside each log (common/log_day_count.h), so it is read without listing the folder;
// a folder without counts is counted by its files' times.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/bridge_status.h"
#include "common/clock.h"
#include "common/engine_lock.h"
#include "common/port_files.h"
#include "common/result.h"

namespace tolvo::engine {

struct LastError {
    std::string time;  // LogTime of the newest system log record
    std::string text;  // its report on one line
};

struct PortReport {
    int port = 0;
    std::string key;             // "COM3"
    std::string status;          // Status of Settings/PortCOM3.xml
    std::string settingsError;   // why that file could not be read; empty when it could
    bool startFlag = false;      // StartportCOM3.sch present
    EngineLiveness engine;       // whether an engine holds the port's lock, and which
    std::optional<long> signal;  // percent, from SettingsFS
    std::optional<ModemInfo> modem;
    size_t queued = 0;
    size_t sentToday = 0;
    size_t failedToday = 0;
    size_t receivedToday = 0;
    // Delivery records (Rpt) that reached "Delivered" or "Failed" today.
    size_t deliveredToday = 0;
    size_t undeliveredToday = 0;
    std::optional<LastError> lastError;
};

struct RoutingReport {
    bool startFlag = false;  // StartPORTCOM0.sch present
    EngineLiveness engine;
    size_t queued = 0;
};

struct StatusReport {
    std::string dataFolder;
    std::vector<PortReport> ports;  // by port number
    RoutingReport routing;
    std::optional<BridgeReport> bridge;  // where PGBridgeStatus.xml says this machine has one
};

// The ports are those with a settings file Settings/PortCOM<n>.xml (1 to 24). Fails only when
// SetPath.xml names no readable data folder.
Result<StatusReport> ReadStatusReport(const std::string& installFolder, const LocalTime& today);

// The ports with a settings file Settings/PortCOM<n>.xml (1 to 24), in order.
std::vector<int> ConfiguredPorts(const std::string& installFolder);

// One line per port, then one for the routing engine.
std::string FormatStatusText(const StatusReport& report);
// One JSON object on one line, for monitoring systems.
std::string FormatStatusJson(const StatusReport& report);

}  // namespace tolvo::engine
