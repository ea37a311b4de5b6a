#include "engine/modem_dialogue.h"

#include <algorithm>
#include <cmath>

#include "common/serial_line.h"
#include "common/text.h"
#include "sms_modem/at/at_result.h"

namespace tolvo::engine {
namespace {

constexpr const char* kCrLf = "\r\n";
// A step looks for its answer this often: a fast modem costs a few milliseconds per command.
constexpr std::chrono::milliseconds kAnswerPoll{10};
constexpr std::chrono::milliseconds kSimAnswerBound{10000};
// A SIM still starting after power-on answers "busy" for seconds (20 s seen); it is asked again
// every second for this long, well within the start-up time a service manager allows.
constexpr std::chrono::milliseconds kSimBusyBound{60000};
constexpr std::chrono::milliseconds kSimBusyRetry{1000};

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Removes `token` where it stands as a line of its own (bounded by line breaks or the ends),
// so a final OK goes but a model named NOKIA keeps its letters.
std::string RemoveLines(std::string text, std::string_view token) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        const size_t end = at + token.size();
        const bool starts = at == 0 || IsLineBreak(text[at - 1]);
        const bool ends = end == text.size() || IsLineBreak(text[end]);
        if (starts && ends) {
            text.erase(at, token.size());
        } else {
            at = end;
        }
    }
    return text;
}

std::string RemoveAll(std::string text, std::string_view token) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.erase(at, token.size());
    }
    return text;
}

int PortNumber(std::string_view portKey) {
    long number = 0;
    if (portKey.size() > 3 && EqualsIgnoreCase(portKey.substr(0, 3), "COM") &&
        ParseWholeNumber(portKey.substr(3), number) && number >= 0 && number < 1000) {
        return static_cast<int>(number);
    }
    return 0;
}

std::string DurationText(std::chrono::milliseconds wait) {
    const long long ms = wait.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string MemoryName(std::string_view simph) {
    const std::string memory = UpperCase(simph);
    if (memory == "ME") return "Phone";
    if (memory == "SM") return "SIM";
    return {};
}

}  // namespace

std::optional<long> SignalValue(std::string_view answer) {
    const size_t colon = answer.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view field = answer.substr(colon + 1);
    field = field.substr(0, field.find(':'));
    const std::string trimmed = Trim(field);
    long rssi = 0;
    if (!ParseWholeNumber(std::string_view(trimmed).substr(0, trimmed.find(',')), rssi)) {
        return std::nullopt;
    }
    return std::lround(static_cast<double>(rssi - 1) * 100.0 / 30.0);
}

std::string AnswerGist(std::string_view answer) {
    constexpr size_t kMaxGist = 80;
    std::string gist;
    size_t start = 0;
    while (start <= answer.size()) {
        size_t end = answer.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = answer.size();
        const std::string line = Trim(answer.substr(start, end - start));
        start = end + 1;
        // The echo is left out: it may hold a PIN.
        if (line.empty() || EqualsIgnoreCase(std::string_view(line).substr(0, 2), "AT")) continue;
        if (!gist.empty()) gist += ' ';
        gist += line;
    }
    return ShownText(gist, kMaxGist);
}

bool SimBusy(std::string_view answer) {
    size_t start = 0;
    while (start <= answer.size()) {
        size_t end = answer.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = answer.size();
        const std::string line = UpperCase(Trim(answer.substr(start, end - start)));
        start = end + 1;
        // TS 27.007 error 14 and TS 27.005 error 314, numeric or verbose.
        if (line == "+CME ERROR: 14" || line == "+CMS ERROR: 314" ||
            line == "+CME ERROR: SIM BUSY" || line == "+CMS ERROR: SIM BUSY") {
            return true;
        }
    }
    return false;
}

// An unsolicited code that came during a command (a message arriving, +CMTI) belongs to no
// answer: its line, and the PDU line of a +CMT, are emptied; the line breaks stay.
std::string RemoveUnsolicitedLines(std::string text, std::string_view command) {
    const std::string own = at::AnswerPrefix(command);
    bool dataLineDue = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (!line.empty()) {
            const bool unsolicited = at::IsUnsolicited(line, own);
            if (unsolicited || dataLineDue) {
                dataLineDue = unsolicited && at::UnsolicitedHasDataLine(line);
                text.erase(start, end - start);
                end = start;
            }
        }
        start = end + 1;
    }
    return text;
}

std::string CleanIdentityAnswer(std::string_view answer, std::string_view command) {
    if (answer.empty()) return {};
    return RemoveLines(RemoveLines(RemoveUnsolicitedLines(UpperCase(answer), command), command),
                       "OK");
}

std::optional<std::string> OperatorName(std::string_view answer) {
    if (answer.empty()) return std::string();
    const std::string rest =
        RemoveAll(RemoveLines(RemoveAll(std::string(answer), "AT+COPS?"), "OK"), "+COPS:");
    if (rest.find(',') == std::string::npos) return std::string();
    const size_t first = rest.find(',');
    const size_t second = rest.find(',', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const size_t third = rest.find(',', second + 1);
    return RemoveAll(rest.substr(second + 1, third - second - 1), "\"");
}

std::string LineSettingsText(const PortSettings& settings) {
    return "baud=" + settings.baud + " parity=" + settings.parity.substr(0, 1) +
           " data=" + settings.dataBits + " stop=" + settings.stopBits;
}

std::chrono::milliseconds AnswerBound(const DialogueWaits& waits) {
    return std::max(kSimAnswerBound, std::chrono::milliseconds(waits.rd1));
}

void AnswerCollector::Take(std::string_view bytes) {
    bytes = bytes.substr(0, kMaxAnswer - text_.size());
    text_ += bytes;
    reader_.Feed(bytes);
}

bool AnswerCollector::Complete() const {
    return reader_.state() == at::AtReplyReader::State::Final || text_.size() >= kMaxAnswer;
}

std::optional<std::string> PinCommand(std::string_view pin) {
    for (const char c : pin) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    return "AT+CPIN=\"" + std::string(pin) + "\"";
}

ModemDialogue::ModemDialogue(CommPorts& comm, EngineReporter& reporter,
                             const PortSettings& settings, DialogueWaits waits,
                             std::string portArgument, EndRequest& end)
    : comm_(comm),
      reporter_(reporter),
      settings_(settings),
      waits_(waits),
      portArgument_(std::move(portArgument)),
      end_(end),
      port_(settings.comPort),
      number_(PortNumber(settings.comPort)) {
    const Result<std::string> path = comm_.DevicePath(port_);
    device_ = path ? port_ + " (" + *path + ")" : port_;
}

bool ModemDialogue::Open() {
    return comm_.CommOpen(number_, port_, LineSettingsText(settings_)) == 0;
}

bool ModemDialogue::Send(const std::string& command) {
    const std::string line = command + "\r";
    return comm_.CommWrite(number_, line) == static_cast<int>(line.size());
}

int ModemDialogue::ReadAnswer(const std::string& command, std::string& answer, bool readAwayLate) {
    AnswerCollector collector(command);
    const int result = Collect(collector);
    answer = collector.text();
    if (result < 0) return result;
    // The step goes on with what came, but the modem may still be working on the command: what
    // it still sends of that answer is read away, so the next step does not take it for its
    // own. A line that fails meanwhile shows at the next step.
    if (readAwayLate && !ended_ && !collector.Complete()) (void)Collect(collector);
    return static_cast<int>(answer.size());
}

int ModemDialogue::Collect(AnswerCollector& collector) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + AnswerBound(waits_);
    for (;;) {
        std::string chunk;
        // A count of 1 takes all that has arrived and never waits for more.
        if (comm_.CommRead(number_, 1, chunk) < 0) return -1;
        collector.Take(chunk);
        const auto left = deadline - Clock::now();
        if (collector.Complete() || left <= Clock::duration::zero()) return 0;
        const auto poll = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min<Clock::duration>(left, kAnswerPoll));
        if (end_.Wait(std::max(poll, std::chrono::milliseconds(1))) != EndReason::None) {
            // A line that failed meanwhile (a modem unplugged, then the engine stopped) is
            // still said as the failure it is.
            if (comm_.CommRead(number_, 1, chunk) < 0) return -1;
            ended_ = true;
            return 0;
        }
    }
}

void ModemDialogue::CleanUp() {
    comm_.CommSetLine(number_, CommLine::Rts, false);
    comm_.CommSetLine(number_, CommLine::Dtr, false);
    comm_.CommClose(number_);
}

bool ModemDialogue::Stop() {
    ended_ = true;
    CleanUp();
    return false;
}

void ModemDialogue::ShowStatus(std::string_view text) {
    if (!quiet_) reporter_.Status(port_, text);
}

std::string ModemDialogue::OpenFailure() const {
    const Result<std::string> path = comm_.DevicePath(port_);
    if (!path) return "cannot open " + port_ + ": " + path.error();
    const CommError& error = comm_.LastError();
    if (error.source == "CommOpen (CreateFile)") {
        return "cannot open " + device_ + ": " + DeviceOpenProblem(*path, error.code);
    }
    return "cannot set up " + device_ + ": " + comm_.ErrorText();
}

std::string ModemDialogue::LineFailure() const {
    return device_ + ": " + comm_.ErrorText();
}

std::string ModemDialogue::Answered(std::string_view what, const std::string& answer) const {
    if (answer.empty()) {
        return "no answer to " + std::string(what) + " from " + device_ + " within " +
               DurationText(AnswerBound(waits_));
    }
    return device_ + " answered " + std::string(what) + " with \"" + AnswerGist(answer) + "\"";
}

bool ModemDialogue::Fail(const Texts& texts, const std::string& detail) {
    failure_ = !detail.empty() ? detail : !texts.log.empty() ? texts.log : texts.status;
    const std::string tail = detail.empty() ? "" : ": " + detail;
    if (!texts.box.empty() && !quiet_) reporter_.Box(texts.box + tail);
    CleanUp();
    // The reason stays in the status until the next start, beside the short form operators
    // know ("Not Started [PIN Error]").
    std::string status = texts.status.empty() ? "Not Started" : texts.status;
    if (!detail.empty()) {
        status += status.find('[') == std::string::npos ? " [" + detail + "]" : " " + detail;
    }
    ShowStatus(status);
    if (!texts.log.empty() && !quiet_) reporter_.LogError(texts.log + tail);
    return false;
}

ModemDialogue::Texts ModemDialogue::CommandFailure(std::string_view command, bool write,
                                                   std::string_view status) const {
    const std::string name(command);
    const std::string bracket =
        name == "AT" ? (write ? "[Error sending AT Command]" : "[Invalid response to AT Command]")
        : write      ? "[Error sending " + name + " command]"
                     : "[Invalid response to " + name + " command]";
    const std::string box = "COM Error: Communication Error on " + port_ + kCrLf + bracket;
    // Two of the logged texts have no blank before the bracket; operators' filters know them.
    const bool joined = name == "AT+CPMS" && !write;
    const std::string log = "Communication Error on " + port_ + (joined ? "" : " ") + bracket;
    return {box, std::string(status), log};
}

bool ModemDialogue::Exchange(const std::string& command, std::string& answer,
                             std::string_view status, std::string_view failureStatus) {
    const std::string name =
        command.substr(0, command.find_first_of("=?")) + (command.ends_with("?") ? "?" : "");
    const bool written = Send(command);
    if (!status.empty()) ShowStatus(status);
    if (!written) return Fail(CommandFailure(name, true, failureStatus), LineFailure());
    const int read = ReadAnswer(command, answer);
    if (ended_) return Stop();
    if (read < 0) return Fail(CommandFailure(name, false, failureStatus), LineFailure());
    return true;
}

bool ModemDialogue::WaitWhileSimBusy(const std::string& command, std::string_view name,
                                     std::string& answer, int& read,
                                     std::string_view failureStatus) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kSimBusyBound;
    while (read > 0 && SimBusy(answer)) {
        if (Clock::now() >= deadline) {
            return Fail({"The SIM of " + port_ + " stays busy", "Not Started [SIM busy]",
                         "The SIM of " + port_ + " stays busy"},
                        "the SIM of " + device_ + " was still busy after " +
                            DurationText(kSimBusyBound) + " (" + AnswerGist(answer) + " to " +
                            std::string(name) + ")");
        }
        ShowStatus("Waiting for the SIM of " + port_ + " (busy)...");
        if (end_.Wait(kSimBusyRetry) != EndReason::None) return Stop();
        if (!Send(command)) return Fail(CommandFailure(name, true, failureStatus), LineFailure());
        read = ReadAnswer(command, answer);
        if (ended_) return Stop();
        if (read < 0) return Fail(CommandFailure(name, false, failureStatus), LineFailure());
    }
    return true;
}

bool ModemDialogue::CreateCOMConn() {
    ShowStatus("Initializing " + port_ + "...");
    if (!Open()) {
        return Fail({"COM Error: Error initializing " + port_,
                     "Not Started [COM Port Initialize Error]", "Error initializing " + port_},
                    OpenFailure());
    }
    comm_.CommSetLine(number_, CommLine::Rts, true);
    comm_.CommSetLine(number_, CommLine::Dtr, true);

    std::string answer;
    const bool atWritten = Send("AT");
    ShowStatus("Searching for GSM modem...");
    if (!atWritten) {
        return Fail(CommandFailure("AT", true, "Not Started [Communication Error]"), LineFailure());
    }
    // The search is no step of a dialogue yet: a modem that says nothing is not there.
    const int atRead = ReadAnswer("AT", answer, false);
    if (ended_) return Stop();
    if (atRead < 0) {
        return Fail(CommandFailure("AT", false, "Not Started [GSM modem not found]"),
                    LineFailure());
    }
    if (!Contains(answer, "OK")) {
        const std::string text = "Communication error with GSM device on " + port_;
        return Fail({text,
                     answer.empty() ? "Not Started [GSM modem not found]"
                                    : "Not Started [Communication Error]",
                     text},
                    Answered("AT", answer));
    }

    const std::string memory = MemoryName(settings_.simph);
    const std::string cpms = "AT+CPMS=\"" + settings_.simph + "\"";
    const bool written = Send(cpms);
    ShowStatus("Modem found... Setting message memory [" + memory + "]...");
    if (!written) {
        return Fail(CommandFailure("AT+CPMS", true, "Not Started [Message memory error]"),
                    LineFailure());
    }
    int read = ReadAnswer(cpms, answer);
    if (ended_) return Stop();
    // A SIM that is still starting up says so; it is waited for, not taken for a missing memory.
    if (!WaitWhileSimBusy(cpms, "AT+CPMS", answer, read, "Not Started [Message memory error]")) {
        return false;
    }
    if (Contains(UpperCase(answer), "ERROR")) {
        return Fail(
            {"Modem on " + port_ + " does not support " + memory + " memory for messages",
             "Not Started [Message memory error]",
             "GSM modem on " + port_ + " does not support " + memory + " as message memory"},
            Answered(cpms, answer));
    }
    if (read < 0) {
        return Fail(CommandFailure("AT+CPMS", false, "Not Started [Message memory error]"),
                    LineFailure());
    }

    const char* identityCommands[] = {"AT+CGMI", "AT+CGMM", "AT+CGMR", "AT+CGSN"};
    for (int i = 0; i < 4; ++i) {
        const char* failureStatus =
            i < 3 ? "Not Started [Cannot Read Modem Info]" : "Not Started [Cannot Read Modem IMEI]";
        if (!Exchange(identityCommands[i], identity_[i], i == 0 ? "Reading modem info." : "",
                      failureStatus)) {
            return false;
        }
    }

    if (!Exchange("AT+CSQ", answer, "Checking GSM signal strength.",
                  "Not Started [Cannot Read Signal Strength]")) {
        return false;
    }
    if (!answer.empty() && Contains(answer, "+CSQ:") && !StoreSignal(answer)) {
        if (!quiet_) {
            reporter_.ReportError("CreateCOMConn", 13,
                                  "Type mismatch: no signal value in " + answer);
        }
        return Fail({"", "Not Started [Cannot Read Signal Strength]", ""},
                    Answered("AT+CSQ", answer));
    }

    if (settings_.pin.empty()) {
        if (!ReadNetworkAndFinish("Not Started [Error Reading Network Info]")) return false;
        ShowStatus("Started");
        return true;
    }
    return CheckPin();
}

bool ModemDialogue::CheckPin() {
    std::string answer;
    const bool written = Send("AT+CPIN?");
    ShowStatus("Checking PIN status...");
    const std::string noBlank =
        "Communication Error on " + port_ + "[Error sending AT+CPIN command]";
    if (!written)
        return Fail({"PIN check error", "Not Started [PIN Error]", noBlank}, LineFailure());
    int read = ReadAnswer("AT+CPIN?", answer);
    if (ended_) return Stop();
    if (read < 0) {
        return Fail(CommandFailure("AT+CPIN", false, "Not Started [PIN Error]"), LineFailure());
    }
    if (!WaitWhileSimBusy("AT+CPIN?", "AT+CPIN?", answer, read, "Not Started [PIN Error]")) {
        return false;
    }
    if (Contains(answer, "READY")) {
        ShowStatus("Reading Network Information");
        if (!ReadNetworkAndFinish("Not Started [Error Reading Network Info]")) return false;
        ShowStatus("Started...");
        return true;
    }
    if (!Contains(answer, "SIM PIN")) {
        if (Contains(answer, "SIM PUK")) {
            pinRefused_ = true;
            return Fail({"Modem is waiting SIM PUK to be given", "Not Started [SIM PUK Required]",
                         "GSM modem is waiting for SIM PUK"},
                        Answered("AT+CPIN?", answer));
        }
        return Fail(
            {"Unexpected error encountered while checking PIN status of GSM modem on " + port_,
             "Not Started [PIN Error]", "Undefined error occured while checking AT+CPIN"},
            Answered("AT+CPIN?", answer));
    }
    return SendPin();
}

bool ModemDialogue::SendPin() {
    std::string answer;
    // A PIN that would end the quoted string early is never sent: it could carry commands.
    const std::optional<std::string> command = PinCommand(settings_.pin);
    if (!command) {
        pinRefused_ = true;
        return Fail({"Invalid PIN for " + port_, "Not Started [Invalid PIN]", "Invalid PIN"},
                    "the PIN of " + port_ + " holds a quote or a control character");
    }
    const bool written = Send(*command);
    ShowStatus("PIN sent... Awaiting response.");
    if (!written) {
        return Fail({"PIN write error", "Not Started [PIN Error]",
                     "Communication Error on " + port_ + "[Error sending AT+CPIN command]"},
                    LineFailure());
    }
    const int read = ReadAnswer(*command, answer);
    if (ended_) return Stop();
    if (read < 0) {
        return Fail({"Comport Error while sending PIN", "Not Started [PIN Error]",
                     "Communication Error on " + port_ + "[Invalid response to AT+CPIN command]"},
                    LineFailure());
    }
    // The PIN itself is never repeated in a status, log or alert: the echo is left out.
    if (read > 0 && Contains(answer, "OK")) {
        // The SIM needs RD2 after its PIN before it takes the next command.
        if (end_.Wait(std::chrono::milliseconds(waits_.rd2)) != EndReason::None) return Stop();
        ShowStatus("Started");
        return ReadNetworkAndFinish("Not Started");
    }
    if (read > 0 && Contains(answer, "ERROR")) {
        pinRefused_ = true;
        return Fail({"Invalid PIN for " + port_, "Not Started [Invalid PIN]", "Invalid PIN"},
                    Answered("the PIN", answer));
    }
    if (read > 0 && Contains(answer, "SIM PUK")) {
        pinRefused_ = true;
        return Fail({"Modem is waiting SIM PUK to be given", "Not Started [SIM PUK Required]",
                     "GSM modem is waiting for SIM PUK"},
                    Answered("the PIN", answer));
    }
    return Fail({"", "Not Started [PIN Error]", "No answer to the PIN on " + port_},
                Answered("the PIN", answer));
}

bool ModemDialogue::ReadNetworkAndFinish(std::string_view failureStatus) {
    std::string answer;
    if (!Exchange("AT+COPS?", answer, "", failureStatus)) return false;
    StoreModemInfo(answer);
    CleanUp();
    return true;
}

bool ModemDialogue::StoreSignal(std::string_view answer) {
    const std::optional<long> value = SignalValue(answer);
    if (!value) return false;
    const tolvo::Status updated =
        UpdateFieldStrength(reporter_.installFolder(), portArgument_, *value);
    if (!updated.ok()) reporter_.ReportError("UpdateFieldStrength", 1, updated.error());
    return true;
}

void ModemDialogue::StoreModemInfo(const std::string& operatorAnswer) {
    const std::optional<std::string> network = OperatorName(operatorAnswer);
    if (!network) {
        reporter_.ReportError("UpdateModemInfo", 9,
                              "Subscript out of range: no operator in " + operatorAnswer);
        return;
    }
    const ModemInfo info{CleanIdentityAnswer(identity_[0], "AT+CGMI"),
                         CleanIdentityAnswer(identity_[1], "AT+CGMM"),
                         CleanIdentityAnswer(identity_[2], "AT+CGMR"),
                         CleanIdentityAnswer(identity_[3], "AT+CGSN"), *network};
    const tolvo::Status updated = UpdateModemInfo(reporter_.installFolder(), port_, info);
    if (!updated.ok()) reporter_.ReportError("UpdateModemInfo", 76, updated.error());
}

void ModemDialogue::CalculateFieldStrength() {
    const std::string source = " [Source: tolvoGSM - CalculateFieldStrength]";
    const auto failCheck = [&](const std::string& text) {
        reporter_.Box(text);
        reporter_.LogError(text);
        CleanUp();
        reporter_.Status(port_, "Not Started");
    };
    if (!Open()) {
        reporter_.Box("COM Error: Error initializing " + port_ + source);
        reporter_.LogError("Error initializing " + port_ + source);
        CleanUp();
        reporter_.Status(port_, "Not Started");
        return;
    }
    comm_.CommSetLine(number_, CommLine::Rts, true);
    comm_.CommSetLine(number_, CommLine::Dtr, true);
    const bool written = Send("AT+CSQ");
    if (!written) return failCheck("Error sending AT+CSQ to " + port_ + source);
    std::string answer;
    const int read = ReadAnswer("AT+CSQ", answer);
    if (ended_) {
        Stop();
        return;
    }
    if (read < 0) return failCheck("Invalid response for AT+CSQ on " + port_ + source);
    if (!answer.empty() && Contains(answer, "+CSQ:") && !StoreSignal(answer)) {
        reporter_.LogError("Unknown Error-3" + source);
    }
    CleanUp();
}

void ModemDialogue::CalculateFieldStrength(sms::SmsModem& modem) {
    const std::string source = " [Source: tolvoGSM - CalculateFieldStrength]";
    const std::string answer = modem.SignalQuality();
    switch (modem.LastError().kind) {
        case sms::SmsErrorKind::None:
            break;
        case sms::SmsErrorKind::InvalidArgument:
        case sms::SmsErrorKind::PortUnavailable:
            reporter_.Box("COM Error: Error initializing " + port_ + source);
            reporter_.LogError("Error initializing " + port_ + source);
            reporter_.Status(port_, "Not Started");
            return;
        case sms::SmsErrorKind::HangUp:
        case sms::SmsErrorKind::LineError: {
            const std::string text = "Invalid response for AT+CSQ on " + port_ + source;
            reporter_.Box(text);
            reporter_.LogError(text);
            reporter_.Status(port_, "Not Started");
            return;
        }
        default:
            // No answer, a refusal or the engine ending: no value, as over the engine's port.
            return;
    }
    if (!answer.empty() && !StoreSignal(answer)) reporter_.LogError("Unknown Error-3" + source);
}

}  // namespace tolvo::engine
