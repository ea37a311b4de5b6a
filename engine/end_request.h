// Whether the engine is to end now: an ending signal (SIGTERM, SIGHUP, SIGINT) came, or its
// start flag file is gone. The signals are blocked for the whole process (main does it), so
// they wait until they are taken here; every wait of the engine goes through Wait, so neither
// a long ReadWriteTime value nor a slow modem keeps the engine from ending.
#pragma once

#include <signal.h>

#include <chrono>
#include <string>

#include "common/unique_fd.h"

namespace tolvo::engine {

enum class EndReason {
    None,
    Signal,    // an ending signal: the engine ends as an unload (its start flag file goes too)
    FlagGone,  // the start flag file was removed (the console stopped the port)
};

class EndRequest {
  public:
    EndRequest(std::string installFolder, std::string portArgument);

    // Looks for a reason to end now. Once one is found it stays: a signal is taken only once.
    EndReason Check();
    // Waits `limit`, or less when a reason to end comes first (signals at once, the start
    // flag file within 100 ms); the reason, or None after the whole wait.
    EndReason Wait(std::chrono::milliseconds limit);
    // Waits as Wait does, for an ending signal only: for the timer between two poll cycles,
    // each of which looks at the start flag file first, so an idle engine sleeps undisturbed.
    EndReason WaitForSignal(std::chrono::milliseconds limit);
    // As WaitForSignal, but ends early, with `lineReady` set, once the descriptor `line` (the
    // modem's line; -1 for none) has something to read or hung up.
    EndReason WaitForSignalOrLine(int line, std::chrono::milliseconds limit, bool& lineReady);
    EndReason reason() const { return reason_; }

  private:
    using Clock = std::chrono::steady_clock;

    EndReason WaitUntil(Clock::time_point deadline, bool lookAtFlag);
    // Takes a pending ending signal, waiting up to `wait` for one.
    bool TakeSignal(std::chrono::nanoseconds wait);

    std::string installFolder_;
    std::string portArgument_;
    sigset_t endSignals_{};
    UniqueFd signalFd_;  // the ending signals as a descriptor, for WaitForSignalOrLine
    EndReason reason_ = EndReason::None;
};

}  // namespace tolvo::engine
