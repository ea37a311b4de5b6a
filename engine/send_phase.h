// The send phase: up to OutMsgCnt queued records, in name order, each tried once per phase;
// one refused for a passing reason stays queued for another try after a pause (SendRetries).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/records.h"
#include "common/result.h"
#include "engine/engine_reporter.h"
#include "engine/engine_state.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {

// What a cycle must do after a phase that could not go on.
struct PhaseFailure {
    std::string report;  // the error report to log
    bool fromComponent;  // the component's own error; otherwise the start flag goes too
};

class SendPhase {
  public:
    SendPhase(EngineState& state, EngineReporter& reporter) : state_(state), reporter_(reporter) {}

    // Empty when the phase ended normally. `shouldStop` is asked before each record: when it
    // says so the phase ends there, and the records not tried stay queued. The phase keeps the
    // modem's line for its sends (one SmsSession) and frees it when it ends.
    std::optional<PhaseFailure> Run(sms::SmsModem& modem,
                                    const std::function<bool()>& shouldStop = {});

    // The sent log record, named as the queued record was (or the next free name of its
    // form): its path, empty when it was not written.
    std::string CreateOutLog(const std::string& destination, const std::string& text,
                             const std::string& name);

  private:
    // The sent log record (when Log asks for it) and, with delivery reports, the delivery
    // record and the parts awaiting reports.
    std::string LogSent(const sms::SmsModem& modem, const std::string& destination,
                        const std::string& text, const std::string& name);
    void NoteFailure(const std::string& copyName, const std::string& reason);
    std::optional<PhaseFailure> SendRecord(sms::SmsModem& modem, const std::string& name);
    std::optional<PhaseFailure> FailedSend(const sms::SmsModem& modem, const std::string& path,
                                           const std::string& name, const QueuedRecord& record);
    // The event program of a message sent or given up (`recordPath`: its log record or its
    // copy in Err, empty when none was written; `detail`: why it failed).
    void RaiseEvent(MessageEvent event, const QueuedRecord& record, const std::string& recordPath,
                    const std::string& detail);
    // Send retries (SendRetries of the port): the note of tries read once; false when the
    // port has none.
    bool RetriesOn();
    // A record refused for a passing reason with tries left: its try noted, it stays queued
    // and waits for its pause. False when it is to go to Err as before.
    bool KeepForAnotherTry(const sms::SmsModem& modem, const std::string& name);
    // A record that is sent, in Err or gone needs no note of its tries; the refused tries it
    // had, 0 when none.
    int ForgetTries(const std::string& name);
    // A record that cannot be read, or has no destination: moved to Err and said in the
    // system log and on the alert channel, whatever Log says.
    std::optional<PhaseFailure> SetAsideBadRecord(const std::string& path, const std::string& why);
    // A link or another kind of file: removed (its target is never read) and said.
    std::optional<PhaseFailure> RemoveNotAFile(const std::string& path, const std::string& what);
    std::optional<PhaseFailure> DeleteRecord(const std::string& path);
    // Deletes a record that was sent or tried; when that fails, notes it so that it is never
    // sent again, and holds sending.
    void DeleteTriedRecord(const std::string& path);
    // Sets aside the records noted as undeleted; false (sending held) while one cannot be.
    bool SettleUndeleted();
    // Sending waits for the queue to take changes again: said once, and in the status.
    void HoldSending(const std::string& why);
    void GoOnSending();

    EngineState& state_;
    EngineReporter& reporter_;
    bool held_ = false;  // this phase sends no more
};

// A failure after which the modem cannot take the next record either (no answer, hang-up).
bool ModemIsLost(sms::SmsErrorKind kind);

// OutMsgCnt as a count: the console's default 5 when it is missing or not a whole number.
long RecordsPerCycle(const PortSettings& settings);

}  // namespace tolvo::engine
