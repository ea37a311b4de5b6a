// The --log file: one JSON object per line for every PDU a modem accepted with AT+CMGS.
#pragma once

#include <chrono>
#include <string>

#include "common/result.h"
#include "tools/modem_sim/pdu_adapter.h"
#include "common/unique_fd.h"

namespace tolvo::modem_sim {

// {"link":..,"pdu":..,"to":..,"text":..,"coding":..,"udh":{..}|null,"time":..} without the
// line break. time: ISO-8601 local time with milliseconds and zone offset.
std::string FormatLogLine(const std::string& link, const AcceptedPdu& pdu,
                          std::chrono::system_clock::time_point time);

// "2026-12-24T03:52:07.123+01:00".
std::string IsoTime(std::chrono::system_clock::time_point time);

class SentLog {
  public:
    // Appends to the file, creating it when missing.
    Status Open(const std::string& path);
    // One whole line per write, so readers never see half a line.
    Status Append(const std::string& line);

  private:
    UniqueFd fd_;
};

}  // namespace tolvo::modem_sim
