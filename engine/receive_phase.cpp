#include "engine/receive_phase.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "common/paths.h"
#include "common/process.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/text.h"
#include "common/time_text.h"
#include "common/xml_file.h"
#include "engine/delivery_reports.h"

namespace tolvo::engine {
namespace {

constexpr std::string_view kAllowedMarks = ".?!,:;-'/()+*=\\@&%<>#_$|[]{}^~`\"";

bool IsAllowed(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kAllowedMarks.find(c) != std::string_view::npos;
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool ValidMessage(std::string_view text) {
    for (const char c : text) {
        if (!IsAllowed(c)) return false;  // bytes of non-ASCII letters are never allowed
    }
    return true;
}

std::string KeywordOf(std::string_view text, const KeywordList& keywords) {
    if (keywords.Contains("_A_N_Y")) return "_A_N_Y";
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return "BLANK";
    return std::string(text.substr(0, text.find(' ')));
}

std::vector<std::string> MessageWords(std::string_view text) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsWhiteSpace(text[i])) {
            if (i > start) words.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

void ReceivePhase::Run(sms::SmsModem& modem, const std::function<bool()>& shouldStop) {
    const std::string& port = state_.settings.comPort;
    // The listing and the deletes share one opening of the line and one set-up of the modem.
    const sms::SmsSession session(modem);
    sms::SmsMessages& messages = modem.Messages();
    // An ending engine's interrupted wait is no failure of the modem: nothing is said.
    const auto ending = [&] { return modem.LastError().kind == sms::SmsErrorKind::Interrupted; };
    if (!messages.Reload(state_.settings.simph)) {
        if (!ending()) SayReadFailure("[" + state_.portKey + "] " + modem.ErrorMsg());
        return;
    }
    const int count = messages.Count();
    const std::int64_t now = modem.UtcNow();
    if (count == 0) {
        state_.receiveError.clear();
        reporter_.Status(port, "No incoming messages...");
        FinishHeldMessages(now, shouldStop);
        return;
    }
    for (int i = 1; i <= count; ++i) {
        if (shouldStop && shouldStop()) return;
        const sms::SmsMessage message = messages.Item(i);
        reporter_.Status(port, "Processing message " + std::to_string(i) + " of " +
                                   std::to_string(count) + " (From:" + message.PhoneNo() + ")");
        // Deleted at once, so a kill repeats only this message; one whose record could not be
        // written stays in the modem and comes again. When a delete fails the rest wait in the
        // modem rather than be handled twice.
        if (HandleEntry(message, now) && !messages.Delete(i)) {
            if (!ending()) SayReadFailure("[" + state_.portKey + "] " + modem.ErrorMsg());
            return;
        }
    }
    // After the listing, so that parts still in the modem join their message before it is
    // finished as it is.
    FinishHeldMessages(now, shouldStop);
    state_.receiveError.clear();
}

ReceivePhase::ReportTaking ReceivePhase::TakeStatusReports(
    sms::SmsModem& modem, const std::function<bool()>& shouldStop) {
    ReportTaking taking;
    const sms::SmsSession session(modem);
    sms::SmsMessages& messages = modem.Messages();
    const auto ending = [&] { return modem.LastError().kind == sms::SmsErrorKind::Interrupted; };
    if (!messages.Reload(state_.settings.simph)) {
        if (!ending()) SayReadFailure("[" + state_.portKey + "] " + modem.ErrorMsg());
        return taking;
    }
    const std::int64_t now = modem.UtcNow();
    for (int i = 1; i <= messages.Count(); ++i) {
        if (shouldStop && shouldStop()) return taking;
        const sms::SmsMessage entry = messages.Item(i);
        if (entry.Kind() != sms::EntryKind::StatusReport) continue;
        if (!RecordStatusReport(state_, reporter_, entry.StatusReportPdu(), now)) return taking;
        if (!messages.Delete(i)) {
            if (!ending()) SayReadFailure("[" + state_.portKey + "] " + modem.ErrorMsg());
            return taking;
        }
        ++taking.taken;
    }
    state_.receiveError.clear();
    taking.allTaken = true;
    return taking;
}

bool ReceivePhase::HandleEntry(const sms::SmsMessage& message, std::int64_t nowUtc) {
    switch (message.Kind()) {
        case sms::EntryKind::Part:
            return HoldPart(message, nowUtc);
        case sms::EntryKind::NotReceivable:
            return SetAside(message);
        case sms::EntryKind::StatusReport:
            return RecordStatusReport(state_, reporter_, message.StatusReportPdu(), nowUtc);
        case sms::EntryKind::Message:
            break;
    }
    if (!message.PartTexts().empty() && !state_.folders.incomplete.empty())
        return HoldJoined(message, nowUtc);
    return HandleListed(message);
}

// A long message whole in the memory goes through the held parts too, each part kept before
// the modem's copies go; it is handled after the listing, from the disk. So a kill between the
// deletes of its parts leaves no part that would wait alone, and a part held before a kill
// (and so also still in the modem) is held once.
bool ReceivePhase::HoldJoined(const sms::SmsMessage& message, std::int64_t nowUtc) {
    const std::vector<std::string>& texts = message.PartTexts();
    sms::Concatenation part = message.Concatenated();
    for (size_t k = 0; k < texts.size(); ++k) {
        part.part = static_cast<int>(k) + 1;
        if (!HoldText(Trim(message.PhoneNo()), part, texts[k], nowUtc,
                      SmscTimeText(message.TimeStamp(), message.TimeStampUtc())))
            return false;
    }
    return true;
}

// Held before the modem's copy goes; the message it completes is handled after that, so a kill
// in between finds it whole on disk and the part not listed again.
bool ReceivePhase::HoldPart(const sms::SmsMessage& part, std::int64_t nowUtc) {
    return HoldText(Trim(part.PhoneNo()), part.Concatenated(), part.Message(), nowUtc,
                    SmscTimeText(part.TimeStamp(), part.TimeStampUtc()));
}

bool ReceivePhase::HoldText(const std::string& sender, const sms::Concatenation& part,
                            const std::string& text, std::int64_t nowUtc,
                            const std::string& smscTime) {
    PartStore store(state_.folders.incomplete);
    Result<HoldOutcome> held = store.Hold(sender, part, text, nowUtc, smscTime);
    if (held && *held == HoldOutcome::Conflict) {
        // The sender's reference came round again while an older message of it waited: that
        // one is finished as it came, and this part starts the new one.
        const std::optional<HeldMessage> older = store.Find(sender, part);
        if (older && !state_.handledHeld.contains(older->file) && !FinishHeldMessage(store, *older))
            return false;
        held = store.Hold(sender, part, text, nowUtc, smscTime);
    }
    reporter_.RecordWrite("HoldPart", store.folder(), "parts of long messages", held.error(), text);
    return held && *held != HoldOutcome::Conflict;
}

void ReceivePhase::FinishHeldMessages(std::int64_t nowUtc,
                                      const std::function<bool()>& shouldStop) {
    const PartStore store(state_.folders.incomplete);
    const PartStore::Listing held = store.List();
    for (const std::string& unreadable : held.unreadable)
        reporter_.LogError("[" + state_.portKey + "] cannot read the held parts file " +
                           unreadable + " in " + store.folder());
    for (const HeldMessage& message : held.messages) {
        if (shouldStop && shouldStop()) return;
        if (state_.handledHeld.contains(message.file)) {
            if (store.Remove(message)) state_.handledHeld.erase(message.file);
            continue;
        }
        if (message.Complete() || message.Overdue(nowUtc)) FinishHeldMessage(store, message);
    }
}

// Handled as any listed message; an incomplete one with its missing parts marked in the text,
// and said. It stays held when it could not be kept anywhere.
bool ReceivePhase::FinishHeldMessage(const PartStore& store, const HeldMessage& message) {
    const std::string original = message.Text();
    const std::string text = UpperCase(Trim(original));
    const bool dropped = state_.ignoreFlag == "1" && !ValidMessage(text);
    if (!dropped && !HandleMessage(message.sender, text, {original, message.smscTime}))
        return false;
    if (!message.Complete()) {
        std::string missing;
        for (int part : message.Missing())
            missing += (missing.empty() ? "" : ", ") + std::to_string(part);
        reporter_.LogError("[" + state_.portKey + "] the long message from " +
                           ShownText(message.sender, 40) + " came incomplete: part " + missing +
                           " of " + std::to_string(message.count) +
                           " missing when its wait ended; handled with the parts that arrived");
    }
    if (const Status removed = store.Remove(message); !removed) {
        reporter_.LogError("[" + state_.portKey + "] " + removed.error());
        state_.handledHeld.insert(message.file);
    }
    return true;
}

// What no one can receive (a stored outgoing message, an SMS-SUBMIT) would keep
// its slot for ever: it leaves the modem once its copy is in the Err log, said once.
bool ReceivePhase::SetAside(const sms::SmsMessage& entry) {
    if (state_.folders.failed.empty()) return false;  // no port folders: it stays in the modem
    const LocalTime now = reporter_.clock().Now();
    const std::string name = EngineRecordName(now, state_.counter.Next());
    const Result<WriteOutcome> stored =
        WriteRecord(state_.folders.failed, name, RecordKind::Received,
                    {Trim(entry.PhoneNo()), entry.Message(), GeneralDateTime(now)});
    reporter_.RecordWrite("SetAside", state_.folders.failed, "entries set aside", stored.error(),
                          entry.Message());
    if (!stored || *stored == WriteOutcome::NameTaken) return false;  // stays for next time
    reporter_.LogError("[" + state_.portKey + "] the entry at memory index " +
                       MemoryIndices(entry) + " of " + state_.settings.simph +
                       " is no message to receive (" + entry.NotReceivable() +
                       "): set aside with its PDU in the Err log as " + name);
    return true;
}

std::string ReceivePhase::MemoryIndices(const sms::SmsMessage& message) const {
    std::string indices;
    for (int index : message.Indices())
        indices += (indices.empty() ? "" : ",") + std::to_string(index);
    return indices;
}

bool ReceivePhase::HandleListed(const sms::SmsMessage& message) {
    if (!message.Unreadable().empty()) return StoreUnreadable(message);
    const std::string text = UpperCase(Trim(message.Message()));
    if (state_.ignoreFlag == "1" && !ValidMessage(text)) return true;  // dropped
    return HandleMessage(
        message.PhoneNo(), text,
        {message.Message(), SmscTimeText(message.TimeStamp(), message.TimeStampUtc())});
}

// No rule, filter or reply applies to a message nobody can read: it is kept for the operator
// and said once, as it leaves the modem.
bool ReceivePhase::StoreUnreadable(const sms::SmsMessage& message) {
    if (!CreateIncomingMsg("", message.Message(), {message.Message(), ""}))
        return false;  // reported there
    reporter_.LogError("[" + state_.portKey + "] the message at memory index " +
                       MemoryIndices(message) + " of " + state_.settings.simph +
                       " cannot be read (" + message.Unreadable() +
                       "): stored as received with its PDU");
    return true;
}

// A modem that keeps failing the same way is said once, not every cycle.
void ReceivePhase::SayReadFailure(const std::string& text) {
    if (text == state_.receiveError) return;
    state_.receiveError = text;
    reporter_.LogError(text);
}

bool ReceivePhase::HandleMessage(const std::string& sender, const std::string& text) {
    return HandleMessage(sender, text, {text, ""});
}

bool ReceivePhase::HandleMessage(const std::string& sender, const std::string& text,
                                 const ReceivedText& received) {
    const std::string keyword = KeywordOf(text, state_.keywords);
    if (INRulesCheck(keyword)) {
        LoadInRulesKeyDetails(keyword, sender, text, received);
        return true;
    }
    const InvalidKeySettings& invalid = state_.invalidKey;
    if (invalid.Reply() && !Trim(invalid.replyText).empty()) CreateOutgoingMsg(sender);
    if (invalid.OnlyLog()) {
        CreateIncomingLog(Trim(sender), text, received);
        return true;
    }
    return CreateIncomingMsg(Trim(sender), text, received);
}

bool ReceivePhase::INRulesCheck(const std::string& keyword) const {
    return state_.keywords.Contains("_A_N_Y") || state_.keywords.Contains(keyword);
}

void ReceivePhase::LoadInRulesKeyDetails(const std::string& keyword, const std::string& sender,
                                         const std::string& text, const ReceivedText& received) {
    // Only a name of the list loaded at start can name a rule file: a message's first word
    // never becomes a path.
    const auto entry = state_.keywords.files.find(keyword);
    if (entry == state_.keywords.files.end()) return;
    const std::string file = ResolvePath(state_.installFolder, "InRules/" + entry->second);
    if (!PathExists(file)) {
        CreateIncomingLog(sender, text, received);
        return;
    }
    const Result<XmlDocument> rule = ReadXmlFile(file);
    if (!rule) {
        reporter_.ReportError("LoadInRulesKeyDetails", 1, rule.error());
        return;
    }
    const pugi::xml_node root = rule->root();
    const std::string type = UpperCase(Trim(root.child("Type").text().get()));
    std::vector<std::string> parameters{state_.settings.comPort, sender};
    for (std::string& word : MessageWords(text))
        parameters.push_back(std::move(word));

    if (type == "EXE") {
        std::vector<std::string> argv{Trim(root.child("ExePath").text().get())};
        argv.insert(argv.end(), parameters.begin(), parameters.end());
        const Result<pid_t> started = StartProcess(argv);
        if (!started) {
            reporter_.ReportError("LoadInRulesKeyDetails", 53, started.error());
            return;
        }
        CreateIncomingLog(sender, text, received);
    } else if (type == "SCRIPT") {
        StartScript(root.child("SName").text().get(), std::move(parameters));
        CreateIncomingLog(sender, text, received);
    }
}

bool ReceivePhase::StartScript(const std::string& scriptEntry,
                               std::vector<std::string> parameters) {
    const std::string name = ScriptFileName(scriptEntry);
    if (name.empty()) {
        reporter_.LogError("Script entry \"" + scriptEntry +
                           "\" names no script of the Scripts folder");
        return false;
    }
    const std::string path = ResolvePath(state_.installFolder, "Scripts/" + name);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::vector<std::string> argv = ScriptHost(state_.installFolder, extension);
    if (argv.empty()) {
        reporter_.LogError("Script " + name + " not run: no script host for ." + extension +
                           " files in ScriptHosts.xml");
        return false;
    }
    argv.push_back(path);
    argv.insert(argv.end(), parameters.begin(), parameters.end());
    const Result<pid_t> started = StartProcess(argv);
    if (!started) reporter_.LogError("Script " + name + " not run: " + started.error());
    return started.ok();
}

bool ReceivePhase::CreateIncomingMsg(const std::string& sender, const std::string& text,
                                     const ReceivedText& received) {
    const LocalTime now = reporter_.clock().Now();
    const std::string name = EngineRecordName(now, state_.counter.Next());
    const RecordFields fields{sender, text, GeneralDateTime(now)};
    const Result<WriteOutcome> stored =
        WriteReceivedRecord(state_.folders.received, name, fields, received);
    // A record not written stays in the modem: nothing is lost, but the folder is said.
    reporter_.RecordWrite("CreateIncomingMsg", state_.folders.received, "received records",
                          stored.error());
    if (!stored) return false;
    if (*stored == WriteOutcome::NameTaken) return false;  // stays in the modem for next time
    if (reporter_.LogsMessages()) {
        const Result<std::string> logged = WriteLogRecord(
            state_.folders.receivedLog, name, RecordKind::ReceivedLog, fields, &received);
        reporter_.RecordWrite("CreateIncomingMsg", state_.folders.receivedLog,
                              "received log records", logged.error(), text);
    }
    RaiseReceived(sender, text, received, state_.folders.received + "/" + name, fields.time);
    return true;
}

void ReceivePhase::CreateIncomingLog(const std::string& sender, const std::string& text,
                                     const ReceivedText& received) {
    const LocalTime now = reporter_.clock().Now();
    const std::string time = GeneralDateTime(now);
    std::string recordPath;
    if (reporter_.LogsMessages()) {
        const Result<std::string> logged =
            WriteLogRecord(state_.folders.receivedLog, EngineRecordName(now, state_.counter.Next()),
                           RecordKind::ReceivedLog, {sender, text, time}, &received);
        reporter_.RecordWrite("CreateIncomingLog", state_.folders.receivedLog,
                              "received log records", logged.error(), text);
        if (logged && !logged->empty()) recordPath = state_.folders.receivedLog + "/" + *logged;
    }
    RaiseReceived(sender, text, received, recordPath, time);
}

void ReceivePhase::RaiseReceived(const std::string& sender, const std::string& text,
                                 const ReceivedText& received, const std::string& recordPath,
                                 const std::string& time) {
    if (!state_.events) return;
    EventRecord record;
    record.event = MessageEvent::Received;
    record.port = state_.portKey;
    record.number = sender;
    record.recordPath = recordPath;
    record.text = text;
    record.time = time;
    record.originalText = received.original;
    record.smscTime = received.smscTime;
    state_.events->Raise(record);
}

void ReceivePhase::CreateOutgoingMsg(const std::string& sender) {
    const LocalTime now = reporter_.clock().Now();
    const Result<WriteOutcome> queued =
        WriteRecord(state_.folders.queue, EngineRecordName(now, state_.counter.Next()),
                    RecordKind::QueuedWithoutTime, {sender, state_.invalidKey.replyText, ""});
    reporter_.RecordWrite("CreateOutgoingMsg", state_.folders.queue, "automatic replies",
                          queued.error(), state_.invalidKey.replyText);
}

}  // namespace tolvo::engine
