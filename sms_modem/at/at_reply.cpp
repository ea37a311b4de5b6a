#include "sms_modem/at/at_reply.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace tolvo::at {
namespace {

constexpr size_t kSampleSize = 48;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

AtReplyReader::AtReplyReader(std::string command, Prompt prompt, AnswerLimits limits)
    : command_(std::move(command)),
      prefix_(AnswerPrefix(command_)),
      prompt_(prompt),
      limits_(limits) {}

void AtReplyReader::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (state_ == State::TooLong) return;
        if (sample_.size() < kSampleSize) sample_ += c;
        if (state_ == State::Final) {
            if (pending_.size() < limits_.lineChars) pending_ += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            if (!pending_.empty()) TakeLine(std::exchange(pending_, {}));
        } else if (byte == 0x1A || byte == 0x1B) {
            // Ctrl-Z and ESC: the end or the abort of our own data, echoed back.
        } else if (byte >= 0x20 && byte < 0x7F) {
            if (pending_.size() >= limits_.lineChars) {
                PassLimit("a line longer than " + std::to_string(limits_.lineChars) +
                          " characters");
                return;
            }
            pending_ += c;
            if (TakePrompt()) pending_.clear();
        } else {
            ++noise_;
        }
    }
}

// "\r\n> " or a bare ">" at the start of a line: the modem waits for the PDU.
bool AtReplyReader::TakePrompt() {
    if (prompt_ != Prompt::Expected || state_ != State::Waiting || !data_.empty()) return false;
    if (Trim(pending_) != ">") return false;
    state_ = State::Prompt;
    return true;
}

void AtReplyReader::ExpectFinal(std::string data) {
    data_ = std::move(data);
    if (state_ == State::Prompt) state_ = State::Waiting;
}

void AtReplyReader::TakeLine(std::string raw) {
    std::string line = Trim(raw);
    // Some modems echo the data on the prompt's line: "> 0011000B91..."
    if (!data_.empty() && line.rfind("> ", 0) == 0) line = Trim(line.substr(2));
    if (line.empty()) return;
    if (skipDataLine_) {
        skipDataLine_ = false;
        if (unsolicited_ && !unsolicited_->empty()) unsolicited_->back().data = line;
        return;
    }
    if (EqualsIgnoringCase(line, command_) || (!data_.empty() && line == data_)) return;
    if (auto final = ClassifyFinal(line)) {
        reply_.final = std::move(*final);
        state_ = State::Final;
        return;
    }
    if (IsUnsolicited(line, prefix_)) {
        skipDataLine_ = UnsolicitedHasDataLine(line);
        if (unsolicited_) unsolicited_->push_back({line, {}});
        return;
    }
    if (reply_.lines.size() >= limits_.lines) {
        PassLimit("more than " + std::to_string(limits_.lines) + " lines");
        return;
    }
    if (answerChars_ + line.size() > limits_.totalChars) {
        PassLimit("more than " + std::to_string(limits_.totalChars) + " characters");
        return;
    }
    answerChars_ += line.size();
    reply_.lines.push_back(std::move(line));
}

// What came so far is dropped: the caller ends the command with an error.
void AtReplyReader::PassLimit(std::string what) {
    state_ = State::TooLong;
    limitPassed_ = std::move(what);
    pending_.clear();
    reply_.lines.clear();
    reply_.lines.shrink_to_fit();
}

bool AtReplyReader::HeardAnswer() const {
    return noise_ > 0 || !reply_.lines.empty() || state_ == State::TooLong ||
           (state_ != State::Final && !Trim(pending_).empty());
}

std::string AtReplyReader::Sample() const {
    std::string text;
    for (char c : sample_) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    return text;
}

ParsedReply ParseReply(std::string_view command, std::string_view text, AnswerLimits limits) {
    AtReplyReader reader{std::string(command), AtReplyReader::Prompt::No, limits};
    reader.Feed(text);
    if (reader.state() == AtReplyReader::State::TooLong)
        return {std::nullopt, "answer too long: " + reader.LimitPassed()};
    if (reader.state() != AtReplyReader::State::Final) return {std::nullopt, "no final result"};
    if (reader.reply().final.kind != FinalKind::Ok)
        return {std::nullopt, reader.reply().final.line};
    return {reader.reply(), ""};
}

}  // namespace tolvo::at
