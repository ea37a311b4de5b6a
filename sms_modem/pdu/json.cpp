// JSON string quoting.
#include "sms_modem/pdu/json.h"

#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu {

std::string JsonQuote(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b >= 0x80) {
            const std::size_t start = pos;
            char32_t cp = 0;
            if (detail::NextCodePoint(text, pos, cp)) {
                out.append(text.substr(start, pos - start));
            } else {
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
                ++pos;
            }
            continue;
        }
        ++pos;
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += "\\u00";
                    out += kDigits[b >> 4];
                    out += kDigits[b & 0x0F];
                } else {
                    out += static_cast<char>(b);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace tolvo::pdu
