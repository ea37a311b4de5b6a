#include "tools/modem_sim/pdu_adapter.h"

#include <cctype>

namespace tolvo::modem_sim {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Result<std::vector<std::uint8_t>> HexToBytes(std::string_view hex) {
    if (hex.empty()) return Error{"empty PDU"};
    if (hex.size() % 2 != 0) return Error{"odd number of hex digits"};
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexValue(hex[i]);
        int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return Error{"not a hex digit at position " + std::to_string(i)};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::string UpperHex(std::string_view hex) {
    std::string upper(hex);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// A plausible SMSC field: empty, or 1..11 octets whose type-of-address has its top bit set.
bool HasSmscField(const std::vector<std::uint8_t>& bytes) {
    std::size_t length = bytes[0];
    if (length == 0) return bytes.size() > 1;
    return length <= 11 && bytes.size() > length + 1 && (bytes[1] & 0x80) != 0;
}

Result<StoredMessage> DeliverMessage(const std::string& hexWithSmsc) {
    Result<pdu::DecodedPdu> decoded = pdu::Decode(hexWithSmsc, true);
    if (!decoded) return Error{decoded.error()};
    if (decoded->type != pdu::DecodedPdu::Type::Deliver) return Error{"not an SMS-DELIVER"};
    int smscOctets = HexValue(hexWithSmsc[0]) * 16 + HexValue(hexWithSmsc[1]);
    int tpduLength = static_cast<int>(hexWithSmsc.size() / 2) - 1 - smscOctets;
    return StoredMessage{MessageStatus::ReceivedUnread, hexWithSmsc, tpduLength};
}

}  // namespace

Result<AcceptedPdu> CheckSubmitPdu(std::string_view hex, int length) {
    Result<std::vector<std::uint8_t>> bytes = HexToBytes(hex);
    if (!bytes) return Error{bytes.error()};
    std::size_t smscOctets = (*bytes)[0];
    if (bytes->size() < smscOctets + 2) return Error{"PDU ends inside the SMSC field"};
    std::size_t tpduLength = bytes->size() - 1 - smscOctets;
    if (tpduLength != static_cast<std::size_t>(length)) {
        return Error{"TPDU has " + std::to_string(tpduLength) + " octets, AT+CMGS said " +
                     std::to_string(length)};
    }
    std::string upper = UpperHex(hex);
    Result<pdu::DecodedPdu> decoded = pdu::Decode(upper, true);
    if (!decoded) return Error{decoded.error()};
    if (decoded->type != pdu::DecodedPdu::Type::Submit) return Error{"not an SMS-SUBMIT"};
    const bool srr = ((*bytes)[1 + smscOctets] & 0x20) != 0;
    return AcceptedPdu{upper, decoded->number, decoded->text, decoded->coding, decoded->udh, srr};
}

Result<StoredMessage> PrepareInjectedPdu(std::string_view hex, std::string_view smsc) {
    Result<std::vector<std::uint8_t>> bytes = HexToBytes(hex);
    if (!bytes) return Error{bytes.error()};
    std::string upper = UpperHex(hex);
    std::string withPrefixError;
    if (HasSmscField(*bytes)) {
        Result<StoredMessage> message = DeliverMessage(upper);
        if (message) return message;
        withPrefixError = message.error();
    }
    Result<std::string> field = EncodeSmscField(smsc);
    if (!field) return Error{field.error()};
    Result<StoredMessage> bare = DeliverMessage(*field + upper);
    if (bare) return bare;
    if (withPrefixError.empty()) return Error{bare.error()};
    return Error{"with SMSC field: " + withPrefixError + "; as bare TPDU: " + bare.error()};
}

Result<std::vector<StoredMessage>> EncodeInjectedText(const InjectedText& text) {
    pdu::DeliverRequest request;
    request.from = text.from;
    request.text = text.text;
    request.smsc = text.smsc;
    request.timestampUtc = text.timestampUtc;
    request.timezoneQuarterHours = text.timezoneQuarterHours;
    Result<std::vector<std::string>> parts = pdu::EncodeDeliverParts(request, text.reference);
    if (!parts) return Error{parts.error()};
    std::vector<StoredMessage> messages;
    for (const std::string& hex : *parts) {
        Result<StoredMessage> message = DeliverMessage(UpperHex(hex));
        if (!message) return Error{"codec made an unreadable PDU: " + message.error()};
        messages.push_back(std::move(*message));
    }
    return messages;
}

Result<std::string> EncodeSmscField(std::string_view number) {
    if (number.empty()) return std::string("00");
    bool international = number.front() == '+';
    std::string_view digits = international ? number.substr(1) : number;
    if (digits.empty() || digits.size() > 20) return Error{"bad service centre number"};
    std::string swapped;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char first = digits[i];
        char second = i + 1 < digits.size() ? digits[i + 1] : 'F';
        if (!std::isdigit(static_cast<unsigned char>(first)) ||
            !(std::isdigit(static_cast<unsigned char>(second)) || second == 'F')) {
            return Error{"bad service centre number \"" + std::string(number) + "\""};
        }
        swapped += second;
        swapped += first;
    }
    static const char* kHex = "0123456789ABCDEF";
    int octets = 1 + static_cast<int>(swapped.size() / 2);
    std::string field{kHex[octets / 16], kHex[octets % 16]};
    field += international ? "91" : "81";
    return field + swapped;
}

}  // namespace tolvo::modem_sim
