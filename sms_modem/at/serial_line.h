// The bytes of one serial device: opened exclusively (flock plus TIOCEXCL, like the engine's
// own line), raw 8N1 at the asked speed, closed when the object goes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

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

// What the dialogue needs from a line; tests give a scripted one.
class AtTransport {
  public:
    virtual ~AtTransport() = default;
    // All of `bytes` before the deadline.
    virtual WriteOutcome Write(std::string_view bytes, Deadline deadline) = 0;
    // What has arrived, waiting until the deadline for the first byte.
    virtual ReadOutcome Read(Deadline deadline) = 0;
};

class SerialLine final : public AtTransport {
  public:
    // Errors are the system's text ("Device or resource busy", "No such file or directory").
    static Result<SerialLine> Open(const std::string& path, int baud);

    SerialLine(SerialLine&& other) noexcept;
    SerialLine& operator=(SerialLine&& other) noexcept;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;
    ~SerialLine() override;

    WriteOutcome Write(std::string_view bytes, Deadline deadline) override;
    ReadOutcome Read(Deadline deadline) override;

  private:
    explicit SerialLine(int fd) : fd_(fd) {}
    void Close();
    UniqueFd fd_;
    // True once this line set TIOCEXCL: only then may closing it clear the flag, which a
    // refused opener would otherwise take away from the line's holder.
    bool exclusive_ = false;
};

}  // namespace tolvo::at
