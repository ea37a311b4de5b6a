// The delivery record of a sent message (gLogs/PortCOMn/Rpt/<name of its sent log record>),
// read for its state by the programs that show or pass on what became of a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// `DlvState` of a delivery record: "Delivered", "Failed", "Pending", or "Unmatched" for a
// status report that matched no message.
inline constexpr std::string_view kDeliveredState = "Delivered";
inline constexpr std::string_view kFailedState = "Failed";
inline constexpr std::string_view kPendingState = "Pending";
inline constexpr std::string_view kUnmatchedState = "Unmatched";

// The DlvState of the record at `path`; empty when it is missing, no regular file or no record.
std::optional<std::string> ReadDeliveryState(const std::string& path);

// The state of the message whose sent log record (or queued record) was named `recordName`, on
// the port `portKey` ("COM3"); empty when no delivery record of that name is there. A name
// with a "/" names no record.
std::optional<std::string> DeliveryStateOf(const std::string& dataFolder, std::string_view portKey,
                                           const std::string& recordName);

}  // namespace tolvo
