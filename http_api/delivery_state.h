// Whether a sent message was delivered, from its delivery record gLogs/PortCOM<n>/Rpt/<name>:
// the record of the same name as the sent log record, root `Msg` with `DlvState` (Delivered,
// Failed, Pending). This server reads delivery through this one function.
#pragma once
#include <optional>
#include <string>

namespace tolvo::http_api {

// The DlvState of the message's delivery record; none while there is no such record.
std::optional<std::string> DeliveryStateOf(const std::string& dataFolder,
                                           const std::string& portKey,
                                           const std::string& recordName);

}  // namespace tolvo::http_api
