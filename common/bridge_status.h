// The database bridge's state as the status command and the console show it: a small file
// `PGBridgeStatus.xml` in the installation folder that the bridge replaces whole at each change,
// and the bridge's lock (the engines' lock rule, argument "PGBridge"), which says whether it
// still runs.
#pragma once

#include <optional>
#include <string>

#include "common/engine_lock.h"
#include "common/result.h"

namespace tolvo {

// The argument under which the bridge takes its lock (tolvoGSM-PGBRIDGE.lock).
inline constexpr const char* kBridgeLockArgument = "PGBridge";

struct BridgeStatus {
    std::string machine;
    bool connected = false;
    long claimed = 0;         // rows of this machine waiting for their result
    long resultsPending = 0;  // results in the logs not yet written back
    long inboxPending = 0;    // received records not yet in the inbox table
    long roundTrips = 0;      // statements sent since the bridge started
    long rowsSent = 0;        // results "sent" written back since the bridge started
    std::string error;        // the last connection or statement error; empty when none
    std::string updated;      // "yyyy-MM-dd HH:mm:ss" local time
};

std::string BridgeStatusPath(const std::string& installFolder);

Status WriteBridgeStatus(const std::string& installFolder, const BridgeStatus& status);
// Nothing when the bridge never wrote its file (no bridge on this machine).
Result<std::optional<BridgeStatus>> ReadBridgeStatus(const std::string& installFolder);

// What the status command shows of the bridge: its file and its lock together.
struct BridgeReport {
    BridgeStatus status;
    EngineLiveness process;
};
std::optional<BridgeReport> ReadBridgeReport(const std::string& installFolder);

// One line: "Bridge gw1: connected, 12 rows claimed, 0 results pending" or "... not running".
std::string FormatBridgeLine(const BridgeReport& report);

}  // namespace tolvo
