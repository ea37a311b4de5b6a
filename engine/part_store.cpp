#include "engine/part_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "common/atomic_file.h"
#include "common/paths.h"

namespace tolvo::engine {
namespace {

constexpr std::string_view kFirstLine = "tolvo held message 1";
constexpr std::string_view kExtension = ".held";
// A part's text is at most 160 characters, a message at most 255 parts: a bigger file is none
// of ours.
constexpr size_t kMaxFileBytes = 512 * 1024;

// Texts and senders are written as hex, so no byte of a message can break a line of the file.
std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xF];
    }
    return hex;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::optional<std::int64_t> ToNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Serialize(const HeldMessage& message) {
    std::string text = std::string(kFirstLine) + "\n";
    text += "sender " + ToHex(message.sender) + "\n";
    text += "reference " + std::to_string(message.reference) + "\n";
    text += std::string("reference16 ") + (message.reference16 ? "1" : "0") + "\n";
    text += "count " + std::to_string(message.count) + "\n";
    text += "held " + std::to_string(message.firstHeld) + "\n";
    if (!message.smscTime.empty()) text += "smsc " + ToHex(message.smscTime) + "\n";
    for (const auto& [part, partText] : message.texts)
        text += "part " + std::to_string(part) + " " + ToHex(partText) + "\n";
    return text;
}

// The held message of a file's text, or why it is none.
Result<HeldMessage> Parse(const std::string& content) {
    std::istringstream lines(content);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine) return Error{"not a held message file"};
    HeldMessage message;
    bool sender = false, reference = false, count = false, held = false;
    while (std::getline(lines, line)) {
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "sender") {
            const auto bytes = FromHex(value);
            if (!bytes) return Error{"a sender that is not hex"};
            message.sender = *bytes;
            sender = true;
        } else if (key == "reference") {
            const auto number = ToNumber(value);
            if (!number || *number < 0 || *number > 65535) return Error{"a bad reference"};
            message.reference = static_cast<int>(*number);
            reference = true;
        } else if (key == "reference16") {
            if (value != "0" && value != "1") return Error{"a bad reference16"};
            message.reference16 = value == "1";
        } else if (key == "count") {
            const auto number = ToNumber(value);
            if (!number || *number < 2 || *number > 255) return Error{"a bad count"};
            message.count = static_cast<int>(*number);
            count = true;
        } else if (key == "held") {
            const auto number = ToNumber(value);
            if (!number) return Error{"a bad held time"};
            message.firstHeld = *number;
            held = true;
        } else if (key == "smsc") {
            const auto bytes = FromHex(value);
            if (!bytes) return Error{"an SMSC time that is not hex"};
            message.smscTime = *bytes;
        } else if (key == "part") {
            const size_t gap = value.find(' ');
            const auto number = ToNumber(value.substr(0, gap));
            const auto text =
                FromHex(gap == std::string::npos ? std::string_view() : value.substr(gap + 1));
            if (!number || !text || !count || *number < 1 || *number > message.count)
                return Error{"a bad part line"};
            message.texts[static_cast<int>(*number)] = *text;
        } else {
            return Error{"an unknown line"};
        }
    }
    if (!sender || !reference || !count || !held || message.texts.empty())
        return Error{"a field is missing"};
    return message;
}

Status MakeFolder(const std::string& folder) {
    if (IsDirectory(folder)) return Ok();
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return Error{"cannot create " + folder + ": " + SystemErrorText(errno)};
    SyncFolderOf(folder);  // the folder's name survives a power cut with the file in it
    return Ok();
}

}  // namespace

std::vector<int> HeldMessage::Missing() const {
    std::vector<int> missing;
    for (int part = 1; part <= count; ++part)
        if (!texts.contains(part)) missing.push_back(part);
    return missing;
}

std::string HeldMessage::Text() const {
    std::string text;
    for (int part = 1; part <= count; ++part) {
        const auto found = texts.find(part);
        text += found != texts.end() ? found->second
                                     : "[part " + std::to_string(part) + " of " +
                                           std::to_string(count) + " missing]";
    }
    return text;
}

bool HeldMessage::Overdue(std::int64_t nowUtc) const {
    // A clock put back by more than the wait would otherwise keep the parts for that long.
    return nowUtc - firstHeld >= kIncompleteWaitSeconds ||
           firstHeld - nowUtc > kIncompleteWaitSeconds;
}

std::string PartStore::FileOf(const std::string& sender, const sms::Concatenation& part) const {
    // Only hex and digits: a sender never becomes a path.
    return folder_ + "/s" + ToHex(sender) + "-" + (part.reference16 ? "16" : "8") + "-" +
           std::to_string(part.reference) + "-" + std::to_string(part.parts) +
           std::string(kExtension);
}

std::optional<HeldMessage> PartStore::Find(const std::string& sender,
                                           const sms::Concatenation& part) const {
    const std::string file = FileOf(sender, part);
    const Result<std::string> content = ReadRegularFile(file, kMaxFileBytes);
    if (!content) return std::nullopt;
    Result<HeldMessage> message = Parse(*content);
    if (!message) return std::nullopt;
    message->file = file;
    return std::move(message).value();
}

Result<HoldOutcome> PartStore::Hold(const std::string& sender, const sms::Concatenation& part,
                                    const std::string& text, std::int64_t nowUtc,
                                    const std::string& smscTime) {
    if (folder_.empty()) return Error{"no folder is set for the parts of long messages"};
    const std::string file = FileOf(sender, part);
    HeldMessage message;
    if (const Result<std::string> content = ReadRegularFile(file, kMaxFileBytes); content) {
        Result<HeldMessage> held = Parse(*content);
        if (!held) return Error{"cannot read " + file + ": " + held.error()};
        message = std::move(held).value();
    } else if (PathExists(file)) {
        return Error{"cannot read " + file + ": " + content.error()};
    } else {
        message.sender = sender;
        message.reference = part.reference;
        message.reference16 = part.reference16;
        message.count = part.parts;
        message.firstHeld = nowUtc;
    }
    if (const auto found = message.texts.find(part.part); found != message.texts.end())
        return found->second == text ? HoldOutcome::Repeat : HoldOutcome::Conflict;
    message.texts[part.part] = text;
    if (message.smscTime.empty()) message.smscTime = smscTime;
    if (const Status made = MakeFolder(folder_); !made) return Error{made.error()};
    const Result<WriteOutcome> written =
        WriteFileAtomic(file, Serialize(message), Durability::Flushed, Existing::Replace);
    if (!written) return Error{written.error()};
    return HoldOutcome::Held;
}

PartStore::Listing PartStore::List() const {
    Listing listing;
    for (const std::string& name : ListFilesEnding(folder_, kExtension)) {
        const std::string file = folder_ + "/" + name;
        const Result<std::string> content = ReadRegularFile(file, kMaxFileBytes);
        Result<HeldMessage> message =
            content ? Parse(*content) : Result<HeldMessage>(Error{content.error()});
        if (message) {
            message->file = file;
            listing.messages.push_back(std::move(message).value());
            continue;
        }
        const std::string aside = file + ".unreadable";
        if (std::rename(file.c_str(), aside.c_str()) != 0) continue;  // said when it can go
        listing.unreadable.push_back(NameOf(file) + " (" + message.error() + "): set aside as " +
                                     NameOf(aside));
    }
    return listing;
}

Status PartStore::Remove(const HeldMessage& message) const {
    if (std::remove(message.file.c_str()) != 0 && errno != ENOENT)
        return Error{"cannot remove " + message.file + ": " + SystemErrorText(errno)};
    SyncFolderOf(message.file);
    return Ok();
}

}  // namespace tolvo::engine
