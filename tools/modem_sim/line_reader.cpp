#include "tools/modem_sim/line_reader.h"

namespace tolvo::modem_sim {
namespace {
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
}  // namespace

std::optional<InputEvent> LineReader::Push(char byte) {
    return expectingPdu_ ? PushPduByte(byte) : PushCommandByte(byte);
}

void LineReader::ExpectPdu() {
    buffer_.clear();
    tooLong_ = false;
    expectingPdu_ = true;
}

void LineReader::Reset() {
    buffer_.clear();
    tooLong_ = false;
    expectingPdu_ = false;
}

InputEvent LineReader::Take(InputEvent::Kind kind) {
    InputEvent event{kind, std::move(buffer_), tooLong_};
    Reset();
    return event;
}

std::optional<InputEvent> LineReader::PushCommandByte(char byte) {
    if (byte == kCarriageReturn) return Take(InputEvent::Kind::CommandLine);
    if (byte == kBackspace || byte == kDelete) {
        if (!buffer_.empty() && !tooLong_) buffer_.pop_back();
        return std::nullopt;
    }
    // Line feeds after CR, stray Ctrl-Z/ESC and other control bytes are not part of a command.
    if (static_cast<unsigned char>(byte) < 0x20 || byte == kLineFeed) return std::nullopt;
    if (buffer_.size() >= kMaxCommandLine) {
        tooLong_ = true;
        return std::nullopt;
    }
    buffer_.push_back(byte);
    return std::nullopt;
}

std::optional<InputEvent> LineReader::PushPduByte(char byte) {
    if (byte == kCtrlZ) return Take(InputEvent::Kind::Pdu);
    if (byte == kEscape) return Take(InputEvent::Kind::PduCancelled);
    // Clients differ in whether they end the hex with CR LF before Ctrl-Z.
    if (byte == kCarriageReturn || byte == kLineFeed || byte == ' ' || byte == '\t') {
        return std::nullopt;
    }
    if (buffer_.size() >= kMaxPduText) {
        tooLong_ = true;
        return std::nullopt;
    }
    buffer_.push_back(byte);
    return std::nullopt;
}

}  // namespace tolvo::modem_sim
