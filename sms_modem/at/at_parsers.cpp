#include "sms_modem/at/at_parsers.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace tolvo::at {
namespace {

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Fields separated by commas; commas inside double quotes belong to the field.
std::vector<std::string> SplitFields(std::string_view text) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (auto& field : fields)
        field = Trim(field);
    return fields;
}

std::optional<int> ReadNumber(const std::string& field) {
    if (field.empty() || field.size() > 9 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(field);
}

std::string Unquote(const std::string& field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The text after "+CMD:" of the first line that starts with it.
std::optional<std::string> FieldsAfter(const std::vector<std::string>& lines,
                                       std::string_view prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) return Trim(std::string_view(line).substr(prefix.size()));
    return std::nullopt;
}

Result<ListedPdu> ParseCmglHeader(const std::string& line) {
    const std::vector<std::string> fields =
        SplitFields(std::string_view(line).substr(std::string_view("+CMGL:").size()));
    if (fields.size() < 3) return Error{"+CMGL line with too few fields: \"" + line + "\""};
    ListedPdu pdu;
    const auto index = ReadNumber(fields[0]);
    const auto status = ReadNumber(fields[1]);
    const auto length = ReadNumber(fields.back());
    if (!index) return Error{"+CMGL line without a message index: \"" + line + "\""};
    if (!status) return Error{"+CMGL line not in PDU mode: \"" + line + "\""};
    if (!length) return Error{"+CMGL line without a PDU length: \"" + line + "\""};
    pdu.index = *index;
    pdu.status = *status;
    pdu.tpduLength = *length;
    return pdu;
}

}  // namespace

Result<std::vector<MemoryUse>> ParseCpmsReply(const std::vector<std::string>& lines) {
    const auto rest = FieldsAfter(lines, "+CPMS:");
    if (!rest) return Error{"no +CPMS line in the answer"};
    const std::vector<std::string> fields = SplitFields(*rest);
    const bool named = !fields.empty() && !fields[0].empty() && fields[0][0] == '"';
    const size_t step = named ? 3 : 2;
    std::vector<MemoryUse> memories;
    for (size_t i = 0; i + step <= fields.size(); i += step) {
        MemoryUse use;
        if (named) use.name = Unquote(fields[i]);
        const auto used = ReadNumber(fields[i + step - 2]);
        const auto total = ReadNumber(fields[i + step - 1]);
        if (!used || !total) return Error{"unreadable +CPMS counts: \"" + *rest + "\""};
        use.used = *used;
        use.total = *total;
        memories.push_back(std::move(use));
    }
    if (memories.empty()) return Error{"+CPMS line without counts: \"" + *rest + "\""};
    return memories;
}

AnswerLimits CmglAnswerLimits(int slots) {
    constexpr size_t kMaxSlots = 1000;  // more than any modem memory offers
    constexpr size_t kMargin = 8;
    const size_t entries = std::min(static_cast<size_t>(std::max(slots, 0)), kMaxSlots) + kMargin;
    AnswerLimits limits;
    limits.lineChars = kMaxPduHexDigits;
    limits.lines = 2 * entries;
    limits.totalChars = entries * (kMaxPduHexDigits + 64);  // a PDU and its header
    return limits;
}

Result<std::vector<ListedPdu>> ParseCmglReply(const std::vector<std::string>& lines) {
    std::vector<ListedPdu> listed;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("+CMGL:", 0) != 0)
            return Error{"unexpected line in the listing: \"" + lines[i] + "\""};
        Result<ListedPdu> header = ParseCmglHeader(lines[i]);
        if (!header) return Error{header.error()};
        if (i + 1 >= lines.size() || lines[i + 1].rfind("+CMGL:", 0) == 0) {
            header->unreadable = "listed without its PDU";
        } else {
            header->hex = lines[++i];
            if (!IsHex(header->hex)) {
                header->unreadable = "a PDU with characters that are not hex digits";
            } else if (header->hex.size() % 2 != 0) {
                header->unreadable = "a PDU with an odd number of hex digits";
            }
        }
        listed.push_back(std::move(*header));
    }
    return listed;
}

Result<int> ParseCmgsReply(const std::vector<std::string>& lines) {
    const auto rest = FieldsAfter(lines, "+CMGS:");
    if (!rest) return -1;
    const auto reference = ReadNumber(SplitFields(*rest)[0]);
    if (!reference) return Error{"unreadable message reference: \"+CMGS: " + *rest + "\""};
    return *reference;
}

std::string ParseTextReply(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string text;
    for (const std::string& line : lines) {
        std::string_view value = line;
        if (!prefix.empty() && value.rfind(prefix, 0) == 0) value.remove_prefix(prefix.size());
        if (!text.empty()) text += '\n';
        text += Trim(value);
    }
    return text;
}

}  // namespace tolvo::at
