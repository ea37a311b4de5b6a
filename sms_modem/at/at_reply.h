// Reading one command's answer from the bytes a modem sends, however they are split across
// reads: lines, the "> " prompt of AT+CMGS, the final result; echo and unsolicited result
// codes are left out of the answer (the codes are handed to a sink, when one is given). Pure:
// bytes in, state out, no port.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sms_modem/at/at_result.h"

namespace tolvo::at {

// A code the modem sent on its own (+CMTI: "SM",3), with the line that follows it for the codes
// that have one (the PDU of +CDS: and +CMT:).
struct Unsolicited {
    std::string line;
    std::string data;
};

struct AtReply {
    std::vector<std::string> lines;  // the information lines, in order, without line ends
    FinalResult final;
};

// The most one answer may hold. A modem gone wrong can send without end; what passes a bound
// is an error of the command, found while reading, so nothing beyond the bound is held.
struct AnswerLimits {
    size_t lineChars = 2048;        // the longest line (echo and unsolicited codes included)
    size_t lines = 256;             // information lines
    size_t totalChars = 64 * 1024;  // information lines together, without line ends
};

class AtReplyReader {
  public:
    enum class State {
        Waiting,  // no final result yet (and no prompt when one is expected)
        Prompt,   // the "> " prompt arrived: send the data, then call ExpectFinal()
        Final,    // reply() is complete
        TooLong,  // the answer passed a bound of its AnswerLimits; see LimitPassed()
    };
    enum class Prompt { No, Expected };

    // `command` as it was written, without "\r": its echo is left out of the lines.
    explicit AtReplyReader(std::string command, Prompt prompt = Prompt::No,
                           AnswerLimits limits = {});

    // Takes the next bytes. Bytes after the final result are kept for LeftOver().
    void Feed(std::string_view bytes);
    // After the prompt: the data written (its echo is left out too), then wait for the final.
    void ExpectFinal(std::string data);
    // Where the unsolicited codes that come in the middle of the answer go; none: dropped.
    void CollectUnsolicited(std::vector<Unsolicited>* sink) { unsolicited_ = sink; }

    State state() const { return state_; }
    const AtReply& reply() const { return reply_; }
    // Bytes that came after the final result (the start of an unsolicited code, say).
    const std::string& LeftOver() const { return pending_; }
    // Bytes that cannot be part of any answer (control codes, non-ASCII noise).
    size_t NoiseBytes() const { return noise_; }
    // True when anything but echo and unsolicited codes arrived: tells a garbled or cut
    // answer from no answer at all when the final result does not come.
    bool HeardAnswer() const;
    // A sample of what arrived, printable, for error messages.
    std::string Sample() const;
    // TooLong: the bound passed, for error messages ("more than 76 lines").
    const std::string& LimitPassed() const { return limitPassed_; }

  private:
    void TakeLine(std::string line);
    bool TakePrompt();
    void PassLimit(std::string what);

    std::string command_;
    std::string prefix_;
    std::string data_;
    Prompt prompt_;
    AnswerLimits limits_;
    State state_ = State::Waiting;
    AtReply reply_;
    std::string pending_;
    bool skipDataLine_ = false;
    size_t noise_ = 0;
    size_t answerChars_ = 0;
    std::string sample_;
    std::string limitPassed_;
    std::vector<Unsolicited>* unsolicited_ = nullptr;
};

// The whole answer to `command` in one text: the reply, or why it is not one (no final
// result, a final that is not OK). For tests and the fuzzer.
struct ParsedReply {
    std::optional<AtReply> reply;  // set when a final OK arrived
    std::string error;             // set otherwise
};
ParsedReply ParseReply(std::string_view command, std::string_view text, AnswerLimits limits = {});

}  // namespace tolvo::at
