// The engine's own dialogue with its modem over the serial line: the start-up
// (`CreateCOMConn`) and the periodic signal check (`CalculateFieldStrength`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/port_files.h"
#include "engine/engine_reporter.h"
#include "engine/mod_comm.h"

namespace tolvo::engine {

// The signal strength in percent from an answer holding "+CSQ:": round((rssi - 1) * 100 / 30),
// not clamped (99, "unknown", gives 327). Empty when the rssi is not a number.
std::optional<long> SignalValue(std::string_view answer);

// Identity answers as the modem information file keeps them: upper-cased, without the echoed
// command and without the final OK.
std::string CleanIdentityAnswer(std::string_view answer, std::string_view command);
// The operator name: the third field of +COPS:, without quotes; empty when the answer has no
// comma; nullopt when it has fewer than three fields.
std::optional<std::string> OperatorName(std::string_view answer);

// "baud=19200 parity=N data=8 stop=1" from the port settings.
std::string LineSettingsText(const PortSettings& settings);

class ModemDialogue {
  public:
    // `portArgument` names the signal file.
    ModemDialogue(CommPorts& comm, EngineReporter& reporter, const PortSettings& settings,
                  DialogueWaits waits, std::string portArgument);

    // Brings the modem up; false when it did not come up (the status says why).
    bool CreateCOMConn();
    // One signal check; failures are only reported.
    void CalculateFieldStrength();

  private:
    struct Texts {  // what a failure shows, writes as status, and logs
        std::string box, status, log;
    };

    bool Open();
    bool Send(const std::string& command);
    void Wait(long milliseconds) const;
    void CleanUp();
    bool Fail(const Texts& texts);
    Texts CommandFailure(std::string_view command, bool write, std::string_view status) const;
    // Writes `command`, shows `status` (when not empty), waits RD1 and reads up to `count`
    // bytes; on a failed write or read it fails with the texts for `command`.
    bool Exchange(const std::string& command, int count, std::string& answer,
                  std::string_view status, std::string_view failureStatus);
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
    std::string port_;         // P: the ComPort value
    int number_ = 0;           // its serial port number
    std::string identity_[4];  // manufacturer, model, revision and IMEI answers
};

}  // namespace tolvo::engine
