#include "sms_modem/sms/sms_modem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <random>

#include "common/paths.h"
#include "common/serial_ports.h"
#include "common/text.h"
#include "sms_modem/at/at_chat.h"
#include "sms_modem/at/at_parsers.h"
#include "sms_modem/at/serial_transport.h"
#include "sms_modem/pdu/pdu.h"

namespace tolvo::sms {
namespace {

// +CMS ERROR: 321 "invalid memory index": some modems' answer to listing an empty memory,
// and to deleting a message that is already gone.
constexpr int kCmsInvalidIndex = 321;

bool IsDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsPhoneNumber(const std::string& text) {
    const std::string digits = !text.empty() && text[0] == '+' ? text.substr(1) : text;
    return IsDigits(digits) && digits.size() <= 20;
}

// SM, ME, MT, SR...: two capital letters, so nothing else can reach the command line.
bool IsMemoryName(const std::string& text) {
    return text.size() == 2 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string FinalText(const at::FinalResult& final) {
    if (final.kind == at::FinalKind::CmsError && final.code >= 0)
        return final.line + " (" + at::CmsErrorText(final.code) + ")";
    if (final.kind == at::FinalKind::CmeError && final.code >= 0)
        return final.line + " (" + at::CmeErrorText(final.code) + ")";
    return final.line;
}

SmsErrorKind RefusalKind(at::FinalKind kind) {
    switch (kind) {
        case at::FinalKind::CmsError:
            return SmsErrorKind::CmsError;
        case at::FinalKind::CmeError:
            return SmsErrorKind::CmeError;
        case at::FinalKind::Ok:
        case at::FinalKind::Error:
        case at::FinalKind::NoCarrier:
        case at::FinalKind::Busy:
        case at::FinalKind::NoAnswer:
        case at::FinalKind::NoDialtone:
        case at::FinalKind::CommandNotSupported:
            break;
    }
    return SmsErrorKind::ModemError;
}

// A line that hung up or failed is opened anew; so is one a modem floods with an endless
// answer, which only closing it stops.
bool EndsTheLine(at::AtFailure failure) {
    return failure == at::AtFailure::HangUp || failure == at::AtFailure::LineError ||
           failure == at::AtFailure::TooLong;
}

bool IsRefusal(const at::AtError& error, at::FinalKind kind, int code) {
    return error.failure == at::AtFailure::Refused && error.final.kind == kind &&
           error.final.code == code;
}

// Where in a long message a failure came: "part 2 of 3; the parts before it were sent".
std::string PartText(size_t i, size_t count) {
    if (count == 1) return "";
    return "part " + std::to_string(i + 1) + " of " + std::to_string(count) +
           (i == 0 ? "" : "; the parts before it were sent");
}

// A part the modem did not accept: whether any of the message may have gone out.
SendOutcome FailedPartOutcome(const at::AtError& error, size_t part) {
    if (part > 0) return SendOutcome::Unknown;  // the parts before it were sent
    if (error.failure == at::AtFailure::Refused) return SendOutcome::Refused;
    return error.dataSent ? SendOutcome::Unknown : SendOutcome::NotSent;
}

// The words for a message that may or may not have gone out, after the error itself.
std::string FailedPartText(SendOutcome outcome, size_t part, size_t count) {
    if (outcome == SendOutcome::Unknown && part == 0)
        return "the modem got the message; whether it was sent is not known";
    return PartText(part, count);
}

ReceivedPart ToPart(const at::ListedPdu& listed, const pdu::DecodedPdu& decoded) {
    ReceivedPart part;
    part.index = listed.index;
    part.number = decoded.number;
    part.text = decoded.text;
    part.timestamp = decoded.timestamp;
    part.timestampUtc = decoded.timestampUtc;
    if (decoded.udh && decoded.udh->IsConcatenated()) {
        part.reference = decoded.udh->reference;
        part.reference16 = decoded.udh->reference16;
        part.part = decoded.udh->part;
        part.parts = decoded.udh->parts;
    }
    return part;
}

// A received PDU the codec cannot read is listed with its hex rather than left to fill the
// memory or deleted unseen: the operator finds it in the received records. The hex is at most
// one listing line long (AnswerLimits of the listing).
ReceivedPart UnreadablePart(const at::ListedPdu& listed, std::string why) {
    ReceivedPart part;
    part.index = listed.index;
    part.text = "[unreadable message PDU " + listed.hex.substr(0, at::kMaxPduHexDigits) + "]";
    part.unreadable = std::move(why);
    return part;
}

// An entry that is no message to receive (a stored outgoing message, an SMS-SUBMIT, a status
// report) is listed with its hex, so the caller can set it aside and free its slot.
ReceivedPart NotReceivablePart(const at::ListedPdu& listed, std::string what,
                               const pdu::DecodedPdu* decoded) {
    ReceivedPart part;
    part.index = listed.index;
    if (decoded) part.number = decoded->number;
    part.text = "[" + what + " PDU " + listed.hex.substr(0, at::kMaxPduHexDigits) + "]";
    part.notReceivable = std::move(what);
    return part;
}

// The reference of an accepted part, -1 when the answer gave none in 0..255.
int MessageReference(const at::AtReply& sent) {
    const Result<int> reference = at::ParseCmgsReply(sent.lines);
    return reference && *reference >= 0 && *reference <= 255 ? *reference : -1;
}

std::string NotReceivableKind(pdu::DecodedPdu::Type type) {
    return type == pdu::DecodedPdu::Type::StatusReport ? "status report" : "SMS-SUBMIT";
}

// Slots a memory has, from the answer to AT+CPMS="SM"; a modem that leaves the counts out is
// taken to have as many as a large SIM.
int MemorySlots(const at::AtReply& selected) {
    constexpr int kUnknownSlots = 255;
    Result<std::vector<at::MemoryUse>> use = at::ParseCpmsReply(selected.lines);
    return use ? use->front().total : kUnknownSlots;
}

}  // namespace

std::optional<int> ValidityMinutes(const std::string& setting) {
    if (setting == "1 Hour") return 60;
    if (setting == "6 Hour") return 6 * 60;
    if (setting == "12 Hour") return 12 * 60;
    if (setting == "1 Day") return 24 * 60;
    if (setting == "1 Week") return 7 * 24 * 60;
    if (setting == "Maximum") return pdu::kValidityMaximumMinutes;
    return std::nullopt;
}

Result<std::string> ResolvePortDevice(const std::string& portKey) {
    std::string prefix = portKey.substr(0, 3);
    for (char& c : prefix)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string number = portKey.size() > 3 ? portKey.substr(3) : "";
    if (prefix != "COM" || !IsDigits(number) || number.size() > 3 || std::stoi(number) < 1)
        return tolvo::Error{"\"" + portKey + "\" is not a port key such as COM3"};
    return SerialDevicePath(InstallFolder(), std::stoi(number));
}

std::int64_t SystemUtcNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The open line and what the modem was told on it. Everything but the line itself is
// forgotten after a failure, so the next operation brings the modem in step and sets it up
// again.
struct SmsModem::Link {
    enum class MoreMessages { Untried, On, Refused };

    Link(std::string devicePath, SerialLine line)
        : device(std::move(devicePath)), transport(std::move(line)), chat(transport) {}

    void Forget(bool outOfStep) {
        inStep = false;
        drain = drain || outOfStep;
        pduMode = false;
        serviceCentre.reset();
        memory.clear();
        moreMessages = MoreMessages::Untried;
        announcing = Announcing::Unknown;
    }

    std::string device;
    at::SerialTransport transport;
    at::AtChat chat;
    bool inStep = false;   // AT answered since the line opened or since the last failure
    bool drain = false;    // the last failure may have left part of an answer on the way
    bool pduMode = false;  // AT+CMEE=1 tried, AT+CMGF=0 accepted
    std::optional<std::string> serviceCentre;  // AT+CSCA accepted for this number
    std::string memory;                        // AT+CPMS accepted for this memory
    int memorySlots = 0;                       // as its answer counted them
    MoreMessages moreMessages = MoreMessages::Untried;
    std::chrono::steady_clock::time_point lastSend{};  // the last AT+CMGS or AT+CMMS answer
    Announcing announcing = Announcing::Unknown;       // AT+CNMI, as the modem took it
};

// One operation's use of the line: opened (and the modem brought in step) when no session
// holds it open already; closed again at the end unless a session keeps it.
class SmsModem::Exchange {
  public:
    // `context` begins every error text: "cannot send to +4479...".
    Exchange(SmsModem& modem, std::string context)
        : modem_(modem), context_(std::move(context)), exceptions_(std::uncaught_exceptions()) {
        if (!modem_.link_ && !OpenLink()) return;
        if (!modem_.link_->inStep && !Synchronise()) return;
        link_ = modem_.link_.get();
    }
    ~Exchange() {
        // An operation cut short by an exception leaves the dialogue wherever it was.
        if (std::uncaught_exceptions() > exceptions_ && modem_.link_) modem_.link_->Forget(true);
        if (modem_.sessions_ == 0 || closeLink_) modem_.link_.reset();
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool ok() const { return link_ != nullptr; }

    at::AtResult<at::AtReply> Raw(const std::string& command, const at::AnswerLimits& limits = {}) {
        return link_->chat.Run(command, Timeout(), limits);
    }
    at::AtResult<at::AtReply> RawWithData(const std::string& command, const std::string& data) {
        return link_->chat.RunWithData(command, data, Timeout());
    }
    // The command's reply, or false with the modem's error set.
    bool Run(const std::string& command, at::AtReply* reply = nullptr) {
        at::AtResult<at::AtReply> result = Raw(command);
        if (!result) return Explain(result.error());
        if (reply) *reply = result.value();
        return true;
    }

    // Numeric error reports and PDU mode, once a session. AT+CMEE=1 may be refused: later
    // failures are then told in the modem's plain words, but only a silent or lost line fails
    // the operation.
    bool PduMode() {
        if (link_->pduMode) return true;
        at::AtResult<at::AtReply> errors = Raw("AT+CMEE=1");
        if (!errors && errors.error().failure != at::AtFailure::Refused)
            return Explain(errors.error());
        if (!Run("AT+CMGF=0")) return false;
        link_->pduMode = true;
        return true;
    }
    // New messages (+CMTI) and status reports (+CDSI, or +CDS: with the PDU) announced, in the
    // fullest form the modem takes; a modem that takes none is listed instead. False only for
    // a silent or lost line.
    bool Announce() {
        if (link_->announcing != Announcing::Unknown) return true;
        static constexpr const char* kForms[] = {"AT+CNMI=2,1,0,2,0", "AT+CNMI=2,1,0,1,0",
                                                 "AT+CNMI=2,1", "AT+CNMI=1,1"};
        for (const char* form : kForms) {
            at::AtResult<at::AtReply> taken = Raw(form);
            if (taken) {
                link_->announcing = Announcing::On;
                ++modem_.setUps_;
                return true;
            }
            if (taken.error().failure != at::AtFailure::Refused) return Explain(taken.error());
        }
        link_->announcing = Announcing::Refused;
        ++modem_.setUps_;
        return true;
    }
    bool ServiceCentre(const std::string& number) {
        if (link_->serviceCentre == number) return true;
        const std::string type = number[0] == '+' ? "145" : "129";
        if (!Run("AT+CSCA=\"" + number + "\"," + type)) return false;
        link_->serviceCentre = number;
        return true;
    }
    // The memory to list and delete in; its slots bound the listing.
    bool Memory(const std::string& memory) {
        if (link_->memory == memory) return true;
        at::AtReply selected;
        if (!Run("AT+CPMS=\"" + memory + "\"", &selected)) return false;
        link_->memory = memory;
        link_->memorySlots = MemorySlots(selected);
        return true;
    }
    int Slots() const { return link_->memorySlots; }
    // Whether the modem was set up before this operation (PduMode will send nothing).
    bool WasSetUp() const { return link_->pduMode; }
    // The modem may have lost its settings: in step again (AT) and everything sent anew.
    bool SetUpAgain() {
        link_->Forget(false);
        return Synchronise();
    }
    // AT+CMMS=1 keeps the radio link up between the parts of a message, and between messages
    // while each follows the last answer within a second (TS 27.005 lets the modem drop it
    // after 1 to 5 s); a modem that refuses it sends without. False only for a lost line.
    bool KeepRadioLink() {
        using Clock = std::chrono::steady_clock;
        switch (link_->moreMessages) {
            case Link::MoreMessages::Refused:
                return true;
            case Link::MoreMessages::On:
                if (Clock::now() - link_->lastSend < std::chrono::seconds(1)) return true;
                break;
            case Link::MoreMessages::Untried:
                break;
        }
        at::AtResult<at::AtReply> kept = Raw("AT+CMMS=1");
        if (!kept && kept.error().failure != at::AtFailure::Refused) return Explain(kept.error());
        link_->moreMessages = kept ? Link::MoreMessages::On : Link::MoreMessages::Refused;
        link_->lastSend = Clock::now();
        return true;
    }
    // A message sent: the radio link of AT+CMMS lasts from here.
    void Sent() { link_->lastSend = std::chrono::steady_clock::now(); }

    bool Explain(const at::AtError& error, const std::string& extra = "") {
        // The modem answered a final result: it is in step, but may have lost its settings
        // (a reset, a SIM gone). Otherwise part of an answer may still be on its way.
        link_->Forget(error.failure != at::AtFailure::Refused);
        closeLink_ = closeLink_ || EndsTheLine(error.failure);
        return Describe(error, extra);
    }
    bool ExplainBadAnswer(const std::string& command, const std::string& detail) {
        link_->Forget(true);
        return modem_.Fail(SmsErrorKind::BadAnswer, context_ + ": the modem on " + modem_.port_ +
                                                        " gave an answer to " + command +
                                                        " that cannot be read: " + detail);
    }

  private:
    std::chrono::seconds Timeout() const { return std::chrono::seconds(modem_.timeout_); }

    bool OpenLink() {
        if (modem_.port_.empty())
            return modem_.Fail(SmsErrorKind::InvalidArgument, context_ + ": no serial port is set");
        Result<std::string> device = modem_.resolver_(modem_.port_);
        if (!device)
            return modem_.Fail(SmsErrorKind::InvalidArgument, context_ + ": " + device.error());
        if (Status settings = CheckLineSettings(modem_.line_); !settings)
            return modem_.Fail(SmsErrorKind::InvalidArgument,
                               context_ + ": " + modem_.port_ + ": " + settings.error());
        Result<SerialLine> line = SerialLine::OpenWith(*device, modem_.line_);
        if (!line)
            return modem_.Fail(
                SmsErrorKind::PortUnavailable,
                context_ + ": cannot open " + modem_.port_ + " (" + *device + "): " + line.error());
        modem_.link_ = std::make_unique<Link>(*device, std::move(line).value());
        modem_.link_->chat.StopWhen(modem_.stopWhen_);
        return true;
    }

    // Makes sure the modem listens before the operation's first command.
    bool Synchronise() {
        Link& link = *modem_.link_;
        at::AtResult<at::AtReply> reply =
            link.drain ? link.chat.Resynchronise(Timeout()) : link.chat.Synchronise(Timeout());
        if (!reply) {
            Describe(reply.error(), "");
            closeLink_ = closeLink_ || EndsTheLine(reply.error().failure);
            link.drain = true;
            return false;
        }
        link.inStep = true;
        link.drain = false;
        return true;
    }

    bool Describe(const at::AtError& error, const std::string& extra) {
        const std::string device = modem_.link_ ? modem_.link_->device : "";
        const std::string modem = "the modem on " + modem_.port_;
        const std::string tail = extra.empty() ? "" : " (" + extra + ")";
        switch (error.failure) {
            case at::AtFailure::NoAnswer:
                return modem_.Fail(SmsErrorKind::NoAnswer,
                                   context_ + ": no answer from the modem on " + modem_.port_ +
                                       " within " + std::to_string(modem_.timeout_) + " s (to " +
                                       error.command + ")" + tail);
            case at::AtFailure::Garbled:
                return modem_.Fail(SmsErrorKind::Garbled,
                                   context_ + ": unreadable answer from " + modem + " to " +
                                       error.command + " within " +
                                       std::to_string(modem_.timeout_) + " s (received \"" +
                                       error.detail + "\")" + tail);
            case at::AtFailure::HangUp:
                return modem_.Fail(SmsErrorKind::HangUp,
                                   context_ + ": " + modem + " hung up (the line " + device +
                                       " closed) during " + error.command + tail);
            case at::AtFailure::LineError:
                return modem_.Fail(SmsErrorKind::LineError, context_ + ": the serial line " +
                                                                modem_.port_ + " (" + device +
                                                                ") failed during " + error.command +
                                                                ": " + error.detail + tail);
            case at::AtFailure::Refused:
                return modem_.Fail(RefusalKind(error.final.kind),
                                   context_ + ": " + modem + " answered " + FinalText(error.final) +
                                       " to " + error.command + tail,
                                   error.final.code);
            case at::AtFailure::Interrupted:
                return modem_.Fail(SmsErrorKind::Interrupted,
                                   context_ + ": stopped while waiting for " + modem + " (to " +
                                       error.command + ")" + tail);
            case at::AtFailure::TooLong:
                return modem_.Fail(SmsErrorKind::BadAnswer,
                                   context_ + ": the answer of " + modem + " to " + error.command +
                                       " is too long (" + error.detail + ")" + tail);
        }
        return modem_.Fail(SmsErrorKind::Unexpected, context_);
    }

    SmsModem& modem_;
    std::string context_;
    int exceptions_;
    Link* link_ = nullptr;    // set once the line is open and the modem in step
    bool closeLink_ = false;  // the line hung up or failed: the next operation opens it anew
};

SmsModem::SmsModem(PortResolver resolver, UtcClock clock)
    : resolver_(std::move(resolver)),
      clock_(std::move(clock)),
      nextReference_(static_cast<int>(std::random_device{}() % 256)) {}

SmsModem::~SmsModem() = default;

SmsSession::SmsSession(SmsModem& modem) : modem_(modem) {
    ++modem_.sessions_;
}

SmsSession::~SmsSession() {
    if (--modem_.sessions_ == 0) modem_.link_.reset();
}

void SmsModem::Parity(char parity) {
    line_.parity = AsciiUpper(std::string(1, parity))[0];
}

bool SmsModem::Fail(SmsErrorKind kind, std::string message, int deviceCode) {
    error_ = SmsError{kind, deviceCode, std::move(message)};
    return false;
}

std::string SmsModem::Manufacturer() {
    Succeed();
    try {
        Exchange exchange(*this, "cannot reach the modem");
        at::AtReply reply;
        if (!exchange.ok() || !exchange.Run("AT+CGMI", &reply)) return "";
        return at::ParseTextReply(reply.lines, "+CGMI:");
    } catch (const std::exception& e) {
        Fail(SmsErrorKind::Unexpected, std::string("cannot reach the modem: ") + e.what());
        return "";
    }
}

bool SmsModem::Prepare() {
    Succeed();
    try {
        Exchange exchange(*this, "cannot reach the modem");
        if (!exchange.ok()) return false;
        if (!exchange.PduMode()) {
            // A refused setting is for the operation that needs it to tell, in its own words;
            // only a silent or lost line fails here.
            const SmsErrorKind kind = error_.kind;
            if (kind == SmsErrorKind::ModemError || kind == SmsErrorKind::CmsError ||
                kind == SmsErrorKind::CmeError) {
                Succeed();
                return true;
            }
            return false;
        }
        return exchange.Announce();
    } catch (const std::exception& e) {
        return Fail(SmsErrorKind::Unexpected, std::string("cannot reach the modem: ") + e.what());
    }
}

Announcing SmsModem::Announcements() const {
    return link_ ? link_->announcing : Announcing::Unknown;
}

void SmsModem::ForgetSettings() {
    if (link_) link_->Forget(false);
}

std::string SmsModem::SignalQuality() {
    Succeed();
    try {
        Exchange exchange(*this, "cannot check the signal");
        at::AtReply reply;
        if (!exchange.ok() || !exchange.Run("AT+CSQ", &reply)) return "";
        for (const std::string& line : reply.lines)
            if (line.rfind("+CSQ:", 0) == 0) return line;
        return "";
    } catch (const std::exception& e) {
        Fail(SmsErrorKind::Unexpected, std::string("cannot check the signal: ") + e.what());
        return "";
    }
}

int SmsModem::LineDescriptor() const {
    return link_ ? link_->transport.Descriptor() : -1;
}

void SmsModem::ReadIndications(std::chrono::milliseconds wait) {
    if (!link_) return;
    const at::ReadStatus read =
        link_->chat.ReadUnsolicited(std::chrono::steady_clock::now() + wait);
    if (read == at::ReadStatus::HangUp || read == at::ReadStatus::Failed) {
        for (at::Unsolicited& code : link_->chat.TakeUnsolicited())
            pending_.push_back({std::move(code.line), std::move(code.data)});
        link_.reset();
    }
}

std::vector<Indication> SmsModem::TakeIndications() {
    std::vector<Indication> taken = std::exchange(pending_, {});
    if (!link_) return taken;
    for (at::Unsolicited& code : link_->chat.TakeUnsolicited())
        taken.push_back({std::move(code.line), std::move(code.data)});
    return taken;
}

void SmsModem::Close() {
    link_.reset();
}

IndicationKind KindOf(const Indication& indication) {
    const std::string& code = indication.code;
    const auto starts = [&code](std::string_view prefix) { return code.rfind(prefix, 0) == 0; };
    if (starts("+CMTI:") || starts("+CDSI:")) return IndicationKind::NewEntry;
    if (starts("+CDS:")) return IndicationKind::StatusReport;
    if (code == "RDY" || starts("^SYSSTART")) return IndicationKind::Restarted;
    return IndicationKind::Other;
}

std::optional<std::vector<pdu::EncodedPdu>> SmsModem::EncodeMessage(const std::string& number,
                                                                    const std::string& text,
                                                                    const std::string& context) {
    if (!smsc_.empty() && !IsPhoneNumber(smsc_)) {
        Fail(SmsErrorKind::InvalidArgument,
             context + ": the service centre \"" + smsc_ + "\" is not a phone number");
        return std::nullopt;
    }
    pdu::SubmitRequest request;
    request.to = number;
    request.text = text;
    request.validityMinutes = validity_;
    request.allowConcatenation = longMsg_ == LongMessage::Split;
    request.reference = nextReference_;
    request.statusReportRequest = deliveryReports_;
    Result<std::vector<pdu::EncodedPdu>> pdus = pdu::EncodeSubmit(request);
    if (!pdus) {
        sendOutcome_ = SendOutcome::Refused;  // the message itself cannot be sent
        Fail(SmsErrorKind::InvalidArgument, context + ": " + pdus.error());
        return std::nullopt;
    }
    nextReference_ = (nextReference_ + 1) % 256;
    return std::move(pdus).value();
}

bool SmsModem::SendSMS(const std::string& number, const std::string& text) {
    Succeed();
    // Until a PDU is written, nothing can have gone out: a failure of the line, of the AT
    // check or of a set-up step leaves the message for another try.
    sendOutcome_ = SendOutcome::NotSent;
    references_.clear();
    const std::string context = "cannot send to " + number;
    bool cmgsBegun = false;  // from here on a PDU may have reached the modem
    try {
        const auto pdus = EncodeMessage(number, text, context);
        if (!pdus) return false;
        Exchange exchange(*this, context);
        if (!exchange.ok() || !exchange.PduMode()) return false;
        if (!smsc_.empty() && !exchange.ServiceCentre(smsc_)) return false;
        if (pdus->size() > 1 && !exchange.KeepRadioLink()) return false;
        for (size_t i = 0; i < pdus->size(); ++i) {
            const pdu::EncodedPdu& part = (*pdus)[i];
            cmgsBegun = true;
            // OK is the modem's acceptance; the +CMGS reference it gives only matches status
            // reports, so an odd one does not turn a sent message into a failure (and a
            // resend).
            at::AtResult<at::AtReply> sent =
                exchange.RawWithData("AT+CMGS=" + std::to_string(part.tpduLength), part.hex);
            if (!sent) {
                sendOutcome_ = FailedPartOutcome(sent.error(), i);
                return exchange.Explain(sent.error(),
                                        FailedPartText(sendOutcome_, i, pdus->size()));
            }
            exchange.Sent();
            references_.push_back(MessageReference(sent.value()));
        }
        sendOutcome_ = SendOutcome::Sent;
        return true;
    } catch (const std::exception& e) {
        if (cmgsBegun) sendOutcome_ = SendOutcome::Unknown;
        return Fail(SmsErrorKind::Unexpected, context + ": " + e.what());
    }
}

bool SmsModem::ReadMemory(const std::string& memory, std::vector<SmsMessage>& items) {
    const std::string context = "cannot read the messages of memory " + memory;
    if (!IsMemoryName(memory))
        return Fail(SmsErrorKind::InvalidArgument,
                    "cannot read the messages of memory \"" + memory + "\": not SM or ME");
    Exchange exchange(*this, context);
    if (!exchange.ok()) return false;
    const bool keptSettings = exchange.WasSetUp();
    if (!exchange.PduMode() || !exchange.Memory(memory)) return false;
    // A listing can hold no more than the memory: a modem that sends more has gone wrong, and
    // reading stops there rather than holding whatever it sends.
    at::AtResult<at::AtReply> listing =
        exchange.Raw("AT+CMGL=4", at::CmglAnswerLimits(exchange.Slots()));
    if (!listing && keptSettings && listing.error().failure == at::AtFailure::Refused &&
        !IsRefusal(listing.error(), at::FinalKind::CmsError, kCmsInvalidIndex)) {
        // Settings kept from earlier may be gone (a modem that started again is back in text
        // mode): set up again and list once more.
        if (!exchange.SetUpAgain() || !exchange.PduMode() || !exchange.Memory(memory)) return false;
        listing = exchange.Raw("AT+CMGL=4", at::CmglAnswerLimits(exchange.Slots()));
    }
    const int slots = exchange.Slots();
    if (!listing) {
        if (IsRefusal(listing.error(), at::FinalKind::CmsError, kCmsInvalidIndex)) return true;
        if (listing.error().failure == at::AtFailure::TooLong) {
            exchange.Explain(listing.error());  // the line goes: the rest may never end
            return Fail(SmsErrorKind::BadAnswer, context + ": the modem on " + port_ +
                                                     " answered AT+CMGL=4 with more than " +
                                                     "a memory of " + std::to_string(slots) +
                                                     " messages holds (" + listing.error().detail +
                                                     ")");
        }
        return exchange.Explain(listing.error());
    }
    Result<std::vector<at::ListedPdu>> listed = at::ParseCmglReply(listing->lines);
    if (!listed) return exchange.ExplainBadAnswer("AT+CMGL=4", listed.error());
    std::vector<ReceivedPart> parts;
    for (const at::ListedPdu& entry : *listed) {
        // Stored outgoing messages (status 2 and 3) are not incoming messages.
        if (entry.status != 0 && entry.status != 1) {
            Result<pdu::DecodedPdu> stored = pdu::Decode(entry.hex, true);
            parts.push_back(
                NotReceivablePart(entry, "stored outgoing message", stored ? &*stored : nullptr));
            continue;
        }
        if (!entry.unreadable.empty()) {
            parts.push_back(UnreadablePart(entry, entry.unreadable));
            continue;
        }
        Result<pdu::DecodedPdu> decoded = pdu::Decode(entry.hex, true);
        if (!decoded) {
            parts.push_back(UnreadablePart(entry, decoded.error()));
        } else if (decoded->type == pdu::DecodedPdu::Type::Deliver) {
            parts.push_back(ToPart(entry, *decoded));
        } else {
            parts.push_back(NotReceivablePart(entry, NotReceivableKind(decoded->type), &*decoded));
            if (decoded->type == pdu::DecodedPdu::Type::StatusReport) parts.back().pdu = entry.hex;
        }
    }
    messages_.full_ = slots > 0 && static_cast<int>(listed->size()) >= slots;
    for (JoinedMessage& message : JoinParts(parts))
        items.emplace_back(std::move(message));
    return true;
}

bool SmsModem::DeleteIndices(const std::string& memory, const std::vector<int>& indices,
                             const std::string& what) {
    Exchange exchange(*this, "cannot delete " + what);
    if (!exchange.ok() || !exchange.Memory(memory)) return false;
    for (int index : indices) {
        const std::string command = "AT+CMGD=" + std::to_string(index);
        at::AtResult<at::AtReply> deleted = exchange.Raw(command);
        if (deleted || IsRefusal(deleted.error(), at::FinalKind::CmsError, kCmsInvalidIndex))
            continue;
        return exchange.Explain(deleted.error(), "memory index " + std::to_string(index));
    }
    return true;
}

bool SmsMessages::Reload(const std::string& memory) {
    modem_.Succeed();
    items_.clear();
    full_ = false;
    deleted_ = 0;
    memory_ = memory;
    try {
        std::vector<SmsMessage> items;
        if (!modem_.ReadMemory(memory, items)) return false;
        items_ = std::move(items);
        return true;
    } catch (const std::exception& e) {
        return modem_.Fail(SmsErrorKind::Unexpected,
                           "cannot read the messages of memory " + memory + ": " + e.what());
    }
}

SmsMessage SmsMessages::Item(int i) const {
    if (i < 1 || i > Count()) return SmsMessage();
    return items_[static_cast<size_t>(i - 1)];
}

bool SmsMessages::Delete(int i) {
    modem_.Succeed();
    const std::string what = "message " + std::to_string(i);
    if (i < 1 || i > Count())
        return modem_.Fail(
            SmsErrorKind::InvalidArgument,
            "cannot delete " + what + ": there are " + std::to_string(Count()) + " messages");
    try {
        if (!modem_.DeleteIndices(memory_, items_[static_cast<size_t>(i - 1)].Indices(), what))
            return false;
        ++deleted_;
        return true;
    } catch (const std::exception& e) {
        return modem_.Fail(SmsErrorKind::Unexpected, "cannot delete " + what + ": " + e.what());
    }
}

}  // namespace tolvo::sms
