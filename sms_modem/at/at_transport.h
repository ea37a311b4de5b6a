// What the AT dialogue needs from a line: bytes out and in, with deadlines. The serial device
// gives SerialTransport; tests give a scripted one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tolvo::at {

using Deadline = std::chrono::steady_clock::time_point;

enum class ReadStatus {
    Data,     // some bytes arrived
    Timeout,  // nothing before the deadline
    HangUp,   // the other end closed (a pseudo-terminal's master, a USB modem unplugged)
    Failed,   // any other error; see `error`
};

struct WriteOutcome {
    ReadStatus status = ReadStatus::Data;  // Data: everything was written
    int error = 0;                         // errno when Failed
};

struct ReadOutcome {
    ReadStatus status = ReadStatus::Timeout;
    std::string bytes;
    int error = 0;  // errno when Failed
};

class AtTransport {
  public:
    virtual ~AtTransport() = default;
    // All of `bytes` before the deadline.
    virtual WriteOutcome Write(std::string_view bytes, Deadline deadline) = 0;
    // What has arrived, waiting until the deadline for the first byte.
    virtual ReadOutcome Read(Deadline deadline) = 0;
};

}  // namespace tolvo::at
