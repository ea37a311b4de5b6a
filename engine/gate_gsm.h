// One engine process: a port engine (argument portCOM<n>) or the routing engine (PORTCOM0).
// It has no window: a timer loop that runs one cycle per tick, never two at once, and ends
// when its start flag file is gone, when start-up fails, or on an error it cannot go on from.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/clock.h"
#include "engine/engine_reporter.h"
#include "engine/engine_state.h"
#include "engine/mod_comm.h"

namespace tolvo::engine {

class Router;

class GateGsm {
  public:
    GateGsm(std::string installFolder, std::string portArgument, const Clock& clock);

    // Runs until the engine ends; the process's exit status. SIGTERM, SIGHUP and SIGINT must be
    // blocked by the caller: they are taken while the engine waits and end it as an unload
    // (the start flag file is deleted).
    int Run();

  private:
    using Milliseconds = std::chrono::milliseconds;
    using Instant = std::chrono::steady_clock::time_point;

    void LoadConfiguration();
    // 1 to 24 for portCOM1 to portCOM24, 0 for any other argument.
    int PortNumber() const;
    void SetPortFolders();
    int StartRouting();
    int StartPort();
    // The start-up failure: no start flag, "Not Started", the box and a system log record with
    // the error report; the exit status.
    int RefuseStart(long number, const std::string& text);
    // Ticks every `interval` until `tick` says to stop; a tick never overlaps the next.
    int RunTimer(Milliseconds interval, const std::function<bool()>& tick);
    // False when a signal came during the wait.
    bool WaitUntil(Instant deadline);
    bool PortTick();
    bool RoutingTick(Router& router);
    // False when the start flag file is gone: signal 0, "Not Started", and the engine ends.
    bool FlagCheck();
    bool EndCycle(const std::string& report, bool deleteFlag);
    void Unload();

    EngineState state_;
    EngineReporter reporter_;
    CommPorts comm_;
    std::string dataFolderProblem_;  // why the data folder cannot be used; refused at start
    Instant nextSignalCheck_{};
    int exitStatus_ = 0;
    sigset_t endSignals_{};
};

}  // namespace tolvo::engine
