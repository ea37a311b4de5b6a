#include "engine/send_phase.h"

#include <unistd.h>

#include <cerrno>

#include "common/atomic_file.h"
#include "common/error_report.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/time_text.h"

namespace tolvo::engine {

bool ModemIsLost(sms::SmsErrorKind kind) {
    switch (kind) {
        case sms::SmsErrorKind::PortUnavailable:
        case sms::SmsErrorKind::NoAnswer:
        case sms::SmsErrorKind::Garbled:
        case sms::SmsErrorKind::HangUp:
        case sms::SmsErrorKind::LineError:
            return true;
        case sms::SmsErrorKind::None:
        case sms::SmsErrorKind::InvalidArgument:
        case sms::SmsErrorKind::ModemError:
        case sms::SmsErrorKind::CmsError:
        case sms::SmsErrorKind::CmeError:
        case sms::SmsErrorKind::BadAnswer:
        case sms::SmsErrorKind::Unexpected:
        case sms::SmsErrorKind::Interrupted:
            break;
    }
    return false;
}

long RecordsPerCycle(const PortSettings& settings) {
    return settings.outMsgCount.value_or(5);
}

std::optional<PhaseFailure> SendPhase::Run(sms::SmsModem& modem,
                                           const std::function<bool()>& shouldStop) {
    const std::string& queue = state_.folders.queue;
    if (queue.empty() || !IsDirectory(queue)) return std::nullopt;
    const long limit = RecordsPerCycle(state_.settings);
    // One opening of the line and one set-up of the modem for the whole phase; the line is
    // free again when the phase ends.
    const sms::SmsSession session(modem);
    // One listing serves many records; the folder is listed again only when it is used up,
    // so a long queue costs no more per record than a short one.
    std::vector<std::string> names;
    size_t next = 0;
    for (long handled = 0; handled < limit;) {
        if (shouldStop && shouldStop()) break;
        if (next == names.size()) {
            names = ListXmlFiles(queue);
            next = 0;
            if (names.empty()) break;
        }
        const std::string name = names[next++];
        if (!PathExists(queue + "/" + name)) continue;  // gone since the listing
        if (auto failure = SendRecord(modem, name)) return failure;
        ++handled;
    }
    return std::nullopt;
}

std::optional<PhaseFailure> SendPhase::SendRecord(sms::SmsModem& modem, const std::string& name) {
    const std::string path = state_.folders.queue + "/" + name;
    const QueuedRecord record = ReadQueuedRecord(path);
    switch (record.state) {
        case ReadState::Missing:
            return std::nullopt;  // gone since the listing
        case ReadState::Unreadable:
            return SetAsideUnreadable(path, record.error);
        case ReadState::NotAFile:
            return RemoveNotAFile(path, record.error);
        case ReadState::Ok:
            break;
    }
    if (record.dest.empty()) return DeleteRecord(path);

    reporter_.Status(state_.settings.comPort, "Sending message to " + record.dest);
    if (modem.SendSMS(record.dest, record.text)) {
        if (auto failure = DeleteRecord(path)) return failure;
        if (reporter_.LogsMessages()) CreateOutLog(record.dest, record.text, name);
        return std::nullopt;
    }
    return FailedSend(modem, path);
}

// Only a refusal is "tried once". A message that never reached the modem stays queued for the
// next cycle; one that may have gone out is not sent again, and its copy in Err (whatever Log
// says) is the operator's only way to know it may not have arrived.
std::optional<PhaseFailure> SendPhase::FailedSend(const sms::SmsModem& modem,
                                                  const std::string& path) {
    const std::string refusal = modem.ErrorMsg();
    const std::string report = "[" + state_.portKey + "] " + refusal;
    const sms::SendOutcome outcome = modem.LastSendOutcome();
    // The engine is ending (the component stopped waiting for the modem): a message that never
    // reached the modem waits for the next run, one that may have gone out is copied below.
    const bool ending = modem.LastError().kind == sms::SmsErrorKind::Interrupted;
    if (outcome == sms::SendOutcome::NotSent) {
        if (ending) return std::nullopt;
        // A set-up step the modem refuses (or a bad service centre) would stop every send.
        if (!ModemIsLost(modem.LastError().kind)) reporter_.Box(report);
        return PhaseFailure{report, true};
    }
    const bool uncertain = outcome == sms::SendOutcome::Unknown;
    if (uncertain || reporter_.LogsMessages()) {
        // Without its copy the record must not go: it stays queued and the engine stops.
        const tolvo::Status copied = CopyRecord(path, state_.folders.failed);
        reporter_.NoteDataWrite(state_.folders.failed, "failed records", copied.error(), path);
        if (!copied.ok()) return PhaseFailure{refusal, true};
    }
    if (auto failure = DeleteRecord(path)) return failure;
    if (uncertain) {
        reporter_.Box(report + "; the message may or may not have been sent: its record is in " +
                      state_.folders.failed);
    }
    if (ModemIsLost(modem.LastError().kind)) {
        // The rest of the queue would only wait out the time-out record by record.
        return PhaseFailure{report, true};
    }
    reporter_.LogError(report);
    return std::nullopt;
}

std::optional<PhaseFailure> SendPhase::SetAsideUnreadable(const std::string& path,
                                                          const std::string& why) {
    const Result<std::string> aside = SetRecordAside(path, state_.folders.failed);
    if (!aside) {
        // Deleting it uncopied would lose it without a trace: it stays, and the engine stops.
        const std::string report = ErrorReportText(
            1, why + "; it cannot be set aside: " + aside.error(), EngineSource("LoadMsgDetails"));
        reporter_.Box(report);
        return PhaseFailure{report, true};
    }
    reporter_.CreateSysLog(
        ErrorReportText(1, why + "; not sent, moved to " + state_.folders.failed + "/" + *aside,
                        EngineSource("LoadMsgDetails")));
    return std::nullopt;
}

std::optional<PhaseFailure> SendPhase::RemoveNotAFile(const std::string& path,
                                                      const std::string& what) {
    if (auto failure = DeleteRecord(path)) return failure;
    reporter_.CreateSysLog(ErrorReportText(1, what + ", not a record: not sent, removed",
                                           EngineSource("LoadMsgDetails")));
    return std::nullopt;
}

std::optional<PhaseFailure> SendPhase::DeleteRecord(const std::string& path) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    // A record that cannot be deleted would be sent again at every cycle.
    const int code = errno;
    return PhaseFailure{
        ErrorReportText(code, "cannot delete " + path + ": " + SystemErrorText(code),
                        EngineSource("Timer1_Timer")),
        false};
}

void SendPhase::CreateOutLog(const std::string& destination, const std::string& text,
                             const std::string& name) {
    const Result<WriteOutcome> logged =
        WriteRecord(state_.folders.sentLog, name, RecordKind::SentLog,
                    {destination, text, GeneralDateTime(reporter_.clock().Now())});
    reporter_.RecordWrite("CreateOutLog", state_.folders.sentLog, "sent log records",
                          logged.error(), text);
}

}  // namespace tolvo::engine
