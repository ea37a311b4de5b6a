#include "engine/end_request.h"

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
