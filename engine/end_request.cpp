#include "engine/end_request.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <time.h>

#include <algorithm>

#include "common/paths.h"

namespace tolvo::engine {
namespace {

// How often a long wait looks at the start flag file: soon enough for an operator, and a stat
// ten times a second costs nothing.
constexpr std::chrono::milliseconds kFlagLook{100};

}  // namespace

EndRequest::EndRequest(std::string installFolder, std::string portArgument)
    : installFolder_(std::move(installFolder)), portArgument_(std::move(portArgument)) {
    sigemptyset(&endSignals_);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&endSignals_, signal);
}

bool EndRequest::TakeSignal(std::chrono::nanoseconds wait) {
    const long long nanoseconds = std::max<long long>(wait.count(), 0);
    const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000),
                           static_cast<long>(nanoseconds % 1000000000)};
    // EINTR (a signal that is not an ending one) and EAGAIN (none came) both mean: not now.
    return sigtimedwait(&endSignals_, nullptr, &timeout) > 0;
}

EndReason EndRequest::Check() {
    if (reason_ != EndReason::None) return reason_;
    if (TakeSignal(std::chrono::nanoseconds(0))) {
        reason_ = EndReason::Signal;
    } else if (!StartFlagExists(installFolder_, portArgument_)) {
        reason_ = EndReason::FlagGone;
    }
    return reason_;
}

EndReason EndRequest::Wait(std::chrono::milliseconds limit) {
    if (Check() != EndReason::None) return reason_;
    return WaitUntil(Clock::now() + limit, true);
}

EndReason EndRequest::WaitForSignal(std::chrono::milliseconds limit) {
    if (reason_ != EndReason::None) return reason_;
    return WaitUntil(Clock::now() + limit, false);
}

EndReason EndRequest::WaitForSignalOrLine(int line, std::chrono::milliseconds limit,
                                          bool& lineReady) {
    lineReady = false;
    if (reason_ != EndReason::None) return reason_;
    if (line < 0) return WaitForSignal(limit);
    // The signals stay blocked: the descriptor only tells that one waits, TakeSignal takes it.
    if (!signalFd_.valid()) {
        signalFd_ = UniqueFd(signalfd(-1, &endSignals_, SFD_NONBLOCK | SFD_CLOEXEC));
    }
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        if (TakeSignal(std::chrono::nanoseconds(0))) return reason_ = EndReason::Signal;
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return EndReason::None;
        // Without the signal descriptor the signals are looked at as often as the flag is.
        const Clock::duration slice =
            signalFd_.valid() ? left : std::min<Clock::duration>(left, kFlagLook);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
        pollfd fds[2] = {{line, POLLIN, 0}, {signalFd_.get(), POLLIN, 0}};
        const int ready = poll(fds, signalFd_.valid() ? 2 : 1, static_cast<int>(ms));
        if (ready > 0 && fds[0].revents != 0) {
            lineReady = true;
            if (TakeSignal(std::chrono::nanoseconds(0))) return reason_ = EndReason::Signal;
            return EndReason::None;
        }
    }
}

EndReason EndRequest::WaitUntil(Clock::time_point deadline, bool lookAtFlag) {
    for (;;) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return EndReason::None;
        if (TakeSignal(lookAtFlag ? std::min<Clock::duration>(left, kFlagLook) : left)) {
            return reason_ = EndReason::Signal;
        }
        if (lookAtFlag && Check() != EndReason::None) return reason_;
    }
}

}  // namespace tolvo::engine
