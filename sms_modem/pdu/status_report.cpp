// SMS-STATUS-REPORT: the decoder with its optional fields, the status classes, and the
// encoder the modem simulator answers with.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu {
namespace {

using namespace detail;

constexpr std::uint8_t kMtiStatusReport = 0x02;
constexpr std::uint8_t kSrq = 0x20;
constexpr std::uint8_t kUdhi = 0x40;
constexpr std::size_t kTimestampOctets = 7;
constexpr std::uint8_t kPiProtocolId = 0x01;
constexpr std::uint8_t kPiCoding = 0x02;
constexpr std::uint8_t kPiUserData = 0x04;
constexpr std::uint8_t kPiExtension = 0x80;

void ReadTime(Reader& r, const char* field, std::string& text, int& zone,
              std::optional<std::int64_t>& utc) {
    const auto octets = r.Octets(kTimestampOctets, field);
    if (r.failed()) return;
    Timestamp ts = ReadTimestamp(octets);
    text = std::move(ts.text);
    zone = ts.zoneQuarterHours;
    utc = ts.utc;
}

// TP-PI and what it announces. Networks differ here and the report's meaning is in the
// mandatory fields, so an optional part that is cut or malformed is dropped, never an error.
void ReadOptionalFields(Reader& r, std::uint8_t first, StatusReport& out) {
    if (r.remaining() == 0) return;
    std::uint8_t pi = r.Octet("TP-PI");
    // Further TP-PI octets (extension bit) carry nothing defined yet.
    for (std::uint8_t more = pi; (more & kPiExtension) && !r.failed();)
        more = r.Octet("TP-PI");
    if (r.failed()) return;
    DecodedPdu fields;
    std::optional<int> pid;
    if (pi & kPiProtocolId) pid = r.Octet("TP-PID");
    std::optional<int> dcs;
    if (pi & kPiCoding) dcs = r.Octet("TP-DCS");
    if (r.failed()) return;
    out.protocolId = pid;
    out.dataCodingScheme = dcs;
    if (!(pi & kPiUserData)) return;
    ApplyDataCodingScheme(static_cast<std::uint8_t>(dcs.value_or(0)), fields);
    if (ReadUserData(r, first & kUdhi, fields)) out.text = std::move(fields.text);
}

}  // namespace

DeliveryStatus ClassifyStatus(int status) {
    if (status >= 0x00 && status <= 0x1F) return DeliveryStatus::Delivered;
    if (status >= 0x20 && status <= 0x3F) return DeliveryStatus::Trying;
    return DeliveryStatus::Failed;
}

std::string StatusText(int status) {
    switch (status) {
        case 0x00:
            return "received by the recipient";
        case 0x01:
            return "forwarded, delivery not confirmed";
        case 0x02:
            return "replaced by the service centre";
        case 0x20:
        case 0x60:
            return "congestion";
        case 0x21:
        case 0x61:
            return "recipient busy";
        case 0x22:
        case 0x62:
            return "no response from the recipient";
        case 0x23:
        case 0x63:
            return "service rejected";
        case 0x24:
        case 0x44:
        case 0x64:
            return "quality of service not available";
        case 0x25:
        case 0x45:
        case 0x65:
            return "error in the recipient";
        case 0x40:
            return "remote procedure error";
        case 0x41:
            return "incompatible destination";
        case 0x42:
            return "connection rejected by the recipient";
        case 0x43:
            return "not obtainable";
        case 0x46:
            return "validity period expired";
        case 0x47:
            return "deleted by the sender";
        case 0x48:
            return "deleted by the service centre's administration";
        case 0x49:
            return "message does not exist";
    }
    switch (ClassifyStatus(status)) {
        case DeliveryStatus::Delivered:
            return "delivered";
        case DeliveryStatus::Trying:
            return "temporary error, still trying";
        case DeliveryStatus::Failed:
            break;
    }
    return status >= 0x60 && status <= 0x7F ? "temporary error, no more tries" : "permanent error";
}

Result<StatusReport> DecodeStatusReport(std::string_view hex, bool withSmscPrefix) {
    std::array<std::uint8_t, kMaxInputOctets> buffer;
    auto size = ParseHex(hex, buffer);
    if (!size) return Error{size.error()};
    Reader r(std::span<const std::uint8_t>(buffer.data(), *size));
    StatusReport out;
    if (withSmscPrefix) {
        if (auto s = ReadSmsc(r, out.smsc); !s) return Error{s.error()};
    }
    const std::uint8_t first = r.Octet("first octet");
    if (r.failed()) return Error{r.error()};
    if ((first & 0x03) != kMtiStatusReport) {
        return Error{"not an SMS-STATUS-REPORT: TP-MTI " + std::to_string(first & 0x03)};
    }
    out.commandReport = first & kSrq;
    out.messageReference = r.Octet("TP-MR");
    ReadAddress(r, out.recipient, out.recipientType, "TP-RA");
    ReadTime(r, "TP-SCTS", out.serviceCentreTime, out.serviceCentreZone, out.serviceCentreUtc);
    ReadTime(r, "TP-DT", out.dischargeTime, out.dischargeZone, out.dischargeUtc);
    out.status = r.Octet("TP-ST");
    if (r.failed()) return Error{"cannot decode SMS-STATUS-REPORT: " + r.error()};
    ReadOptionalFields(r, first, out);
    return out;
}

Result<std::string> EncodeStatusReport(const StatusReportRequest& request) {
    if (request.messageReference < 0 || request.messageReference > 0xFF)
        return Error{"message reference " + std::to_string(request.messageReference) +
                     " is outside 0..255"};
    if (request.status < 0 || request.status > 0xFF)
        return Error{"status " + std::to_string(request.status) + " is outside 0..255"};
    Writer w;
    if (auto s = WriteSmsc(w, request.smsc); !s) return Error{s.error()};
    w.Put(kMtiStatusReport);
    w.Put(static_cast<std::uint8_t>(request.messageReference));
    if (auto s = WriteAddress(w, request.recipient, false, "recipient"); !s)
        return Error{s.error()};
    WriteTimestamp(w, request.serviceCentreUtc, request.timezoneQuarterHours);
    WriteTimestamp(w, request.dischargeUtc, request.timezoneQuarterHours);
    w.Put(static_cast<std::uint8_t>(request.status));
    std::string hex;
    AppendHex(hex, w.bytes());
    return hex;
}

}  // namespace tolvo::pdu
