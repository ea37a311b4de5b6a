// SMS-SUBMIT encoding.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu {
namespace {

using namespace detail;

constexpr std::uint8_t kMtiSubmit = 0x01;
constexpr std::uint8_t kVpfRelative = 0x10;
constexpr std::uint8_t kUdhi = 0x40;
constexpr std::uint8_t kSrr = 0x20;
constexpr std::size_t kConcatHeaderOctets = 6;  // UDHL, IE 00, length 3, ref, parts, part

Status CheckRequest(const SubmitRequest& request) {
    if (request.validityMinutes && *request.validityMinutes < 0) {
        return Error{"validity period is negative: " + std::to_string(*request.validityMinutes) +
                     " minutes"};
    }
    if (request.reference < 0 || request.reference > 0xFF) {
        return Error{"concatenation reference " + std::to_string(request.reference) +
                     " is outside 0..255"};
    }
    return Ok();
}

Result<EncodedPdu> BuildSubmit(const SubmitRequest& request, const TextUnits& text,
                               std::span<const std::uint8_t> header, UnitRange range) {
    Writer w;
    if (auto s = WriteSmsc(w, request.smsc); !s) return Error{s.error()};
    const std::size_t smscOctets = w.size();
    w.Put(static_cast<std::uint8_t>(kMtiSubmit | (request.validityMinutes ? kVpfRelative : 0) |
                                    (header.empty() ? 0 : kUdhi) |
                                    (request.statusReportRequest ? kSrr : 0)));
    w.Put(0);  // TP-MR: the modem assigns the reference
    if (auto s = WriteAddress(w, request.to, false, "destination"); !s) return Error{s.error()};
    w.Put(0);  // TP-PID: plain text message
    w.Put(DataCodingScheme(text.coding, std::nullopt));
    if (request.validityMinutes) w.Put(ValidityCode(*request.validityMinutes));
    WriteUserData(w, header, text, range.begin, range.end);
    if (w.overflowed()) return Error{"internal error: SMS-SUBMIT longer than a PDU can be"};

    EncodedPdu pdu;
    pdu.hex.reserve(2 * w.size());
    AppendHex(pdu.hex, w.bytes());
    pdu.tpduLength = static_cast<int>(w.size() - smscOctets);
    pdu.coding = text.coding;
    return pdu;
}

}  // namespace

Result<std::vector<EncodedPdu>> EncodeSubmit(const SubmitRequest& request) {
    if (auto s = CheckRequest(request); !s) return Error{s.error()};
    auto text = ToUnits(request.text);
    if (!text) return Error{text.error()};
    if (text->units.size() <= UnitCapacity(text->coding, 0)) {  // the common case: one message
        auto pdu = BuildSubmit(request, *text, {}, {0, text->units.size()});
        if (!pdu) return Error{pdu.error()};
        pdu->text = request.text;
        std::vector<EncodedPdu> pdus;
        pdus.push_back(std::move(pdu).value());
        return pdus;
    }
    auto ranges = SplitIntoParts(*text, request.allowConcatenation, kConcatHeaderOctets);
    if (!ranges) return Error{ranges.error()};

    std::vector<EncodedPdu> pdus;
    pdus.reserve(ranges->size());
    for (std::size_t i = 0; i < ranges->size(); ++i) {
        std::vector<std::uint8_t> header;
        if (ranges->size() > 1) {
            UserDataHeader udh;
            udh.reference = request.reference;
            udh.parts = static_cast<int>(ranges->size());
            udh.part = static_cast<int>(i + 1);
            header = EncodeUdh(udh);
        }
        auto pdu = BuildSubmit(request, *text, header, (*ranges)[i]);
        if (!pdu) return Error{pdu.error()};
        pdu->text = UnitsToText(*text, (*ranges)[i].begin, (*ranges)[i].end);
        pdus.push_back(std::move(pdu).value());
    }
    return pdus;
}

}  // namespace tolvo::pdu
