// One command at a time over a transport: write it, read until its final result or the
// deadline. Failures keep their kind and the device's own code, so the caller can explain
// them in its own words.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sms_modem/at/at_reply.h"
#include "sms_modem/at/at_transport.h"

namespace tolvo::at {

enum class AtFailure {
    NoAnswer,     // nothing but echo came before the deadline
    Garbled,      // bytes came, but no final result among them before the deadline
    HangUp,       // the line closed
    LineError,    // the line failed to read or write
    Refused,      // a final result other than OK; see AtError::final
    TooLong,      // the answer passed a bound of its AnswerLimits; `detail` names the bound
    Interrupted,  // the caller asked to stop (StopWhen) before the answer came
};

struct AtError {
    AtFailure failure = AtFailure::NoAnswer;
    std::string command;  // the command as written, without "\r"
    FinalResult final;    // Refused: what the modem said
    std::string detail;   // LineError: the system's text; Garbled: a sample of what came
    // RunWithData: the data went out (whole or in part) before the failure, so the modem may
    // have acted on it.
    bool dataSent = false;
};

// A value or an AtError.
template <typename T>
class AtResult {
  public:
    AtResult(T value) : state_(std::move(value)) {}
    AtResult(AtError error) : state_(std::move(error)) {}
    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<T>(state_); }
    const T* operator->() const { return &value(); }
    const AtError& error() const { return std::get<AtError>(state_); }

  private:
    std::variant<T, AtError> state_;
};

class AtChat {
  public:
    explicit AtChat(AtTransport& transport) : transport_(transport) {}

    // Asked whenever a wait for the modem has gone 100 ms without a byte, and before the
    // command and the data of RunWithData: once it says true, the wait ends with Interrupted
    // (RunWithData writes nothing more but ESC). Only the wait for the final result after the
    // data goes on up to 5 s more: a modem that took a message answers within seconds, and a
    // message cut off there is left in doubt (dataSent). Empty: never.
    void StopWhen(std::function<bool()> asked) { stopAsked_ = std::move(asked); }

    // `command` + "\r"; the reply when the final result is OK. Reading stops as soon as the
    // answer passes `limits`. A command whose final result does not come within `timeout`
    // fails, but the modem may still be working on it: what it still sends of that answer is
    // read away, up to its final result or `timeout` once more, so a late answer is never
    // taken for the answer to the next command.
    AtResult<AtReply> Run(const std::string& command, std::chrono::milliseconds timeout,
                          const AnswerLimits& limits = {});

    // "AT" until the modem answers, each try waiting up to a second, all within `timeout`:
    // a modem waking up (or autobauding) may lose the first bytes after the line opens.
    // When a later try was answered, late answers to the earlier ones are read away.
    AtResult<AtReply> Synchronise(std::chrono::milliseconds timeout);
    // Synchronise after a command whose answer did not come whole: what the modem still sends
    // of it is read away first, so a late "OK" is not taken for the answer to the next command.
    AtResult<AtReply> Resynchronise(std::chrono::milliseconds timeout);

    // AT+CMGS style: `command` + "\r", wait for the "> " prompt, then `data` + Ctrl-Z and
    // wait for the final result. Each wait may take `timeout`. Without a prompt the data is
    // not sent, and an OK without one is Garbled (a late answer to an earlier command: the
    // data did not go out); a prompt that is never followed by a final result is ended with
    // ESC so the modem does not stay in input mode. A wait that ends without its final result
    // reads the late answer away as Run does; a prompt that comes then, after the ESC, gets an
    // ESC of its own.
    AtResult<AtReply> RunWithData(const std::string& command, const std::string& data,
                                  std::chrono::milliseconds timeout);

    // Between commands: reads what the modem says on its own, waiting up to `deadline` for
    // the first byte and then a little more for the end of a line begun (and for the PDU line
    // of +CDS: and +CMT:). Data (something came), Timeout (nothing), HangUp or Failed.
    ReadStatus ReadUnsolicited(Deadline deadline);
    // The unsolicited codes that came since the last call, in the middle of answers or between
    // commands, in order; a late final result or noise between commands is no code.
    std::vector<Unsolicited> TakeUnsolicited() { return std::exchange(unsolicited_, {}); }

  private:
    enum class Wait { Prompt, Final };
    void TakeIdleBytes(std::string_view bytes);
    void TakeIdleLine(std::string line);
    // Run without reading a late answer away: for the short tries of Synchronise.
    AtResult<AtReply> RunOnce(const std::string& command, std::chrono::milliseconds timeout,
                              const AnswerLimits& limits);
    // Reads until the reader reaches `until` (or a final result) or the deadline. Asked to stop,
    // it goes on for `graceAfterStop` (within the deadline) before it is Interrupted.
    AtResult<AtReply> ReadUntil(AtReplyReader& reader, Wait until, Deadline deadline,
                                std::chrono::milliseconds graceAfterStop = {});
    // What the transport gives before the deadline; none when the caller asked to stop first.
    std::optional<ReadOutcome> Read(Deadline deadline);
    bool StopAsked() const { return stopAsked_ && stopAsked_(); }
    // After `failed`, a wait that gave up on its final result: reads and drops what the modem
    // still sends up to a final result or the deadline, then what follows it at once.
    // `pending` holds the bytes that came but were not taken (a line begun). Interrupted when
    // asked to stop meanwhile, else `failed`.
    AtError ReadAwayLateAnswer(AtError failed, std::string pending, Deadline deadline);
    AtResult<AtReply> Finish(const AtReplyReader& reader);
    AtError Failure(AtFailure failure, const std::string& detail = "") const;
    // The failure of a write, or none when everything was written.
    std::optional<AtError> WriteAll(const std::string& bytes, Deadline deadline);

    void Drain(std::chrono::milliseconds quiet);
    // ESC: ends the modem's input mode of AT+CMGS, if it is in it.
    void WriteEscape();

    AtTransport& transport_;
    std::function<bool()> stopAsked_;
    std::string command_;
    // Bytes after the last final result: the start of whatever the modem says next.
    std::string leftOver_;
    std::vector<Unsolicited> unsolicited_;
    std::string idleLine_;          // a line begun between commands
    bool idleDataAwaited_ = false;  // the last code has a line of its own still to come
};

}  // namespace tolvo::at
