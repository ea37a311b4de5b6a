// Framing of what a client types at the modem: command lines ended by CR, and after the
// "> " prompt of AT+CMGS a PDU ended by Ctrl-Z (or cancelled by ESC).
#pragma once

#include <optional>
#include <string>

namespace tolvo::modem_sim {

struct InputEvent {
    enum class Kind { CommandLine, Pdu, PduCancelled };
    Kind kind = Kind::CommandLine;
    std::string text;
    bool tooLong = false;  // the line or PDU overflowed; text holds only its start
};

class LineReader {
  public:
    // Longest command line and PDU text kept; real modems have small buffers too.
    static constexpr std::size_t kMaxCommandLine = 1024;
    static constexpr std::size_t kMaxPduText = 1024;

    // One byte from the client; an event when the byte completes a line or a PDU. Bytes may
    // come one at a time or in any split.
    std::optional<InputEvent> Push(char byte);

    // After the prompt: the next bytes are a PDU.
    void ExpectPdu();
    // Client gone: forget any partial input.
    void Reset();
    bool ExpectingPdu() const { return expectingPdu_; }

  private:
    std::optional<InputEvent> PushCommandByte(char byte);
    std::optional<InputEvent> PushPduByte(char byte);
    InputEvent Take(InputEvent::Kind kind);

    std::string buffer_;
    bool tooLong_ = false;
    bool expectingPdu_ = false;
};

}  // namespace tolvo::modem_sim
