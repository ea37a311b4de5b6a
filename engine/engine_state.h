// The run state of one engine process, loaded once at start.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "common/port_files.h"
#include "common/record_names.h"
#include "engine/delivery_reports.h"
#include "engine/engine_config.h"
#include "engine/event_programs.h"
#include "engine/send_tries.h"
#include "engine/undeleted_records.h"

namespace tolvo::engine {

struct PortFolders {
    std::string received;     // Msgs/PortCOMn/IN
    std::string queue;        // Msgs/PortCOMn/OUT, or Msgs/PortCOM0/OUT for routing
    std::string failed;       // gLogs/PortCOMn/Err
    std::string systemLog;    // gLogs/PortCOMn/Sys
    std::string receivedLog;  // gLogs/PortCOMn/IN
    std::string sentLog;      // gLogs/PortCOMn/OUT
    std::string incomplete;   // Msgs/PortCOMn/.incomplete: parts of long messages held
    // gLogs/PortCOMn/Rpt: delivery records
    std::string deliveryReports;
    // Msgs/PortCOMn/.reports: sent parts awaiting a status report
    std::string awaitingReports;
};

struct EngineState {
    std::string installFolder;
    std::string portArgument;  // trimmed, as given: portCOM3, PORTCOM0
    std::string portKey;       // COM3, COM0
    std::string settingsFile;
    std::string dataFolder;
    PortFolders folders;
    PortSettings settings;
    DialogueWaits waits;
    KeywordList keywords;
    InvalidKeySettings invalidKey;
    std::string ignoreFlag;
    RoutingRules routing;
    EngineRecordCounter counter;
    // The receive phase's failure last said in the system log: said again only when it
    // changes, after a phase that read the memory.
    std::string receiveError;
    // Sent or tried records that could not be deleted: while there are any, nothing is sent.
    UndeletedRecords undeleted;
    // Records refused for a passing reason, waiting for another try (SendRetries above 0).
    SendTries sendTries;
    // Why sending waits, as last said (empty while it goes on): said once when it starts
    // waiting and once when it goes on.
    std::string sendHeld;
    // Held messages that were handled but whose file could not be removed: never handled again,
    // their removal tried again at every phase.
    std::set<std::string> handledHeld;
    // The programs run on what happens to a message; null when none are set.
    std::shared_ptr<EventPrograms> events;
    // Sent parts awaiting a status report, read from its file once it is needed.
    AwaitingReports awaitingReports;

    bool IsRouting() const { return AsciiUpperArgument() == "PORTCOM0"; }
    std::string AsciiUpperArgument() const;
};

// The port key of a port argument: upper-cased, every "PORT" removed, trimmed.
std::string PortKeyOf(std::string_view portArgument);

}  // namespace tolvo::engine
