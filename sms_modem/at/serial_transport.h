// The AT dialogue over the system's serial line (common/serial_line.h), which owns the device:
// exclusive open, the port's settings, deadlines and hang-ups.
#pragma once

#include <utility>

#include "common/serial_line.h"
#include "sms_modem/at/at_transport.h"

namespace tolvo::at {

class SerialTransport final : public AtTransport {
  public:
    explicit SerialTransport(SerialLine line) : line_(std::move(line)) {}

    WriteOutcome Write(std::string_view bytes, Deadline deadline) override;
    ReadOutcome Read(Deadline deadline) override;
    int Descriptor() const { return line_.Descriptor(); }

  private:
    SerialLine line_;
};

}  // namespace tolvo::at
