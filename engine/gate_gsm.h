// One engine process: a port engine (argument portCOM<n>) or the routing engine (PORTCOM0).
// It has no window: a timer loop that runs one cycle per tick, never two at once, and ends
// when its start flag file is gone, when start-up fails, or on an error it cannot go on from.
// A modem lost while running is waited for (ModemLost), not an end.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/engine_lock.h"
#include "engine/end_request.h"
#include "engine/engine_reporter.h"
#include "engine/engine_state.h"
#include "engine/log_retention.h"
#include "engine/mod_comm.h"
#include "engine/modem_listening.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {

class Router;

class GateGsm {
  public:
    GateGsm(std::string installFolder, std::string portArgument, const Clock& clock);
    // Event programs still running are killed, said through the reporter while it exists.
    ~GateGsm() { state_.events.reset(); }
    GateGsm(const GateGsm&) = delete;
    GateGsm& operator=(const GateGsm&) = delete;

    // Runs until the engine ends; the process's exit status. SIGTERM, SIGHUP and SIGINT must be
    // blocked by the caller: they are taken in every wait and between queued records, and end
    // the engine as an unload (signal 0, "Not Started", the start flag file deleted, status 0).
    int Run();

  private:
    using Milliseconds = std::chrono::milliseconds;
    using Instant = std::chrono::steady_clock::time_point;

    void LoadConfiguration();
    void LoadEventPrograms();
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
    // The port's timer: the first cycle at once, then one every tick; between two, the wait
    // ends early for what the modem announces, and an announced message is listed at once.
    int RunPortTimer();
    // The SMS modem component with the port's settings, and the session that keeps its line
    // for the engine's life.
    void OpenModemSession();
    // What the modem said on its own since the last look.
    void TakeIndications();
    // Lists the memory and handles what it holds; again while a listing found it full.
    void ReceiveWork(const std::function<bool()>& shouldStop);
    // The receive work of a port that only sends: its status reports.
    void TakeStatusReports(const std::function<bool()>& shouldStop);
    bool PortTick();
    bool RoutingTick(Router& router);
    // False when the engine is to end (its start flag file gone, or an ending signal): the
    // engine then ends as Finish says.
    bool FlagCheck();
    // Signal 0 and "Not Started"; after a signal the start flag file goes too, as at an
    // unload. The exit status: 0.
    int Finish(EndReason reason);
    // A failure while running: the report logged and alerted once, signal 0, "Not Started
    // [report]"; the start flag stays unless `deleteFlag`. False, ending the engine (status 1).
    bool EndCycle(const std::string& report, bool deleteFlag);
    // The modem stopped answering (`report` says how). Unless the port's ModemLost setting is
    // "End" (then EndCycle), the engine keeps its flag and shows "Waiting for the modem
    // [reason]" while it brings the modem up again after pauses of 1 s doubling to 60 s; true
    // when the modem answers again, false when the engine is to end meanwhile.
    bool ModemLost(const std::string& report);
    void ZeroSignal();
    // The port's log retention (engine/log_retention.h) on its own thread, and what it found
    // wrong, said in the system log between cycles.
    void StartLogRetention();
    void ReportRetentionProblems();

    std::optional<EngineLock> lock_;  // held from the start to the end of the process
    EngineState state_;
    EngineReporter reporter_;
    CommPorts comm_;
    EndRequest end_;
    std::unique_ptr<sms::SmsModem> modem_;
    std::optional<sms::SmsSession> session_;  // after modem_: ends first
    std::optional<ListingPlan> listing_;
    int setUpsSeen_ = 0;      // the modem's set-ups already followed by a listing
    bool listAgain_ = false;  // the last listing failed or left entries: list at the next cycle
    std::string dataFolderProblem_;  // why the data folder cannot be used; refused at start
    Instant nextSignalCheck_{};
    int exitStatus_ = 0;
    const Clock& clock_;
    std::unique_ptr<LogRetentionWorker> retention_;  // ended before everything it reads
};

}  // namespace tolvo::engine
