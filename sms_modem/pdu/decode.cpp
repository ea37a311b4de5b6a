// Decoding: the SMSC field, then one decoder per message type.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu {
namespace {

using namespace detail;

constexpr std::uint8_t kUdhi = 0x40;
constexpr std::size_t kTimestampOctets = 7;

Error Context(const char* what, const std::string& error) {
    return Error{std::string("cannot decode ") + what + ": " + error};
}

void ReadTimestampInto(Reader& r, const char* field, std::string& text, int* zone,
                       std::optional<std::int64_t>* utc) {
    const auto octets = r.Octets(kTimestampOctets, field);
    if (r.failed()) return;
    Timestamp ts = ReadTimestamp(octets);
    text = std::move(ts.text);
    if (zone) *zone = ts.zoneQuarterHours;
    if (utc) *utc = ts.utc;
}

// SMS-DELIVER: first octet, TP-OA, TP-PID, TP-DCS, TP-SCTS, TP-UDL, TP-UD.
Status DecodeDeliver(Reader& r, std::uint8_t first, DecodedPdu& out) {
    ReadAddress(r, out.number, out.numberType, "TP-OA");
    out.protocolId = r.Octet("TP-PID");
    ApplyDataCodingScheme(r.Octet("TP-DCS"), out);
    ReadTimestampInto(r, "TP-SCTS", out.timestamp, &out.timezoneQuarterHours, &out.timestampUtc);
    if (r.failed()) return Error{r.error()};
    return ReadUserData(r, first & kUdhi, out);
}

// SMS-SUBMIT: first octet, TP-MR, TP-DA, TP-PID, TP-DCS, TP-VP (by TP-VPF), TP-UDL, TP-UD.
Status DecodeSubmit(Reader& r, std::uint8_t first, DecodedPdu& out) {
    out.messageReference = r.Octet("TP-MR");
    ReadAddress(r, out.number, out.numberType, "TP-DA");
    out.protocolId = r.Octet("TP-PID");
    ApplyDataCodingScheme(r.Octet("TP-DCS"), out);
    const int vpf = first >> 3 & 0x03;
    if (vpf == 2) {
        const std::uint8_t code = r.Octet("TP-VP");
        if (!r.failed()) out.validityMinutes = ValidityMinutes(code);
    } else if (vpf != 0) {  // enhanced (1) or absolute (3): 7 octets, not shown
        r.Octets(7, "TP-VP");
    }
    if (r.failed()) return Error{r.error()};
    return ReadUserData(r, first & kUdhi, out);
}

// SMS-STATUS-REPORT: first octet, TP-MR, TP-RA, TP-SCTS, TP-DT, TP-ST; the optional fields
// after TP-ST are not needed.
Status DecodeStatusReport(Reader& r, DecodedPdu& out) {
    out.messageReference = r.Octet("TP-MR");
    ReadAddress(r, out.number, out.numberType, "TP-RA");
    ReadTimestampInto(r, "TP-SCTS", out.timestamp, &out.timezoneQuarterHours, &out.timestampUtc);
    ReadTimestampInto(r, "TP-DT", out.dischargeTime, nullptr, nullptr);
    out.status = r.Octet("TP-ST");
    if (r.failed()) return Error{r.error()};
    return Ok();
}

}  // namespace

const char* CodingName(Coding coding) {
    switch (coding) {
        case Coding::Gsm7:
            return "gsm7";
        case Coding::EightBit:
            return "8bit";
        case Coding::Ucs2:
            return "ucs2";
    }
    return "gsm7";
}

Result<DecodedPdu> Decode(std::string_view hex, bool withSmscPrefix) {
    std::array<std::uint8_t, kMaxInputOctets> buffer;
    auto size = ParseHex(hex, buffer);
    if (!size) return Error{size.error()};
    Reader r(std::span<const std::uint8_t>(buffer.data(), *size));

    DecodedPdu out;
    if (withSmscPrefix) {
        if (auto s = ReadSmsc(r, out.smsc); !s) return Error{s.error()};
    }
    const std::uint8_t first = r.Octet("first octet");
    if (r.failed()) return Error{r.error()};
    switch (first & 0x03) {
        case 0x00:
            out.type = DecodedPdu::Type::Deliver;
            if (auto s = DecodeDeliver(r, first, out); !s) return Context("SMS-DELIVER", s.error());
            return out;
        case 0x01:
            out.type = DecodedPdu::Type::Submit;
            if (auto s = DecodeSubmit(r, first, out); !s) return Context("SMS-SUBMIT", s.error());
            return out;
        case 0x02:
            out.type = DecodedPdu::Type::StatusReport;
            if (auto s = DecodeStatusReport(r, out); !s) {
                return Context("SMS-STATUS-REPORT", s.error());
            }
            return out;
    }
    return Error{"unsupported message type (TP-MTI 3 is reserved)"};
}

}  // namespace tolvo::pdu
