// The GSM 7-bit default alphabet and its extension table, and septet packing.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu {
namespace detail {
namespace {

constexpr std::uint16_t kEscape = 0x1B;

// Default alphabet: code -> Unicode. 0x1B is the escape to the extension table.
constexpr char16_t kDefault[128] = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u' ',      u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

struct Extension {
    std::uint8_t code;
    char16_t ch;
};
constexpr Extension kExtension[] = {
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
};

// Extension code -> Unicode (0 = no extension character).
constexpr std::array<char16_t, 128> MakeExtensionTable() {
    std::array<char16_t, 128> table{};
    for (const auto& e : kExtension)
        table[e.code] = e.ch;
    return table;
}
constexpr std::array<char16_t, 128> kExtensionTable = MakeExtensionTable();

// Unicode below U+0400 -> 0x8000 | code, with 0x4000 for an extension code; 0 = none.
// The euro sign, the only character above, is handled on its own.
constexpr std::size_t kReverseSize = 0x400;
constexpr std::array<std::uint16_t, kReverseSize> MakeReverseTable() {
    std::array<std::uint16_t, kReverseSize> table{};
    for (std::uint16_t code = 0; code < 128; ++code) {
        if (code == kEscape) continue;
        table[kDefault[code]] = static_cast<std::uint16_t>(0x8000 | code);
    }
    for (const auto& e : kExtension) {
        if (e.ch < kReverseSize) table[e.ch] = static_cast<std::uint16_t>(0xC000 | e.code);
    }
    return table;
}
constexpr std::array<std::uint16_t, kReverseSize> kReverse = MakeReverseTable();
constexpr std::uint16_t kEuroCode = 0x65;

// UTF-8 of each table entry, so decoding copies bytes instead of encoding code points.
struct Utf8Char {
    std::uint8_t length = 0;
    char bytes[3] = {};
};
constexpr Utf8Char ToUtf8(char16_t ch) {
    Utf8Char c;
    if (ch < 0x80) {
        c.length = 1;
        c.bytes[0] = static_cast<char>(ch);
    } else if (ch < 0x800) {
        c.length = 2;
        c.bytes[0] = static_cast<char>(0xC0 | ch >> 6);
        c.bytes[1] = static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        c.length = 3;
        c.bytes[0] = static_cast<char>(0xE0 | ch >> 12);
        c.bytes[1] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        c.bytes[2] = static_cast<char>(0x80 | (ch & 0x3F));
    }
    return c;
}
constexpr std::array<Utf8Char, 128> MakeUtf8Table(const char16_t* table) {
    std::array<Utf8Char, 128> utf8{};
    for (std::size_t i = 0; i < 128; ++i) {
        if (table[i] != 0 || i == 0) utf8[i] = ToUtf8(table[i]);
    }
    return utf8;
}
constexpr std::array<Utf8Char, 128> kDefaultUtf8 = MakeUtf8Table(kDefault);
constexpr std::array<Utf8Char, 128> kExtensionUtf8 = MakeUtf8Table(kExtensionTable.data());

// The septet(s) of one character: 0 = none, else 0x8000 | code (0x4000 = extension).
std::uint16_t LookUp(char32_t cp) {
    if (cp < kReverseSize) return kReverse[cp];
    if (cp == 0x20AC) return 0xC000 | kEuroCode;
    return 0;
}

}  // namespace

Gsm7Outcome AppendSeptets(std::string_view utf8, std::vector<std::uint16_t>& out,
                          std::size_t& pos) {
    // At most two septets a byte; written through a pointer, trimmed at the end.
    const std::size_t start = out.size();
    out.resize(start + 2 * utf8.size());
    std::uint16_t* p = out.data() + start;
    auto finish = [&](Gsm7Outcome outcome) {
        out.resize(static_cast<std::size_t>(p - out.data()));
        return outcome;
    };
    pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        std::uint16_t entry = 0;
        std::size_t next = pos;
        if (b < 0x80) {
            entry = kReverse[b];
            ++next;
        } else {
            char32_t cp = 0;
            if (!NextCodePoint(utf8, next, cp)) return finish(Gsm7Outcome::InvalidUtf8);
            entry = LookUp(cp);
        }
        if (entry == 0) return finish(Gsm7Outcome::NotGsm7);
        if (entry & 0x4000) *p++ = kEscape;
        *p++ = entry & 0x7F;
        pos = next;
    }
    return finish(Gsm7Outcome::Ok);
}

void AppendGsm7Text(std::string& out, std::span<const std::uint16_t> septets) {
    // Room for the longest case (3 UTF-8 bytes a septet), trimmed afterwards: no per-character
    // growth checks on this hot path.
    const std::size_t start = out.size();
    out.resize(start + 3 * septets.size());
    char* p = out.data() + start;
    auto put = [&p](const Utf8Char& c) {
        for (std::uint8_t i = 0; i < c.length; ++i)
            *p++ = c.bytes[i];
    };
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const std::uint16_t code = septets[i] & 0x7F;
        if (code != kEscape) {
            put(kDefaultUtf8[code]);
            continue;
        }
        if (i + 1 == septets.size()) {
            *p++ = ' ';  // a lone escape at the end
            break;
        }
        const std::uint16_t next = septets[++i] & 0x7F;
        if (next == kEscape) {
            *p++ = ' ';  // reserved for a further table: shown as a blank
        } else if (kExtensionUtf8[next].length != 0) {
            put(kExtensionUtf8[next]);
        } else {
            put(kDefaultUtf8[next]);
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void PackSeptets(std::span<const std::uint16_t> septets, std::size_t startBit,
                 std::span<std::uint8_t> out) {
    // Bits gather in an accumulator and leave it a whole octet at a time; the fill bits
    // before startBit's position in its octet are the zeros already there.
    std::size_t octet = startBit / 8;
    unsigned bits = startBit % 8;
    std::uint32_t acc = octet < out.size() ? out[octet] & ((1u << bits) - 1) : 0;
    for (std::uint16_t s : septets) {
        acc |= std::uint32_t{s & 0x7Fu} << bits;
        bits += 7;
        if (bits >= 8) {
            if (octet < out.size()) out[octet] = static_cast<std::uint8_t>(acc);
            ++octet;
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0 && octet < out.size()) out[octet] = static_cast<std::uint8_t>(acc);
}

std::size_t UnpackSeptets(std::span<const std::uint8_t> in, std::size_t startBit, std::size_t count,
                          std::span<std::uint16_t> out) {
    count = std::min(count, out.size());
    std::size_t octet = startBit / 8;
    const unsigned skip = startBit % 8;
    std::uint32_t acc = 0;
    unsigned bits = 0;
    if (skip > 0) {
        acc = octet < in.size() ? in[octet] >> skip : 0;
        bits = 8 - skip;
        ++octet;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (bits < 7) {
            acc |= std::uint32_t{octet < in.size() ? in[octet] : 0u} << bits;
            ++octet;
            bits += 8;
        }
        out[i] = static_cast<std::uint16_t>(acc & 0x7F);
        acc >>= 7;
        bits -= 7;
    }
    return count;
}

}  // namespace detail

bool FitsGsm7(std::string_view utf8) {
    std::vector<std::uint16_t> septets;
    septets.reserve(utf8.size() * 2);
    std::size_t pos = 0;
    return detail::AppendSeptets(utf8, septets, pos) == detail::Gsm7Outcome::Ok;
}

Result<std::vector<std::uint8_t>> TextToSeptets(std::string_view utf8) {
    std::vector<std::uint16_t> septets;
    septets.reserve(utf8.size() * 2);
    std::size_t pos = 0;
    switch (detail::AppendSeptets(utf8, septets, pos)) {
        case detail::Gsm7Outcome::Ok:
            break;
        case detail::Gsm7Outcome::NotGsm7:
            return Error{"character at offset " + std::to_string(pos) +
                         " is not in the GSM 7-bit alphabet"};
        case detail::Gsm7Outcome::InvalidUtf8:
            return detail::InvalidUtf8(utf8, pos);
    }
    return std::vector<std::uint8_t>(septets.begin(), septets.end());
}

std::string SeptetsToText(std::span<const std::uint8_t> septets) {
    std::vector<std::uint16_t> codes(septets.begin(), septets.end());
    std::string text;
    detail::AppendGsm7Text(text, codes);
    return text;
}

}  // namespace tolvo::pdu
