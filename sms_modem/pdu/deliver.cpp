// SMS-DELIVER encoding, for the modem simulator's received messages.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu {
namespace {

using namespace detail;

constexpr std::uint8_t kMtiDeliver = 0x00;
constexpr std::uint8_t kNoMoreMessages = 0x04;  // TP-MMS set: nothing else waiting
constexpr std::uint8_t kUdhi = 0x40;
constexpr int kMaxZoneQuarterHours = 79;

Status CheckHeader(const UserDataHeader& udh) {
    const bool concatenation = udh.reference >= 0 || udh.parts != 0 || udh.part != 0;
    if (concatenation && (udh.reference > 0xFFFF || udh.parts < 1 || udh.parts > 0xFF ||
                          udh.part < 1 || udh.part > udh.parts)) {
        return Error{"user data header: concatenation reference " + std::to_string(udh.reference) +
                     ", part " + std::to_string(udh.part) + " of " + std::to_string(udh.parts) +
                     " is not possible"};
    }
    if (udh.sourcePort < -1 || udh.sourcePort > 0xFFFF || udh.destinationPort < -1 ||
        udh.destinationPort > 0xFFFF) {
        return Error{"user data header: ports must be 0..65535"};
    }
    return Ok();
}

Status CheckRequest(const DeliverRequest& request) {
    if (request.timezoneQuarterHours < -kMaxZoneQuarterHours ||
        request.timezoneQuarterHours > kMaxZoneQuarterHours) {
        return Error{"time zone " + std::to_string(request.timezoneQuarterHours) +
                     " quarter hours is outside -79..79"};
    }
    if (request.messageClass && (*request.messageClass < 0 || *request.messageClass > 3)) {
        return Error{"message class " + std::to_string(*request.messageClass) + " is outside 0..3"};
    }
    if (request.udh) return CheckHeader(*request.udh);
    return Ok();
}

Result<TextUnits> RequestUnits(const DeliverRequest& request) {
    return request.coding ? ToUnits(request.text, *request.coding) : ToUnits(request.text);
}

Result<std::string> BuildDeliver(const DeliverRequest& request, const TextUnits& text,
                                 std::span<const std::uint8_t> header, UnitRange range) {
    Writer w;
    if (auto s = WriteSmsc(w, request.smsc); !s) return Error{s.error()};
    w.Put(static_cast<std::uint8_t>(kMtiDeliver | kNoMoreMessages | (header.empty() ? 0 : kUdhi)));
    if (auto s = WriteAddress(w, request.from, true, "sender"); !s) return Error{s.error()};
    w.Put(0);  // TP-PID
    w.Put(DataCodingScheme(text.coding, request.messageClass));
    WriteTimestamp(w, request.timestampUtc, request.timezoneQuarterHours);
    WriteUserData(w, header, text, range.begin, range.end);
    if (w.overflowed()) return Error{"internal error: SMS-DELIVER longer than a PDU can be"};
    std::string hex;
    hex.reserve(2 * w.size());
    AppendHex(hex, w.bytes());
    return hex;
}

}  // namespace

Result<std::string> EncodeDeliver(const DeliverRequest& request) {
    if (auto s = CheckRequest(request); !s) return Error{s.error()};
    auto text = RequestUnits(request);
    if (!text) return Error{text.error()};
    const std::vector<std::uint8_t> header =
        request.udh ? EncodeUdh(*request.udh) : std::vector<std::uint8_t>{};
    const std::size_t room = UnitCapacity(text->coding, header.size());
    if (text->units.size() > room) {
        return Error{"text does not fit one message: " + std::to_string(text->units.size()) +
                     " units of " + CodingName(text->coding) + ", room for " +
                     std::to_string(room)};
    }
    return BuildDeliver(request, *text, header, {0, text->units.size()});
}

Result<std::vector<std::string>> EncodeDeliverParts(const DeliverRequest& request, int reference) {
    if (request.udh) return Error{"EncodeDeliverParts makes its own user data headers"};
    if (reference < 0 || reference > 0xFFFF) {
        return Error{"concatenation reference " + std::to_string(reference) +
                     " is outside 0..65535"};
    }
    if (auto s = CheckRequest(request); !s) return Error{s.error()};
    auto text = RequestUnits(request);
    if (!text) return Error{text.error()};
    UserDataHeader udh;
    udh.reference = reference;
    udh.parts = 1;
    udh.part = 1;
    const std::size_t headerOctets = EncodeUdh(udh).size();
    auto ranges = SplitIntoParts(*text, true, headerOctets);
    if (!ranges) return Error{ranges.error()};

    std::vector<std::string> pdus;
    pdus.reserve(ranges->size());
    for (std::size_t i = 0; i < ranges->size(); ++i) {
        std::vector<std::uint8_t> header;
        if (ranges->size() > 1) {
            udh.parts = static_cast<int>(ranges->size());
            udh.part = static_cast<int>(i + 1);
            header = EncodeUdh(udh);
        }
        auto pdu = BuildDeliver(request, *text, header, (*ranges)[i]);
        if (!pdu) return Error{pdu.error()};
        pdus.push_back(std::move(pdu).value());
    }
    return pdus;
}

}  // namespace tolvo::pdu
