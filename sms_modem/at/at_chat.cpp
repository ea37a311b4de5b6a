#include "sms_modem/at/at_chat.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvo::at {
namespace {

constexpr char kCtrlZ = '\x1A';
constexpr char kEscape = '\x1B';

// How often a wait asks whether to stop: an ending engine is not kept waiting noticeably.
constexpr std::chrono::milliseconds kStopLook{100};
// How long the answer to a PDU is still waited for once the caller asked to stop.
constexpr std::chrono::milliseconds kPduGraceAfterStop{5000};
// A late answer is scanned for its final result only; longer lines cannot be one.
constexpr size_t kLongestLateLine = 256;
// The longest line taken between commands; a longer one is noise.
constexpr size_t kLongestIdleLine = 2048;
// How long the end of a line begun between commands is waited for.
constexpr std::chrono::milliseconds kIdleLineEnd{200};

Deadline After(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

// The modem gave no final result in time, but may still be working on the command.
bool GaveUp(AtFailure failure) {
    return failure == AtFailure::NoAnswer || failure == AtFailure::Garbled;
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
    AtResult<AtReply> reply = RunOnce(command, timeout, limits);
    if (reply || !GaveUp(reply.error().failure)) return reply;
    return ReadAwayLateAnswer(reply.error(), std::exchange(leftOver_, {}), After(timeout));
}

AtResult<AtReply> AtChat::RunOnce(const std::string& command, std::chrono::milliseconds timeout,
                                  const AnswerLimits& limits) {
    command_ = command;
    const Deadline deadline = After(timeout);
    if (auto failed = WriteAll(command + "\r", deadline)) return *failed;
    AtReplyReader reader(command, AtReplyReader::Prompt::No, limits);
    reader.CollectUnsolicited(&unsolicited_);
    reader.Feed(std::exchange(leftOver_, {}));
    AtResult<AtReply> reply = ReadUntil(reader, Wait::Final, deadline);
    if (!reply && GaveUp(reply.error().failure)) leftOver_ = reader.LeftOver();
    return reply;
}

AtResult<AtReply> AtChat::Synchronise(std::chrono::milliseconds timeout) {
    using std::chrono::milliseconds;
    const Deadline deadline = After(timeout);
    std::optional<AtError> garbled;  // told rather than a later silence: it says more
    for (int attempt = 0;; ++attempt) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each try is short, and the next one comes soon: no late answer is waited for here,
        // but one that comes is read away below.
        AtResult<AtReply> reply =
            RunOnce("AT", std::clamp(left, milliseconds(1), milliseconds(1000)), {});
        if (!reply) leftOver_.clear();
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
        const std::optional<ReadOutcome> read = Read(std::min(limit, After(quiet)));
        if (!read || read->status != ReadStatus::Data) return;
    }
}

AtError AtChat::ReadAwayLateAnswer(AtError failed, std::string pending, Deadline deadline) {
    std::string line;
    // True once a whole line holding a final result has come.
    const auto takeFinal = [&line](std::string_view bytes) {
        for (char c : bytes) {
            if (c != '\r' && c != '\n') {
                if (line.size() < kLongestLateLine) line += c;
                continue;
            }
            if (ClassifyFinal(line)) return true;
            line.clear();
        }
        return false;
    };
    // A prompt that comes only now (after the ESC that was to end it) opens an input mode that
    // would swallow the next command: it is ended too, and its OK awaited.
    const auto isPrompt = [&line] {
        const size_t first = line.find_first_not_of(' ');
        return first != std::string::npos && line[first] == '>';
    };
    bool escaped = false;
    const auto endLatePrompt = [&] {
        if (escaped || !isPrompt()) return;
        WriteEscape();
        escaped = true;
        line.clear();
    };
    leftOver_.clear();
    bool done = takeFinal(pending);
    if (isPrompt()) line.clear();  // it came before the ESC already written
    while (!done) {
        endLatePrompt();
        const std::optional<ReadOutcome> read = Read(deadline);
        if (!read) {
            failed.failure = AtFailure::Interrupted;
            return failed;
        }
        // Silent up to the deadline, or the line is gone: the next command finds out which.
        if (read->status != ReadStatus::Data) return failed;
        done = takeFinal(read->bytes);
    }
    // A modem that queued commands answers the ones behind it right after.
    Drain(std::chrono::milliseconds(100));
    if (StopAsked()) failed.failure = AtFailure::Interrupted;
    return failed;
}

AtResult<AtReply> AtChat::RunWithData(const std::string& command, const std::string& data,
                                      std::chrono::milliseconds timeout) {
    command_ = command;
    // A message is not begun once the caller asked to stop.
    if (StopAsked()) return Failure(AtFailure::Interrupted);
    Deadline deadline = After(timeout);
    if (auto failed = WriteAll(command + "\r", deadline)) return *failed;
    AtReplyReader reader(command, AtReplyReader::Prompt::Expected);
    reader.CollectUnsolicited(&unsolicited_);
    reader.Feed(std::exchange(leftOver_, {}));
    AtResult<AtReply> prompt = ReadUntil(reader, Wait::Prompt, deadline);
    if (reader.state() != AtReplyReader::State::Prompt) {
        // No prompt: leave the modem's input mode in case it opened it unseen, or opens it
        // only now, after an OK that belonged to an earlier command.
        if (prompt || prompt.error().failure != AtFailure::HangUp) WriteEscape();
        const AtError error =
            prompt ? Failure(AtFailure::Garbled, "OK without the \"> \" prompt") : prompt.error();
        if (!GaveUp(error.failure)) return error;
        // The answer to this AT+CMGS (its prompt, or the OK of the ESC) may still come.
        const std::string pending = prompt ? std::exchange(leftOver_, {}) : reader.LeftOver();
        return ReadAwayLateAnswer(error, pending, After(timeout));
    }
    if (StopAsked()) {
        WriteEscape();
        return Failure(AtFailure::Interrupted);  // the data did not go out
    }
    deadline = After(timeout);
    reader.ExpectFinal(data);
    if (auto failed = WriteAll(data + kCtrlZ, deadline)) {
        failed->dataSent = true;
        return *failed;
    }
    // A modem that took a message answers within seconds: asked to stop now, the wait goes on
    // a little, so a message that was sent is rarely left in doubt.
    AtResult<AtReply> result = ReadUntil(reader, Wait::Final, deadline, kPduGraceAfterStop);
    if (result) return result;
    AtError error = result.error();
    error.dataSent = true;
    if (GaveUp(error.failure) || error.failure == AtFailure::Interrupted) WriteEscape();
    if (!GaveUp(error.failure)) return error;
    return ReadAwayLateAnswer(error, reader.LeftOver(), After(timeout));
}

ReadStatus AtChat::ReadUnsolicited(Deadline deadline) {
    TakeIdleBytes(std::exchange(leftOver_, {}));
    ReadStatus status = ReadStatus::Timeout;
    bool first = true;
    // After the first bytes, only a line still open is waited for.
    Deadline lineEnd{};
    while (first || !idleLine_.empty() || idleDataAwaited_) {
        if (!first && lineEnd == Deadline{}) lineEnd = After(kIdleLineEnd);
        if (!first && std::chrono::steady_clock::now() >= lineEnd) break;
        const ReadOutcome read = transport_.Read(first ? deadline : lineEnd);
        if (read.status != ReadStatus::Data) {
            if (read.status != ReadStatus::Timeout) status = read.status;
            break;
        }
        status = ReadStatus::Data;
        first = false;
        TakeIdleBytes(read.bytes);
    }
    // A line still open belongs to whatever comes next: the next command's reader takes it.
    idleDataAwaited_ = false;
    leftOver_ = std::exchange(idleLine_, {});
    return status;
}

void AtChat::TakeIdleBytes(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            if (!idleLine_.empty()) TakeIdleLine(std::exchange(idleLine_, {}));
        } else if (byte >= 0x20 && byte < 0x7F && idleLine_.size() < kLongestIdleLine) {
            idleLine_ += c;
        }
    }
}

void AtChat::TakeIdleLine(std::string line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return;
    line.erase(0, first);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (idleDataAwaited_) {
        idleDataAwaited_ = false;
        if (!unsolicited_.empty()) unsolicited_.back().data = line;
        return;
    }
    if (!IsUnsolicited(line, "")) return;  // a late final result, or noise
    unsolicited_.push_back({line, {}});
    idleDataAwaited_ = UnsolicitedHasDataLine(line);
}

void AtChat::WriteEscape() {
    (void)transport_.Write(std::string(1, kEscape), After(std::chrono::seconds(1)));
}

AtResult<AtReply> AtChat::ReadUntil(AtReplyReader& reader, Wait until, Deadline deadline,
                                    std::chrono::milliseconds graceAfterStop) {
    bool stopping = false;
    for (;;) {
        if (reader.state() == AtReplyReader::State::Final) return Finish(reader);
        if (reader.state() == AtReplyReader::State::TooLong)
            return Failure(AtFailure::TooLong, reader.LimitPassed());
        if (until == Wait::Prompt && reader.state() == AtReplyReader::State::Prompt)
            return reader.reply();
        std::optional<ReadOutcome> outcome = stopping ? transport_.Read(deadline) : Read(deadline);
        if (!outcome) {
            if (graceAfterStop <= std::chrono::milliseconds(0))
                return Failure(AtFailure::Interrupted);
            stopping = true;
            deadline = std::min(deadline, After(graceAfterStop));
            continue;
        }
        if (stopping && outcome->status == ReadStatus::Timeout)
            return Failure(AtFailure::Interrupted);
        const ReadOutcome& read = *outcome;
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

std::optional<ReadOutcome> AtChat::Read(Deadline deadline) {
    if (!stopAsked_) return transport_.Read(deadline);
    for (;;) {
        // An answer that comes at once is still taken: a delete the modem confirms is done.
        const Deadline slice = std::min(deadline, After(kStopLook));
        ReadOutcome read = transport_.Read(slice);
        if (read.status != ReadStatus::Timeout || slice == deadline) return read;
        if (stopAsked_()) return std::nullopt;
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
