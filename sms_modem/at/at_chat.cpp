#include "sms_modem/at/at_chat.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvo::at {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr char kEscape = '\x1B';

Deadline After(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

}  // namespace

AtError AtChat::Failure(AtFailure failure, const std::string& detail) const {
    AtError error;
    error.failure = failure;
    error.command = command_;
    error.detail = detail;
    return error;
}

std::optional<AtError> AtChat::WriteAll(const std::string& bytes, Deadline deadline) {
    const WriteOutcome written = transport_.Write(bytes, deadline);
    switch (written.status) {
        case ReadStatus::Data:
            return std::nullopt;
        // A modem that takes no bytes for the whole wait does not answer either.
        case ReadStatus::Timeout:
            return Failure(AtFailure::NoAnswer);
        case ReadStatus::HangUp:
            return Failure(AtFailure::HangUp);
        case ReadStatus::Failed:
            return Failure(AtFailure::LineError, std::strerror(written.error));
    }
    return Failure(AtFailure::LineError);
}

AtResult<AtReply> AtChat::Run(const std::string& command, std::chrono::milliseconds timeout,
                              const AnswerLimits& limits) {
    command_ = command;
    const Deadline deadline = After(timeout);
    if (auto failed = WriteAll(command + "\r", deadline)) return *failed;
    AtReplyReader reader(command, AtReplyReader::Prompt::No, limits);
    reader.Feed(std::exchange(leftOver_, {}));
    return ReadUntil(reader, Wait::Final, deadline);
}

AtResult<AtReply> AtChat::Synchronise(std::chrono::milliseconds timeout) {
    using std::chrono::milliseconds;
    const Deadline deadline = After(timeout);
    std::optional<AtError> garbled;  // told rather than a later silence: it says more
    for (int attempt = 0;; ++attempt) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        AtResult<AtReply> reply = Run("AT", std::clamp(left, milliseconds(1), milliseconds(1000)));
        if (reply && attempt > 0) Drain(milliseconds(100));
        if (reply) return reply;
        const AtFailure failure = reply.error().failure;
        // A modem still sending the end of an answer that was cut off is noise here.
        const bool noise = failure == AtFailure::Garbled || failure == AtFailure::TooLong;
        if (noise) garbled = reply.error();
        if (failure != AtFailure::NoAnswer && !noise) return reply;
        if (std::chrono::steady_clock::now() >= deadline) return garbled ? *garbled : reply;
    }
}

AtResult<AtReply> AtChat::Resynchronise(std::chrono::milliseconds timeout) {
    Drain(std::chrono::milliseconds(100));
    return Synchronise(timeout);
}

void AtChat::Drain(std::chrono::milliseconds quiet) {
    leftOver_.clear();
    const Deadline limit = After(quiet * 5);
    while (std::chrono::steady_clock::now() < limit) {
        const ReadOutcome read = transport_.Read(std::min(limit, After(quiet)));
        if (read.status != ReadStatus::Data) return;
    }
}

AtResult<AtReply> AtChat::RunWithData(const std::string& command, const std::string& data,
                                      std::chrono::milliseconds timeout) {
    command_ = command;
    Deadline deadline = After(timeout);
    if (auto failed = WriteAll(command + "\r", deadline)) return *failed;
    AtReplyReader reader(command, AtReplyReader::Prompt::Expected);
    reader.Feed(std::exchange(leftOver_, {}));
    AtResult<AtReply> prompt = ReadUntil(reader, Wait::Prompt, deadline);
    if (reader.state() != AtReplyReader::State::Prompt) {
        // No prompt: leave the modem's input mode in case it opened it unseen, or opens it
        // only now, after an OK that belonged to an earlier command.
        if (prompt || prompt.error().failure != AtFailure::HangUp)
            (void)transport_.Write(std::string(1, kEscape), After(std::chrono::seconds(1)));
        if (prompt) return Failure(AtFailure::Garbled, "OK without the \"> \" prompt");
        return prompt;
    }
    deadline = After(timeout);
    reader.ExpectFinal(data);
    if (auto failed = WriteAll(data + kCtrlZ, deadline)) {
        failed->dataSent = true;
        return *failed;
    }
    AtResult<AtReply> result = ReadUntil(reader, Wait::Final, deadline);
    if (result) return result;
    AtError error = result.error();
    error.dataSent = true;
    if (error.failure == AtFailure::NoAnswer || error.failure == AtFailure::Garbled)
        (void)transport_.Write(std::string(1, kEscape), After(std::chrono::seconds(1)));
    return error;
}

AtResult<AtReply> AtChat::ReadUntil(AtReplyReader& reader, Wait until, Deadline deadline) {
    for (;;) {
        if (reader.state() == AtReplyReader::State::Final) return Finish(reader);
        if (reader.state() == AtReplyReader::State::TooLong)
            return Failure(AtFailure::TooLong, reader.LimitPassed());
        if (until == Wait::Prompt && reader.state() == AtReplyReader::State::Prompt)
            return reader.reply();
        ReadOutcome read = transport_.Read(deadline);
        switch (read.status) {
            case ReadStatus::Data:
                reader.Feed(read.bytes);
                break;
            case ReadStatus::Timeout:
                return reader.HeardAnswer() ? Failure(AtFailure::Garbled, reader.Sample())
                                            : Failure(AtFailure::NoAnswer);
            case ReadStatus::HangUp:
                return Failure(AtFailure::HangUp);
            case ReadStatus::Failed:
                return Failure(AtFailure::LineError, std::strerror(read.error));
        }
    }
}

AtResult<AtReply> AtChat::Finish(const AtReplyReader& reader) {
    leftOver_ = reader.LeftOver();
    if (reader.reply().final.kind == FinalKind::Ok) return reader.reply();
    AtError error = Failure(AtFailure::Refused);
    error.final = reader.reply().final;
    return error;
}

}  // namespace tolvo::at
