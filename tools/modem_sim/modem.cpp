#include "tools/modem_sim/modem.h"

#include <algorithm>
#include <cctype>

namespace tolvo::modem_sim {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
constexpr int kCmsInvalidPduParameter = 304;

// Verbose texts of the +CME ERROR codes this modem gives (TS 27.007 9.2), for AT+CMEE=2.
std::string CmeText(int code) {
    switch (code) {
        case 3:
            return "operation not allowed";
        case 4:
            return "operation not supported";
        case 11:
            return "SIM PIN required";
        case 12:
            return "SIM PUK required";
        case 16:
            return "incorrect password";
        case 50:
            return "incorrect parameters";
        default:
            return "unknown";
    }
}

}  // namespace

Modem::Modem(ModemSettings settings)
    : settings_(std::move(settings)),
      echo_(settings_.echo),
      cmee_(settings_.cmee),
      simLock_(settings_.simLock),
      sm_("SM", settings_.smSize),
      me_("ME", settings_.meSize),
      smsc_(settings_.smsc) {
    readMemory_ = settings_.smSize > 0 || settings_.meSize == 0 ? "SM" : "ME";
    writeMemory_ = readMemory_;
    receiveMemory_ = readMemory_;
}

void Modem::Receive(std::string_view bytes, TimePoint now) {
    for (char byte : bytes) {
        if (hangingUp_) break;
        bool inPdu = reader_.ExpectingPdu();
        if (echo_ && !(inPdu && (byte == kCtrlZ || byte == kEscape))) echoBuffer_.push_back(byte);
        std::optional<InputEvent> event = reader_.Push(byte);
        if (event) HandleEvent(*event, now);
    }
    if (!echoBuffer_.empty()) {
        if (!EchoSilenced()) Queue(std::move(echoBuffer_), std::max(now, lastDue_));
        echoBuffer_.clear();
    }
}

void Modem::HandleEvent(const InputEvent& event, TimePoint now) {
    // The echo of a line goes out before its answer.
    if (!echoBuffer_.empty()) {
        if (!EchoSilenced()) Queue(std::move(echoBuffer_), std::max(now, lastDue_));
        echoBuffer_.clear();
    }
    switch (event.kind) {
        case InputEvent::Kind::CommandLine:
            HandleCommandLine(event, now);
            break;
        case InputEvent::Kind::Pdu:
        case InputEvent::Kind::PduCancelled:
            HandlePdu(event, now);
            break;
    }
}

bool Modem::FaultsActive() const {
    if (commands_ <= settings_.faultsAfter) return false;
    return settings_.faultsFor == 0 || commands_ <= settings_.faultsAfter + settings_.faultsFor;
}

bool Modem::RefusesPdu() {
    ++pdus_;
    if (!FaultsActive() || settings_.cmgsError == 0) return false;
    if (settings_.cmgsErrorEvery > 1 && pdus_ % settings_.cmgsErrorEvery != 0) return false;
    if (settings_.cmgsErrorCount > 0 && refusedPdus_ >= settings_.cmgsErrorCount) return false;
    ++refusedPdus_;
    return true;
}

bool Modem::Silent() const {
    return FaultsActive() && (settings_.noAnswer || settings_.garbageBytes > 0);
}

// The echo belongs to the command being typed, which is not counted yet.
bool Modem::EchoSilenced() const {
    const int typing = commands_ + 1;
    const bool struck =
        typing > settings_.faultsAfter &&
        (settings_.faultsFor == 0 || typing <= settings_.faultsAfter + settings_.faultsFor);
    return struck && (settings_.noAnswer || settings_.garbageBytes > 0);
}

TimePoint Modem::AnswerTime(TimePoint now) const {
    return std::max(now, lastDue_) + std::chrono::milliseconds(settings_.latencyMs);
}

void Modem::HandleCommandLine(const InputEvent& event, TimePoint now) {
    // Like a real modem, everything that does not start with AT is ignored.
    if (!HasAtPrefix(event.text)) return;
    ReleaseReports(now);  // a listing sees every report due
    ++commands_;
    received_.push_back(event.text);
    if (!firstCommand_) firstCommand_ = now;
    commandTime_ = now;
    if (settings_.hangUpAfter > 0 && commands_ >= settings_.hangUpAfter) hangingUp_ = true;
    if (FaultsActive() && settings_.noAnswer) return;
    if (FaultsActive() && settings_.garbageBytes > 0) {
        Queue(Garbage(), AnswerTime(now));
        return;
    }
    std::string lines;
    Reply final = Reply::Fail();
    Result<std::vector<AtCommand>> commands = SplitCommands(event.text);
    std::chrono::milliseconds delay{0};
    if (!event.tooLong && commands) {
        final = RunCommands(*commands, lines);
        delay = CommandDelay(*commands);
    }
    const TimePoint due = AnswerTime(now) + delay;
    if (!event.tooLong && commands && final.final == Reply::Final::Ok && settings_.cmglFlood > 0 &&
        ListsMessages(*commands)) {
        Queue(lines, due);
        Queue(FloodEntry(), due, static_cast<std::size_t>(settings_.cmglFlood));
        lines.clear();
    }
    Queue(lines + FormatFinal(final), due);
    if (final.final == Reply::Final::Prompt) {
        reader_.ExpectPdu();
    } else {
        QueueUnsolicited(now);
    }
    if (restartPending_ || (settings_.resetAfter > 0 && commands_ == settings_.resetAfter)) {
        Restart(due);
    }
}

// The longest delay-command setting that matches a command of the line.
std::chrono::milliseconds Modem::CommandDelay(const std::vector<AtCommand>& commands) const {
    int longest = 0;
    for (const AtCommand& command : commands) {
        for (const auto& delay : settings_.commandDelays) {
            if (command.Text().starts_with(delay.command)) longest = std::max(longest, delay.ms);
        }
    }
    return std::chrono::milliseconds(longest);
}

Reply Modem::RunCommands(const std::vector<AtCommand>& commands, std::string& lines) {
    if (FaultsActive()) {
        for (const AtCommand& command : commands) {
            for (const std::string& pattern : settings_.errorCommands) {
                if (command.Text().starts_with(pattern)) return Reply::Fail();
            }
        }
    }
    for (const AtCommand& command : commands) {
        Reply reply = Execute(command);
        if (!reply.lines.empty()) {
            lines += "\r\n";
            for (std::size_t i = 0; i < reply.lines.size(); ++i) {
                lines += (i > 0 ? "\r\n" : "") + reply.lines[i];
            }
            lines += "\r\n";
        }
        // A prompt ends the line: whatever follows AT+CMGS is not run.
        if (reply.final != Reply::Final::Ok) return reply;
    }
    return Reply::Ok();
}

void Modem::HandlePdu(const InputEvent& event, TimePoint now) {
    Reply reply = Reply::Ok();
    if (event.kind == InputEvent::Kind::Pdu) {
        if (RefusesPdu()) {
            reply = Reply::Cms(settings_.cmgsError);
        } else if (event.tooLong) {
            reply = Reply::Cms(kCmsInvalidPduParameter);
        } else {
            Result<AcceptedPdu> accepted = CheckSubmitPdu(event.text, pendingPduLength_);
            if (!accepted) {
                reply = Reply::Cms(kCmsInvalidPduParameter);
            } else {
                if (accepted->statusReportRequest) ScheduleReport(*accepted, nextReference_, now);
                accepted_.push_back(std::move(*accepted));
                reply = Reply::Ok({"+CMGS: " + std::to_string(nextReference_)});
                nextReference_ = (nextReference_ + 1) % 256;
                // The message goes out, but its answer is lost: the client cannot tell.
                if (FaultsActive() && settings_.silentAfterPdu) return;
            }
        }
    }
    std::string lines = reply.lines.empty() ? "" : "\r\n" + reply.lines.front() + "\r\n";
    Queue(lines + FormatFinal(reply), AnswerTime(now));
    QueueUnsolicited(now);
}

std::string Modem::FormatFinal(const Reply& reply) const {
    switch (reply.final) {
        case Reply::Final::Ok:
            return "\r\nOK\r\n";
        case Reply::Final::Error:
            return "\r\nERROR\r\n";
        case Reply::Final::CmeError:
            if (cmee_ == 0) return "\r\nERROR\r\n";
            if (cmee_ == 2) return "\r\n+CME ERROR: " + CmeText(reply.code) + "\r\n";
            return "\r\n+CME ERROR: " + std::to_string(reply.code) + "\r\n";
        case Reply::Final::CmsError:
            return "\r\n+CMS ERROR: " + std::to_string(reply.code) + "\r\n";
        case Reply::Final::Prompt:
            return "\r\n> ";
    }
    return "\r\nERROR\r\n";
}

void Modem::Queue(std::string bytes, TimePoint due, std::size_t repeat) {
    if (bytes.empty() || repeat == 0) return;
    lastDue_ = std::max(lastDue_, due);
    if (repeat == 1 && !output_.empty() && output_.back().due == lastDue_ &&
        output_.back().repeat == 1) {
        output_.back().bytes += bytes;
    } else {
        output_.push_back({lastDue_, std::move(bytes), repeat});
    }
}

// One entry of the cmgl-flood fault: a header and a PDU line far beyond any memory.
std::string Modem::FloodEntry() const {
    const int width = settings_.cmglFloodWidth;
    return "\r\n+CMGL: 1,1,," + std::to_string(width / 2) + "\r\n" +
           std::string(static_cast<std::size_t>(width), '0');
}

bool Modem::ListsMessages(const std::vector<AtCommand>& commands) {
    return std::any_of(commands.begin(), commands.end(), [](const AtCommand& command) {
        return command.Text().starts_with("+CMGL") && command.form != CommandForm::Test;
    });
}

// Unsolicited codes wait while the client is typing a PDU.
void Modem::QueueUnsolicited(TimePoint now) {
    if (reader_.ExpectingPdu() || heldUnsolicited_.empty()) return;
    if (!Silent()) {
        for (const std::string& code : heldUnsolicited_) {
            Queue("\r\n" + code + "\r\n", std::max(now, lastDue_));
        }
    }
    heldUnsolicited_.clear();
}

std::string Modem::TakeOutput(TimePoint now, std::size_t budget) {
    ReleaseReports(now);
    std::string bytes;
    while (!output_.empty() && output_.front().due <= now) {
        Output& front = output_.front();
        if (front.repeat > 1) {
            while (front.repeat > 0 && bytes.size() + front.bytes.size() <= budget) {
                bytes += front.bytes;
                --front.repeat;
            }
            if (front.repeat > 0) return bytes;
        } else {
            bytes += front.bytes;
        }
        output_.pop_front();
    }
    return bytes;
}

std::optional<TimePoint> Modem::NextOutputTime() const {
    std::optional<TimePoint> next;
    if (!output_.empty()) next = output_.front().due;
    if (!pendingReports_.empty() && (!next || pendingReports_.front().due < *next))
        next = pendingReports_.front().due;
    return next;
}

Status Modem::StoreIncoming(std::vector<StoredMessage> messages, TimePoint now) {
    MessageMemory* memory = FindMemory(receiveMemory_);
    if (memory == nullptr) return Error{"the modem has no memory " + receiveMemory_};
    if (memory->size() - memory->used() < static_cast<int>(messages.size())) {
        return Error{"memory " + receiveMemory_ + " is full"};
    }
    for (StoredMessage& message : messages) {
        std::optional<int> index = memory->Store(std::move(message));
        if (announcing_ && !settings_.dropAnnouncements) {
            heldUnsolicited_.push_back("+CMTI: \"" + receiveMemory_ + "\"," +
                                       std::to_string(*index));
        }
    }
    QueueUnsolicited(now);
    return Ok();
}

int Modem::ReceiveCapacity() {
    MessageMemory* memory = FindMemory(receiveMemory_);
    return memory == nullptr ? 0 : memory->size();
}

std::vector<AcceptedPdu> Modem::TakeAccepted() {
    return std::exchange(accepted_, {});
}

std::vector<std::string> Modem::TakeCommands() {
    return std::exchange(received_, {});
}

void Modem::Disconnect() {
    reader_.Reset();
    output_.clear();
    echoBuffer_.clear();
    heldUnsolicited_.clear();
}

// Line noise: no letters, so no final result code can appear by chance.
std::string Modem::Garbage() {
    std::string bytes;
    for (int i = 0; i < settings_.garbageBytes; ++i) {
        garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
        unsigned char byte = static_cast<unsigned char>(garbageSeed_ >> 16);
        if (std::isalpha(byte)) byte |= 0x80;
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

}  // namespace tolvo::modem_sim
