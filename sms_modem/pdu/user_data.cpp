// User data (TP-UDL, TP-UD) in the three codings, and the data coding scheme.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu::detail {
namespace {

constexpr std::uint16_t kEscape = 0x1B;
constexpr std::size_t kMaxSeptets = 160;
constexpr std::size_t kMaxParts = 255;

bool IsHighSurrogate(std::uint16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

Result<TextUnits> ToGsm7(std::string_view utf8) {
    TextUnits text{Coding::Gsm7, {}};
    std::size_t pos = 0;
    switch (AppendSeptets(utf8, text.units, pos)) {
        case Gsm7Outcome::Ok:
            return text;
        case Gsm7Outcome::NotGsm7:
            return Error{"text has a character that is not in the GSM 7-bit alphabet (offset " +
                         std::to_string(pos) + ")"};
        case Gsm7Outcome::InvalidUtf8:
            return InvalidUtf8(utf8, pos);
    }
    return text;
}

Result<TextUnits> ToUcs2(std::string_view utf8) {
    auto units = TextToUtf16(utf8);
    if (!units) return Error{units.error()};
    return TextUnits{Coding::Ucs2, std::move(units).value()};
}

TextUnits ToOctets(std::string_view bytes) {
    return TextUnits{Coding::EightBit, std::vector<std::uint16_t>(bytes.begin(), bytes.end())};
}

// Header length in septets, fill bits included.
std::size_t HeaderSeptets(std::size_t headerOctets) {
    return (headerOctets * 8 + 6) / 7;
}

Status ReadGsm7(Reader& r, std::size_t udl, bool hasHeader, DecodedPdu& out);
Status ReadOctets(Reader& r, std::size_t udl, bool hasHeader, DecodedPdu& out);

}  // namespace

Result<TextUnits> ToUnits(std::string_view utf8) {
    TextUnits text{Coding::Gsm7, {}};
    std::size_t pos = 0;
    switch (AppendSeptets(utf8, text.units, pos)) {
        case Gsm7Outcome::Ok:
            return text;
        case Gsm7Outcome::NotGsm7:
            return ToUcs2(utf8);
        case Gsm7Outcome::InvalidUtf8:
            return InvalidUtf8(utf8, pos);
    }
    return text;
}

Result<TextUnits> ToUnits(std::string_view utf8, Coding coding) {
    switch (coding) {
        case Coding::Gsm7:
            return ToGsm7(utf8);
        case Coding::Ucs2:
            return ToUcs2(utf8);
        case Coding::EightBit:
            return ToOctets(utf8);
    }
    return ToOctets(utf8);
}

std::size_t UnitCapacity(Coding coding, std::size_t headerOctets) {
    switch (coding) {
        case Coding::Gsm7:
            return kMaxSeptets - HeaderSeptets(headerOctets);
        case Coding::Ucs2:
            return (kMaxUserDataOctets - headerOctets) / 2;
        case Coding::EightBit:
            return kMaxUserDataOctets - headerOctets;
    }
    return 0;
}

std::size_t WholeCharacters(const TextUnits& text, std::size_t begin, std::size_t limit) {
    const std::size_t n = std::min(limit, text.units.size() - begin);
    if (n == 0 || begin + n == text.units.size()) return n;
    const std::uint16_t last = text.units[begin + n - 1];
    switch (text.coding) {
        case Coding::Gsm7:
            // An escape always comes with the code after it; never cut between the two.
            if (last == kEscape) return n - 1;
            break;
        case Coding::Ucs2:
            if (IsHighSurrogate(last)) return n - 1;
            break;
        case Coding::EightBit:
            break;
    }
    return n;
}

Result<std::vector<UnitRange>> SplitIntoParts(const TextUnits& text, bool allowConcatenation,
                                              std::size_t partHeaderOctets) {
    const std::size_t total = text.units.size();
    const std::size_t single = UnitCapacity(text.coding, 0);
    if (total <= single) return std::vector<UnitRange>{{0, total}};
    if (!allowConcatenation) return std::vector<UnitRange>{{0, WholeCharacters(text, 0, single)}};
    const std::size_t room = UnitCapacity(text.coding, partHeaderOctets);
    std::vector<UnitRange> parts;
    parts.reserve(total / (room - 1) + 1);
    for (std::size_t begin = 0; begin < total;) {
        const std::size_t n = WholeCharacters(text, begin, room);
        parts.push_back({begin, begin + n});
        begin += n;
    }
    if (parts.size() > kMaxParts) {
        return Error{"text too long: it needs " + std::to_string(parts.size()) +
                     " messages, at most " + std::to_string(kMaxParts) + " can be joined"};
    }
    return parts;
}

std::string UnitsToText(const TextUnits& text, std::size_t begin, std::size_t end) {
    std::string out;
    const std::span<const std::uint16_t> units(text.units.data() + begin, end - begin);
    switch (text.coding) {
        case Coding::Gsm7:
            AppendGsm7Text(out, units);
            break;
        case Coding::Ucs2:
            AppendUtf16Text(out, units);
            break;
        case Coding::EightBit:
            for (std::uint16_t u : units)
                out += static_cast<char>(u);
            break;
    }
    return out;
}

void WriteUserData(Writer& w, std::span<const std::uint8_t> header, const TextUnits& text,
                   std::size_t begin, std::size_t end) {
    const std::span<const std::uint16_t> units(text.units.data() + begin, end - begin);
    switch (text.coding) {
        case Coding::Gsm7: {
            const std::size_t headerSeptets = HeaderSeptets(header.size());
            const std::size_t septets = headerSeptets + units.size();
            w.Put(static_cast<std::uint8_t>(septets));
            const auto room = w.Reserve(PackedOctets(septets * 7));
            for (std::size_t i = 0; i < header.size() && i < room.size(); ++i)
                room[i] = header[i];
            PackSeptets(units, headerSeptets * 7, room);
            return;
        }
        case Coding::Ucs2:
            w.Put(static_cast<std::uint8_t>(header.size() + 2 * units.size()));
            w.Put(header);
            for (std::uint16_t u : units) {
                w.Put(static_cast<std::uint8_t>(u >> 8));
                w.Put(static_cast<std::uint8_t>(u));
            }
            return;
        case Coding::EightBit:
            w.Put(static_cast<std::uint8_t>(header.size() + units.size()));
            w.Put(header);
            for (std::uint16_t u : units)
                w.Put(static_cast<std::uint8_t>(u));
            return;
    }
}

std::uint8_t DataCodingScheme(Coding coding, std::optional<int> messageClass) {
    std::uint8_t alphabet = 0;
    switch (coding) {
        case Coding::Gsm7:
            alphabet = 0x00;
            break;
        case Coding::EightBit:
            alphabet = 0x04;
            break;
        case Coding::Ucs2:
            alphabet = 0x08;
            break;
    }
    if (!messageClass) return alphabet;
    return static_cast<std::uint8_t>(0x10 | alphabet | (*messageClass & 0x03));
}

void ApplyDataCodingScheme(std::uint8_t dcs, DecodedPdu& out) {
    out.dataCodingScheme = dcs;
    out.messageClass.reset();
    const int group = dcs >> 4;
    if (group <= 0x7) {  // general data coding, with or without automatic deletion
        const int alphabet = dcs >> 2 & 0x03;
        // Compressed data cannot be shown as text; it is handed on as 8-bit data.
        out.coding = (dcs & 0x20)    ? Coding::EightBit
                     : alphabet == 1 ? Coding::EightBit
                     : alphabet == 2 ? Coding::Ucs2
                                     : Coding::Gsm7;  // 3 is reserved: read as GSM
        if (dcs & 0x10) out.messageClass = dcs & 0x03;
    } else if (group == 0xE) {  // message waiting, store, UCS2
        out.coding = Coding::Ucs2;
    } else if (group == 0xF) {  // data coding / message class
        out.coding = (dcs & 0x04) ? Coding::EightBit : Coding::Gsm7;
        out.messageClass = dcs & 0x03;
    } else {  // message waiting groups and reserved groups use the default alphabet
        out.coding = Coding::Gsm7;
    }
}

Status ReadUserData(Reader& r, bool hasHeader, DecodedPdu& out) {
    const std::size_t udl = r.Octet("TP-UDL");
    if (r.failed()) return Error{r.error()};
    const std::size_t limit = out.coding == Coding::Gsm7 ? kMaxSeptets : kMaxUserDataOctets;
    if (udl > limit) {
        return Error{"TP-UDL " + std::to_string(udl) + " exceeds " + std::to_string(limit) +
                     (out.coding == Coding::Gsm7 ? " septets" : " octets")};
    }
    if (out.coding == Coding::Gsm7) return ReadGsm7(r, udl, hasHeader, out);
    return ReadOctets(r, udl, hasHeader, out);
}

namespace {

// Decodes the header at the start of the user data; gives its size, UDHL included.
Result<std::size_t> ReadHeader(std::span<const std::uint8_t> ud, DecodedPdu& out) {
    if (ud.empty()) return Error{"user data header announced, but the user data is empty"};
    const std::size_t size = 1 + std::size_t{ud[0]};
    if (size > ud.size()) {
        return Error{"user data header longer than the user data: " + std::to_string(size) + " > " +
                     std::to_string(ud.size())};
    }
    auto udh = DecodeUdh(ud.first(size));
    if (!udh) return Error{udh.error()};
    out.udh = *udh;
    return size;
}

Status ReadGsm7(Reader& r, std::size_t udl, bool hasHeader, DecodedPdu& out) {
    const auto ud = r.Octets(PackedOctets(udl * 7), "TP-UD");
    if (r.failed()) return Error{r.error()};
    std::size_t headerSeptets = 0;
    if (hasHeader) {
        auto header = ReadHeader(ud, out);
        if (!header) return Error{header.error()};
        headerSeptets = HeaderSeptets(*header);
        if (headerSeptets > udl) {
            return Error{"user data header (" + std::to_string(headerSeptets) +
                         " septets) longer than TP-UDL " + std::to_string(udl)};
        }
    }
    std::array<std::uint16_t, kMaxSeptets> septets;
    const std::size_t n = UnpackSeptets(ud, headerSeptets * 7, udl - headerSeptets, septets);
    AppendGsm7Text(out.text, std::span<const std::uint16_t>(septets.data(), n));
    return Ok();
}

Status ReadOctets(Reader& r, std::size_t udl, bool hasHeader, DecodedPdu& out) {
    auto ud = r.Octets(udl, "TP-UD");
    if (r.failed()) return Error{r.error()};
    if (hasHeader) {
        auto header = ReadHeader(ud, out);
        if (!header) return Error{header.error()};
        ud = ud.subspan(*header);
    }
    if (out.coding == Coding::Ucs2) {
        AppendUcs2Text(out.text, ud);
        return Ok();
    }
    out.data.assign(ud.begin(), ud.end());
    for (std::uint8_t b : ud)
        AppendUtf8(out.text, b);
    return Ok();
}

}  // namespace

}  // namespace tolvo::pdu::detail
