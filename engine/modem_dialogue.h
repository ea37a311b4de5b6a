// The engine's own dialogue with its modem over the serial line: the start-up
// (`CreateCOMConn`) and the periodic signal check (`CalculateFieldStrength`).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/port_files.h"
#include "engine/end_request.h"
#include "engine/engine_reporter.h"
#include "engine/mod_comm.h"
#include "sms_modem/at/at_reply.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {

// The signal strength in percent from an answer holding "+CSQ:": round((rssi - 1) * 100 / 30),
// not clamped (99, "unknown", gives 327). Empty when the rssi is not a number.
std::optional<long> SignalValue(std::string_view answer);

// Identity answers as the modem information file keeps them: upper-cased, without the echoed
// command, the final OK and any unsolicited code that came meanwhile.
std::string CleanIdentityAnswer(std::string_view answer, std::string_view command);
// The operator name: the third field of +COPS:, without quotes; empty when the answer has no
// comma; nullopt when it has fewer than three fields.
std::optional<std::string> OperatorName(std::string_view answer);

// An answer as a failure text quotes it: its lines without the echo (which may hold a PIN) and
// the blank ones, joined by blanks, control bytes shown as "?", cut after 80 characters.
std::string AnswerGist(std::string_view answer);

// Whether the answer says the SIM is busy (still initialising after power-on): +CME ERROR: 14
// or +CMS ERROR: 314, numeric or verbose.
bool SimBusy(std::string_view answer);

// "baud=19200 parity=N data=8 stop=1" from the port settings.
std::string LineSettingsText(const PortSettings& settings);

// How long a step of the dialogue waits for its final result code before it takes what has
// arrived: 10 s, the time a SIM can take over AT+CPIN? or AT+CPMS while it initialises (2 s
// seen on a modem emulator, several seconds on real modems after power-on), or RD1 when that
// is longer.
std::chrono::milliseconds AnswerBound(const DialogueWaits& waits);

// One command's answer as it arrives in reads of any split. Complete once a whole line holding
// a final result code has come (OK, ERROR, +CME ERROR: n, +CMS ERROR: n and the other finals
// of the AT layer); the echo and unsolicited lines before it do not complete it. The text is
// everything read, echo included, as the answer tests look at it; it is bounded, and an
// answer that reaches the bound is complete too.
class AnswerCollector {
  public:
    static constexpr size_t kMaxAnswer = 4096;

    explicit AnswerCollector(std::string command) : reader_(std::move(command)) {}
    void Take(std::string_view bytes);
    bool Complete() const;
    const std::string& text() const { return text_; }

  private:
    at::AtReplyReader reader_;
    std::string text_;
};

// A PIN as AT+CPIN= takes it: a quoted string (TS 27.007 <pin>). Empty when the PIN holds a
// quote or a control character, which would end the string or the command line early.
std::optional<std::string> PinCommand(std::string_view pin);

class ModemDialogue {
  public:
    // `portArgument` names the signal file. Every wait ends early when `end` finds a reason
    // to end the engine; the line is then cleaned up and nothing is reported, unless the line
    // itself failed meanwhile.
    ModemDialogue(CommPorts& comm, EngineReporter& reporter, const PortSettings& settings,
                  DialogueWaits waits, std::string portArgument, EndRequest& end);

    // Brings the modem up; false when it did not come up (the status says why) or when it
    // stopped because the engine is to end (Stopped()).
    bool CreateCOMConn();
    bool Stopped() const { return ended_; }
    // The SIM refused the PIN or wants its PUK: trying again would only use up its tries.
    bool PinRefused() const { return pinRefused_; }
    // For a port that waits for its lost modem: the dialogue writes no status, alert or log
    // record; failure() says why it did not come up.
    void ReportNothing() { quiet_ = true; }
    // Why the last start-up failed, naming the device: "cannot open COM2 (/dev/ttyUSB3): No such
    // file or directory".
    const std::string& failure() const { return failure_; }
    // One signal check; failures are only reported.
    void CalculateFieldStrength();
    // One signal check over the engine's modem session, which holds the line; failures are
    // reported as the check over the engine's own port reports them.
    void CalculateFieldStrength(sms::SmsModem& modem);

  private:
    struct Texts {  // what a failure shows, writes as status, and logs
        std::string box, status, log;
    };

    bool Open();
    bool Send(const std::string& command);
    // Reads until the answer to `command` is complete or AnswerBound passes: the bytes read
    // (0 when none came), or -1 when a read failed (`answer` keeps what came before). Sets
    // `ended_` when the engine is to end. With `readAwayLate`, an answer still incomplete is
    // then read on, up to AnswerBound once more, and dropped: late bytes belong to this step,
    // not the next.
    int ReadAnswer(const std::string& command, std::string& answer, bool readAwayLate = true);
    // Takes what arrives until `collector` is complete or AnswerBound passes: 0, or -1 when a
    // read failed. Sets `ended_` when the engine is to end.
    int Collect(AnswerCollector& collector);
    void CleanUp();
    void ShowStatus(std::string_view text);
    // Shows, logs and keeps `texts`, each followed by `detail`: what failed, naming the device.
    bool Fail(const Texts& texts, const std::string& detail = {});
    std::string OpenFailure() const;
    std::string LineFailure() const;
    // "COM2 (/dev/ttyUSB3) answered AT with "ERROR"", or that no answer came.
    std::string Answered(std::string_view what, const std::string& answer) const;
    // Asks `command` again while the SIM answers that it is busy, for up to 60 s; `answer` and
    // `read` are then the last answer. False when the dialogue is over (failed or stopped).
    bool WaitWhileSimBusy(const std::string& command, std::string_view name, std::string& answer,
                          int& read, std::string_view failureStatus);
    // The engine is to end: the line is cleaned up, nothing is reported.
    bool Stop();
    Texts CommandFailure(std::string_view command, bool write, std::string_view status) const;
    // Writes `command`, shows `status` (when not empty) and reads its answer; on a failed
    // write or read it fails with the texts for `command`.
    bool Exchange(const std::string& command, std::string& answer, std::string_view status,
                  std::string_view failureStatus);
    bool ReadNetworkAndFinish(std::string_view failureStatus);
    bool CheckPin();
    bool SendPin();
    bool StoreSignal(std::string_view answer);
    void StoreModemInfo(const std::string& operatorAnswer);

    CommPorts& comm_;
    EngineReporter& reporter_;
    const PortSettings& settings_;
    DialogueWaits waits_;
    std::string portArgument_;
    EndRequest& end_;
    bool ended_ = false;
    bool pinRefused_ = false;
    bool quiet_ = false;
    std::string failure_;
    std::string port_;         // P: the ComPort value
    std::string device_;       // "COM2 (/dev/ttyUSB3)"
    int number_ = 0;           // its serial port number
    std::string identity_[4];  // manufacturer, model, revision and IMEI answers
};

}  // namespace tolvo::engine
