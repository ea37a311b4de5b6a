#include "sms_modem/at/serial_transport.h"

namespace tolvo::at {
namespace {

ReadStatus StatusOf(LineStatus status) {
    switch (status) {
        case LineStatus::Done:
            return ReadStatus::Data;
        case LineStatus::Timeout:
            return ReadStatus::Timeout;
        case LineStatus::HangUp:
            return ReadStatus::HangUp;
        case LineStatus::Failed:
            break;
    }
    return ReadStatus::Failed;
}

}  // namespace

WriteOutcome SerialTransport::Write(std::string_view bytes, Deadline deadline) {
    const LineOutcome written = line_.Write(bytes, deadline);
    return {StatusOf(written.status), written.error};
}

ReadOutcome SerialTransport::Read(Deadline deadline) {
    char buffer[1024];
    const LineOutcome read = line_.Read(buffer, sizeof buffer, deadline);
    return {StatusOf(read.status), std::string(buffer, read.count), read.error};
}

}  // namespace tolvo::at
