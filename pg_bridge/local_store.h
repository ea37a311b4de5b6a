// What the bridge reads and writes on this machine: the ports that can take rows, the records
// it queues (staged first in a hidden folder of the port), the logs that hold their results,
// and the received records.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::bridge {

struct LocalPort {
    int port = 0;
    std::string key;       // "COM3"
    bool running = false;  // its engine holds its lock
    bool logs = false;     // its Log setting keeps sent logs: without them no result comes back
    bool sends = false;    // its Func sends (1 or 3)
    size_t queued = 0;     // records in Msgs/PortCOM<n>/OUT
};

// The ports with a settings file (1 to 24), each with its engine's state and queue.
std::vector<LocalPort> ReadLocalPorts(const std::string& installFolder,
                                      const std::string& dataFolder);

// "DB" + the row's id in twelve digits + ".xml": a name no other producer gives, in row order.
std::string OutboxRecordName(long long id);
// The row of a record name of that form, also in the numbered form a log record takes when
// its name is taken (DB000000000042_001.xml); nothing for any other name.
std::optional<long long> OutboxIdOf(std::string_view name);

// The rows whose records are in `folder` (names of the form above); empty for a missing folder.
std::set<long long> OutboxIdsIn(const std::string& folder);
// The same, with the record name that holds each (the first in name order).
std::vector<std::pair<long long, std::string>> OutboxRecordsIn(const std::string& folder);

// Msgs/PortCOM<n>/.bridge, beside the queue: the records written but not yet committed, one
// folder per batch.
std::string StageFolder(const std::string& dataFolder, int port);

// gLogs/PortCOM<n>/Rpt.
std::string DeliveryFolder(const std::string& dataFolder, std::string_view portKey);

// A "yyyy-MM-dd HH:mm:ss" local time as seconds since 1970; nothing for another text.
std::optional<long long> EpochOfLocalTime(std::string_view text);

struct ReceivedMessage {
    std::string name;  // the record's file name
    std::string sender;
    std::string text;   // as received (OrigTxt) where the record has it, else MsgTxt
    std::string upper;  // MsgTxt: the upper-cased text
    std::string msgTime;
};

// A received record of Msgs/PortCOM<n>/IN.
Result<ReceivedMessage> ReadReceivedMessage(const std::string& path);

}  // namespace tolvo::bridge
