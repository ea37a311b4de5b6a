#include "message_api/message_rules.h"

#include <algorithm>

#include "common/paths.h"
#include "common/text.h"

namespace tolvo::message_api {
namespace {

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offsets of the first character of each run of `length` characters.
std::vector<size_t> CharacterStarts(std::string_view text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsUtf8Continuation(text[i])) starts.push_back(i);
    }
    return starts;
}

// A port key becomes one folder name (Port<key>): no separator, no NUL, no control character.
bool IsFolderNameSafe(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
}

// A handle's name is one entry of the IN folder, whatever else it holds.
bool IsOneName(std::string_view text) {
    return !text.empty() && text.find('/') == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

}  // namespace

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsValidDestination(std::string_view destination) {
    if (!destination.empty() && destination.front() == '+') destination.remove_prefix(1);
    return IsDigits(destination);
}

bool IsValidSendPort(std::string_view port) {
    return port.size() >= 4 && IsDigits(port.substr(3)) && IsFolderNameSafe(port);
}

bool IsValidReadPort(std::string_view port) {
    return IsValidSendPort(port) && EqualsIgnoreCase(port.substr(0, 3), "COM");
}

Result<std::vector<std::string>> SplitMessage(std::string_view text) {
    const std::string trimmed = Trim(text);
    if (CharacterStarts(text).size() <= kSingleMessageLimit)
        return std::vector<std::string>{trimmed};
    const std::vector<size_t> starts = CharacterStarts(trimmed);
    const size_t count = (starts.size() + kPartLength - 1) / kPartLength;
    if (count > kMaxParts) {
        return Error{"the text needs " + std::to_string(count) + " parts, more than " +
                     std::to_string(kMaxParts)};
    }
    std::vector<std::string> parts;
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = starts[i * kPartLength];
        const size_t endIndex = (i + 1) * kPartLength;
        const size_t end = endIndex < starts.size() ? starts[endIndex] : trimmed.size();
        std::string part = trimmed.substr(begin, end - begin);
        if (i + 1 < count) part += "..";
        part += "\r\rMSG" + std::to_string(i + 1) + "/" + std::to_string(count);
        parts.push_back(std::move(part));
    }
    return parts;
}

std::string MessageHandle(std::string_view port, std::string_view fileName) {
    // ASCII upper case: Delete finds the file again by an ASCII case-insensitive match.
    std::string name = AsciiUpper(fileName);
    for (size_t at = name.find(".XML"); at != std::string::npos; at = name.find(".XML")) {
        name.erase(at, 4);
    }
    return std::string(port.substr(3)) + "/" + name;
}

Result<std::string> HandlePath(const std::string& dataFolder, std::string_view handle) {
    const std::string trimmed = Trim(handle);
    const size_t slash = trimmed.find('/');
    if (trimmed.size() < 3 || slash == std::string::npos || slash == 0) {
        return Error{"the handle is not <port>/<name>"};
    }
    const std::string port = trimmed.substr(0, slash);
    const std::string name = trimmed.substr(slash + 1);
    if (!IsDigits(port)) return Error{"the handle's port is not a number"};
    // The name is one file of the IN folder: no separator can take it elsewhere.
    if (!IsOneName(name)) return Error{"the handle's name is not a file name"};
    return ResolvePath(dataFolder, "Msgs/Portcom" + port + "/IN/" + name + ".xml");
}

}  // namespace tolvo::message_api
