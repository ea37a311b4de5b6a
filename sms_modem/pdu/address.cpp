// Address fields (TP-DA, TP-OA, TP-RA) and the SMSC field.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu::detail {
namespace {

constexpr std::uint8_t kInternational = 0x91;  // ISDN numbering, international number
constexpr std::uint8_t kUnknown = 0x81;        // ISDN numbering, unknown type of number
constexpr std::uint8_t kAlphanumeric = 0xD0;
constexpr std::size_t kMaxDigits = 20;
constexpr std::size_t kMaxSmscOctets = 11;  // type of address + 10 octets of digits
constexpr std::size_t kMaxAlphanumericSeptets = 11;

// Semi-octet value of a dialling digit, or -1.
int DigitValue(char c) {
    switch (c) {
        case '*':
            return 0xA;
        case '#':
            return 0xB;
        case 'a':
        case 'A':
            return 0xC;
        case 'b':
        case 'B':
            return 0xD;
        case 'c':
        case 'C':
            return 0xE;
        default:
            return c >= '0' && c <= '9' ? c - '0' : -1;
    }
}

constexpr char kDigitChars[] = "0123456789*#abc";

struct Number {
    std::uint8_t type = kUnknown;
    std::string_view digits;
};

Result<Number> ParseNumber(std::string_view text, const char* what) {
    Number number;
    number.digits = text;
    if (!text.empty() && text.front() == '+') {
        number.type = kInternational;
        number.digits.remove_prefix(1);
    }
    if (number.digits.empty()) return Error{std::string(what) + " number is empty"};
    if (number.digits.size() > kMaxDigits) {
        return Error{std::string(what) + " number \"" + std::string(text) + "\" has more than " +
                     std::to_string(kMaxDigits) + " digits"};
    }
    for (char c : number.digits) {
        if (DigitValue(c) < 0) {
            return Error{std::string(what) + " number \"" + std::string(text) +
                         "\" holds a character that is no digit"};
        }
    }
    return number;
}

void WriteSemiOctets(Writer& w, std::string_view digits) {
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int low = DigitValue(digits[i]);
        const int high = i + 1 < digits.size() ? DigitValue(digits[i + 1]) : 0xF;
        w.Put(static_cast<std::uint8_t>(high << 4 | low));
    }
}

void AppendSemiOctets(std::string& out, std::span<const std::uint8_t> octets, std::size_t digits) {
    const std::size_t start = out.size();
    out.resize(start + digits);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint8_t octet = octets[i / 2];
        const unsigned value = i % 2 == 0 ? octet & 0x0F : octet >> 4;
        if (value < 0xF) *p++ = kDigitChars[value];  // F is the filler
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

bool IsNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

Status WriteAlphanumeric(Writer& w, std::string_view text, const char* what) {
    std::vector<std::uint16_t> septets;
    std::size_t pos = 0;
    if (AppendSeptets(text, septets, pos) != Gsm7Outcome::Ok || septets.empty() ||
        septets.size() > kMaxAlphanumericSeptets) {
        return Error{std::string(what) + " \"" + std::string(text) +
                     "\" is neither a number nor up to 11 GSM characters"};
    }
    const std::size_t octets = PackedOctets(septets.size() * 7);
    // The length counts useful semi-octets: 4 bits each.
    w.Put(static_cast<std::uint8_t>((septets.size() * 7 + 3) / 4));
    w.Put(kAlphanumeric);
    PackSeptets(septets, 0, w.Reserve(octets));
    return Ok();
}

}  // namespace

Status WriteAddress(Writer& w, std::string_view number, bool allowAlphanumeric, const char* what) {
    if (allowAlphanumeric && !IsNumber(number)) return WriteAlphanumeric(w, number, what);
    auto parsed = ParseNumber(number, what);
    if (!parsed) return Error{parsed.error()};
    w.Put(static_cast<std::uint8_t>(parsed->digits.size()));
    w.Put(parsed->type);
    WriteSemiOctets(w, parsed->digits);
    return Ok();
}

Status WriteSmsc(Writer& w, std::string_view number) {
    if (number.empty()) {
        w.Put(0);
        return Ok();
    }
    auto parsed = ParseNumber(number, "service centre");
    if (!parsed) return Error{parsed.error()};
    if (parsed->digits.size() > 2 * (kMaxSmscOctets - 1)) {
        return Error{"service centre number \"" + std::string(number) + "\" is too long"};
    }
    w.Put(static_cast<std::uint8_t>(1 + (parsed->digits.size() + 1) / 2));
    w.Put(parsed->type);
    WriteSemiOctets(w, parsed->digits);
    return Ok();
}

void ReadAddress(Reader& r, std::string& number, int& type, const char* field) {
    const std::size_t digits = r.Octet(field);
    type = r.Octet(field);
    const auto octets = r.Octets((digits + 1) / 2, field);
    if (r.failed()) return;
    number.clear();
    const int typeOfNumber = type >> 4 & 0x07;
    if (typeOfNumber == 5) {  // alphanumeric, GSM 7-bit packed
        std::array<std::uint16_t, 160> septets;
        const std::size_t n = UnpackSeptets(octets, 0, digits * 4 / 7, septets);
        AppendGsm7Text(number, std::span<const std::uint16_t>(septets.data(), n));
        return;
    }
    if (typeOfNumber == 1) number += '+';
    AppendSemiOctets(number, octets, digits);
}

Status ReadSmsc(Reader& r, std::string& number) {
    const std::size_t length = r.Octet("SMSC length");
    if (r.failed()) return Error{r.error()};
    if (length == 0) return Ok();
    if (length > kMaxSmscOctets) {
        return Error{"SMSC field length " + std::to_string(length) + " exceeds " +
                     std::to_string(kMaxSmscOctets) +
                     " octets (is this a PDU without the SMSC field?)"};
    }
    const int type = r.Octet("SMSC type of address");
    const auto octets = r.Octets(length - 1, "SMSC number");
    if (r.failed()) return Error{r.error()};
    if ((type >> 4 & 0x07) == 1) number += '+';
    AppendSemiOctets(number, octets, 2 * octets.size());
    return Ok();
}

}  // namespace tolvo::pdu::detail
