#include "engine/send_phase.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/error_report.h"
#include "common/failure_note.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/time_text.h"
#include "sms_modem/sms/refusal.h"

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
    if (!SettleUndeleted()) return std::nullopt;
    const long limit = RecordsPerCycle(state_.settings);
    // One opening of the line and one set-up of the modem for the whole phase; the line is
    // free again when the phase ends.
    const sms::SmsSession session(modem);
    // One listing serves many records; the folder is listed again only when it is used up,
    // so a long queue costs no more per record than a short one.
    std::vector<std::string> names;
    size_t next = 0;
    const bool retries = RetriesOn();
    // A record waiting for its next try is passed over, so the records behind it go; a listing
    // that had only such records ends the phase.
    bool triedFromListing = true;
    for (long handled = 0; handled < limit;) {
        if (shouldStop && shouldStop()) break;
        if (next == names.size()) {
            if (!triedFromListing) break;
            names = ListXmlFiles(queue);
            next = 0;
            triedFromListing = false;
            if (names.empty()) break;
            if (retries) {
                reporter_.NoteDataWrite(state_.sendTries.path(), "notes of send tries",
                                        state_.sendTries.ForgetAllBut(names));
            }
        }
        const std::string name = names[next++];
        if (!PathExists(queue + "/" + name)) continue;  // gone since the listing
        if (retries && state_.sendTries.Waiting(name, UtcMillisecondsNow())) continue;
        triedFromListing = true;
        if (auto failure = SendRecord(modem, name)) return failure;
        if (held_) break;
        ++handled;
    }
    return std::nullopt;
}

bool SendPhase::RetriesOn() {
    if (SendRetriesOf(state_.settings) == 0) return false;
    SendTries& tries = state_.sendTries;
    if (!tries.loaded()) {
        const std::string note = SendTriesPath(state_.installFolder, state_.portKey);
        if (const std::string error = tries.Load(note, UtcMillisecondsNow()); !error.empty()) {
            // The records are tried as if never refused: at worst a few tries more.
            reporter_.Box("[" + state_.portKey + "] cannot read " + note +
                          ", the tries of refused records: " + error);
        }
    }
    return true;
}

bool SendPhase::KeepForAnotherTry(const sms::SmsModem& modem, const std::string& name) {
    if (!RetriesOn() || sms::SendRefusal(modem.LastError()) != sms::Refusal::Temporary) {
        return false;
    }
    SendTries& noted = state_.sendTries;
    const int tries = noted.Tries(name) + 1;
    const long retries = SendRetriesOf(state_.settings);
    if (tries > retries || (tries == 1 && noted.full())) return false;
    const std::chrono::milliseconds pause = RetryPause(tries);
    reporter_.NoteDataWrite(noted.path(), "notes of send tries",
                            noted.Note(name, tries, UtcMillisecondsNow() + pause.count()));
    const long seconds = std::max<long>(1, static_cast<long>((pause.count() + 999) / 1000));
    reporter_.LogError("[" + state_.portKey + "] " + modem.ErrorMsg() + "; " +
                       state_.folders.queue + "/" + name + " stays queued and is tried again in " +
                       std::to_string(seconds) + " s (try " + std::to_string(tries + 1) + " of " +
                       std::to_string(retries + 1) + ")");
    return true;
}

int SendPhase::ForgetTries(const std::string& name) {
    SendTries& noted = state_.sendTries;
    if (noted.empty()) return 0;
    const int tries = noted.Tries(name);
    reporter_.NoteDataWrite(noted.path(), "notes of send tries", noted.Forget(name));
    return tries;
}

std::optional<PhaseFailure> SendPhase::SendRecord(sms::SmsModem& modem, const std::string& name) {
    const std::string path = state_.folders.queue + "/" + name;
    const QueuedRecord record = ReadQueuedRecord(path);
    switch (record.state) {
        case ReadState::Missing:
            return std::nullopt;  // gone since the listing
        case ReadState::Unreadable:
            return SetAsideBadRecord(path, record.error);
        case ReadState::NotAFile:
            return RemoveNotAFile(path, record.error);
        case ReadState::Ok:
            break;
    }
    // A record without a number cannot go anywhere; deleted, its message would vanish unseen.
    if (record.dest.empty()) {
        return SetAsideBadRecord(path,
                                 path + (record.hasDest ? " has an empty Dest" : " has no Dest") +
                                     " (no destination number)");
    }
    reporter_.Status(state_.settings.comPort, "Sending message to " + record.dest);
    if (modem.SendSMS(record.dest, record.text)) {
        DeleteTriedRecord(path);
        ForgetTries(name);
        const std::string logged = LogSent(modem, record.dest, record.text, name);
        RaiseEvent(MessageEvent::Sent, record, logged, "");
        if (record.text.empty()) {
            // An empty text is a message a producer may queue (the message API takes one), so
            // it goes; the log tells it from a text that was lost.
            reporter_.LogError("[" + state_.portKey + "] " + path +
                               (record.hasText ? " has an empty MsgTxt" : " has no MsgTxt") +
                               ": sent to " + record.dest + " as an empty message");
        }
        return std::nullopt;
    }
    return FailedSend(modem, path, name, record);
}

// Only a refusal is "tried once". A message that never reached the modem stays queued for the
// next cycle; one that may have gone out is not sent again, and its copy in Err (whatever Log
// says) is the operator's only way to know it may not have arrived.
std::optional<PhaseFailure> SendPhase::FailedSend(const sms::SmsModem& modem,
                                                  const std::string& path, const std::string& name,
                                                  const QueuedRecord& record) {
    const std::string refusal = modem.ErrorMsg();
    std::string report = "[" + state_.portKey + "] " + refusal;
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
    // Only a message refused before anything of it went out may be tried again.
    if (outcome == sms::SendOutcome::Refused && KeepForAnotherTry(modem, name)) {
        return std::nullopt;
    }
    const bool uncertain = outcome == sms::SendOutcome::Unknown;
    std::string copy;
    if (uncertain || reporter_.LogsMessages()) {
        // Without its copy the record must not go: it stays queued and the engine stops.
        const Result<std::string> copied = CopyRecord(path, state_.folders.failed);
        reporter_.NoteDataWrite(state_.folders.failed, "failed records", copied.error(), path);
        if (!copied.ok()) return PhaseFailure{refusal, true};
        copy = state_.folders.failed + "/" + *copied;
        NoteFailure(*copied, refusal);
    }
    DeleteTriedRecord(path);
    if (const int tries = ForgetTries(name); tries > 0) {
        report += " (tried " + std::to_string(tries + 1) + " times)";
    }
    RaiseEvent(MessageEvent::Failed, record, copy, refusal);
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

std::optional<PhaseFailure> SendPhase::SetAsideBadRecord(const std::string& path,
                                                         const std::string& why) {
    const Result<std::string> aside = SetRecordAside(path, state_.folders.failed);
    if (!aside) {
        // Deleting it uncopied would lose it without a trace: it stays, and the engine stops.
        const std::string report = ErrorReportText(
            1, why + "; it cannot be set aside: " + aside.error(), EngineSource("LoadMsgDetails"));
        reporter_.Box(report);
        return PhaseFailure{report, true};
    }
    const std::string said = why + "; not sent, moved to " + state_.folders.failed + "/" + *aside;
    reporter_.Box("[" + state_.portKey + "] " + said);
    reporter_.CreateSysLog(ErrorReportText(1, said, EngineSource("LoadMsgDetails")));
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
    const int code = errno;
    const std::string report = ErrorReportText(
        code, "cannot delete " + path + ": " + SystemErrorText(code), EngineSource("Timer1_Timer"));
    // The engine ends on it; its own log may lie in the folder that failed.
    reporter_.Box(report);
    return PhaseFailure{report, false};
}

void SendPhase::DeleteTriedRecord(const std::string& path) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return;
    // Left in the queue it would go again at the next cycle, or after a restart.
    const int code = errno;
    const std::string noted = state_.undeleted.Add(NameOf(path));
    if (!noted.empty()) {
        reporter_.Box("[" + state_.portKey + "] " + path +
                      " was sent or tried and cannot be deleted, and cannot be noted as such: " +
                      noted + "; an engine started again before it can be deleted sends it again");
    }
    HoldSending("cannot delete " + path + " after it was sent or tried: " + SystemErrorText(code));
}

// While a record noted as undeleted is still in the queue, nothing more goes out: a queue that
// cannot drop what it sent would send it again. A noted record is set aside, never sent again.
bool SendPhase::SettleUndeleted() {
    UndeletedRecords& undeleted = state_.undeleted;
    if (!undeleted.loaded()) {  // the note's path is looked up once, not at every phase
        const std::string note = UndeletedNotePath(state_.installFolder, state_.portKey);
        if (const std::string error = undeleted.Load(note); !error.empty()) {
            HoldSending("cannot read " + note + ", the records sent but not deleted: " + error);
            return false;
        }
    }
    while (!undeleted.empty()) {
        const std::string name = undeleted.names().front();
        const std::string path = state_.folders.queue + "/" + name;
        // Gone already, or no record (never sent; the phase removes it): nothing to set aside.
        if (PathExists(path) && NotAFileReason(path).empty()) {
            const Result<std::string> aside = SetRecordAside(path, state_.folders.failed);
            if (!aside) {
                HoldSending("cannot set aside " + path +
                            ", sent or tried but not deleted: " + aside.error());
                return false;
            }
            const std::string said = "[" + state_.portKey + "] " + path +
                                     " could not be deleted after it was sent or tried: not sent "
                                     "again; the message may have been sent: its record is in " +
                                     state_.folders.failed + "/" + *aside;
            reporter_.Box(said);
            reporter_.CreateSysLog(said);
        }
        // The record is out of the queue; a stale line in the note names nothing to send.
        const std::string error = undeleted.Remove(name);
        reporter_.NoteDataWrite(undeleted.path(), "notes of records sent but not deleted", error);
    }
    GoOnSending();
    return true;
}

void SendPhase::HoldSending(const std::string& why) {
    held_ = true;
    if (state_.sendHeld.empty()) {
        reporter_.Box("[" + state_.portKey + "] sending waits: " + why +
                      " (said once; nothing is sent until the queue can be written again)");
        reporter_.CreateSysLog("[" + state_.portKey + "] sending waits: " + why);
    }
    state_.sendHeld = why;
    reporter_.Status(state_.settings.comPort, "Sending waits: " + why);
}

void SendPhase::GoOnSending() {
    if (state_.sendHeld.empty()) return;
    state_.sendHeld.clear();
    reporter_.Box("[" + state_.portKey + "] sending goes on: " + state_.folders.queue +
                  " can be written again");
}

// The reason beside the copy, for readers that know the record's name; a note that cannot be
// written loses only that link (the system log still says the reason).
void SendPhase::NoteFailure(const std::string& copyName, const std::string& reason) {
    (void)NoteFailureReason(state_.folders.failed, copyName, reason);
}

// With delivery reports the sent log record keeps the parts' references, and the delivery
// record takes its name, so a reader that knows one finds the other.
std::string SendPhase::LogSent(const sms::SmsModem& modem, const std::string& destination,
                               const std::string& text, const std::string& name) {
    if (!modem.DeliveryReports()) {
        return reporter_.LogsMessages() ? CreateOutLog(destination, text, name) : "";
    }
    const std::vector<int>& references = modem.LastMessageReferences();
    std::string logged = name;
    std::string path;
    if (reporter_.LogsMessages()) {
        std::string refs;
        for (const int reference : references)
            refs += (refs.empty() ? "" : " ") + std::to_string(reference);
        const Result<std::string> written =
            WriteLogRecord(state_.folders.sentLog, name, RecordKind::SentLog,
                           {destination, text, GeneralDateTime(reporter_.clock().Now())}, nullptr,
                           {{"MsgRef", refs}});
        reporter_.RecordWrite("CreateOutLog", state_.folders.sentLog, "sent log records",
                              written ? "" : written.error(), text);
        if (written && !written->empty()) {
            logged = *written;
            path = state_.folders.sentLog + "/" + logged;
        }
    }
    NoteSentForReports(state_, reporter_, destination, text, logged, references, modem.UtcNow());
    return path;
}

std::string SendPhase::CreateOutLog(const std::string& destination, const std::string& text,
                                    const std::string& name) {
    const Result<std::string> logged =
        WriteLogRecord(state_.folders.sentLog, name, RecordKind::SentLog,
                       {destination, text, GeneralDateTime(reporter_.clock().Now())});
    reporter_.RecordWrite("CreateOutLog", state_.folders.sentLog, "sent log records",
                          logged.error(), text);
    if (!logged || logged->empty()) return "";
    return state_.folders.sentLog + "/" + *logged;
}

void SendPhase::RaiseEvent(MessageEvent event, const QueuedRecord& record,
                           const std::string& recordPath, const std::string& detail) {
    if (!state_.events) return;
    EventRecord raised;
    raised.event = event;
    raised.port = state_.portKey;
    raised.number = record.dest;
    raised.recordPath = recordPath;
    raised.text = record.text;
    raised.time = GeneralDateTime(reporter_.clock().Now());
    raised.detail = detail;
    state_.events->Raise(raised);
}

}  // namespace tolvo::engine
