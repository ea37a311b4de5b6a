// UTF-8 reading and writing, and UCS2 (UTF-16 big-endian) user data.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu::detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}
bool IsHighSurrogate(std::uint16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(std::uint16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& cp) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char b0 = s[pos];
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    }
    std::size_t length = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (pos + length > n) return false;
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(s[pos + i])) return false;
        cp = cp << 6 | (s[pos + i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += length;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

Error InvalidUtf8(std::string_view text, std::size_t pos) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(text[pos]);
    std::string message = "text is not valid UTF-8 (byte 0x";
    message += kDigits[b >> 4];
    message += kDigits[b & 0x0F];
    message += " at offset " + std::to_string(pos) + ")";
    return Error{std::move(message)};
}

Result<std::vector<std::uint16_t>> TextToUtf16(std::string_view utf8) {
    std::vector<std::uint16_t> units;
    units.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!NextCodePoint(utf8, pos, cp)) return InvalidUtf8(utf8, pos);
        if (cp < 0x10000) {
            units.push_back(static_cast<std::uint16_t>(cp));
        } else {
            cp -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 | cp >> 10));
            units.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
        }
    }
    return units;
}

namespace {

char* PutUtf8(char* p, char32_t cp) {
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | cp >> 6);
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | cp >> 12);
        *p++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | cp >> 18);
        *p++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

// Shared by both unit sources: unit(i) gives code unit i of count. At most 3 UTF-8 bytes a
// unit (a surrogate pair gives 4 for 2), so the room is made once.
template <typename UnitAt>
void AppendUnits(std::string& out, std::size_t count, UnitAt unit) {
    const std::size_t start = out.size();
    out.resize(start + 3 * count);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t u = unit(i);
        if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(unit(i + 1))) {
            p = PutUtf8(p, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            p = PutUtf8(p, kReplacement);
        } else {
            p = PutUtf8(p, u);
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace

void AppendUtf16Text(std::string& out, std::span<const std::uint16_t> units) {
    AppendUnits(out, units.size(), [&](std::size_t i) { return units[i]; });
}

void AppendUcs2Text(std::string& out, std::span<const std::uint8_t> octets) {
    AppendUnits(out, octets.size() / 2, [&](std::size_t i) {
        return static_cast<std::uint16_t>(octets[2 * i] << 8 | octets[2 * i + 1]);
    });
}

}  // namespace tolvo::pdu::detail
