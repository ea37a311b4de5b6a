// The programs EventPrograms.xml names for what happens to a message: sent, failed, received,
// and a delivery report. Each is started directly (never through a shell) with the event, the
// port, the number and the record's path as arguments and the record's fields in its
// environment; a few run at once, more wait in a short queue, and what finds the queue full is
// dropped and said. The engine never waits for one: Poll, called between cycles, collects the
// ended ones, says how each failed, stops those over their time (TERM, then KILL) and starts
// the waiting ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "common/event_settings.h"
#include "common/watched_process.h"
#include "engine/engine_reporter.h"

namespace tolvo::engine {

enum class MessageEvent { Sent, Failed, Received, Report };

// "sent", "failed", "received", "report": the event's first argument and TOLVO_EVENT.
const char* EventName(MessageEvent event);

// What a program is told of one event. Fields that do not apply stay empty.
struct EventRecord {
    MessageEvent event = MessageEvent::Sent;
    std::string port;          // COM3
    std::string number;        // destination (sent, failed, report) or sender (received)
    std::string recordPath;    // the record written for it; empty when none was
    std::string text;          // MsgTxt as the record has it (received: upper-cased)
    std::string time;          // the record's MsgTime or LogTime
    std::string originalText;  // received: the text as it came
    std::string smscTime;      // received, report: the service centre's time stamp
    std::string detail;        // failed: why; report: the delivery state
};

// The arguments after the program: event, port, number, record path.
std::vector<std::string> EventArguments(const EventRecord& record);
// TOLVO_EVENT, TOLVO_PORT, TOLVO_NUMBER, TOLVO_RECORD, TOLVO_TEXT, TOLVO_TIME,
// TOLVO_ORIGINAL_TEXT, TOLVO_SMSC_TIME, TOLVO_DETAIL: every one set, empty when it does not
// apply, so a program never sees a value of the engine's own environment under these names.
EnvironmentVariables EventEnvironment(const EventRecord& record);

struct EventLimits {
    std::size_t running = 4;                                      // programs at once
    std::size_t waiting = 32;                                     // events waiting for a free place
    std::chrono::milliseconds runTime{std::chrono::seconds(60)};  // then TERM
    std::chrono::milliseconds stopGrace{std::chrono::seconds(5)};  // then KILL
};

class EventPrograms {
  public:
    EventPrograms(EventProgramSettings programs, EngineReporter& reporter, EventLimits limits = {})
        : programs_(std::move(programs)), reporter_(reporter), limits_(limits) {}
    EventPrograms(const EventPrograms&) = delete;
    EventPrograms& operator=(const EventPrograms&) = delete;
    // Programs still running are killed as the engine ends.
    ~EventPrograms();

    // Starts the event's program when there is one and a place is free, else queues it (or
    // drops it, said, when the queue is full). Never waits for a program.
    void Raise(const EventRecord& record);
    // The "report" event of a delivery record: `number` the recipient, `recordPath` the
    // delivery record, `text` the message's text, `time` the record's time, `smscTime` the
    // report's service centre time stamp, `state` its DlvState (TOLVO_DETAIL).
    void RaiseReport(const std::string& port, const std::string& number,
                     const std::string& recordPath, const std::string& text,
                     const std::string& time, const std::string& smscTime,
                     const std::string& state);
    // Collects ended programs (their failures said), stops overdue ones, starts queued ones.
    // Never waits.
    void Poll();

    std::size_t Running() const { return running_.size(); }
    std::size_t Waiting() const { return waiting_.size(); }
    const std::string& ProgramOf(MessageEvent event) const;

  private:
    using Instant = std::chrono::steady_clock::time_point;
    struct Run {
        WatchedProcess process;
        std::string program;
        std::string what;  // "the sent program /x/y for 12345": for the log
        Instant started;
        bool termSent = false;
        Instant termAt{};
    };

    void Start(const EventRecord& record);
    void CollectEnded();
    void StopOverdue();
    std::string Describe(const EventRecord& record, const std::string& program) const;

    EventProgramSettings programs_;
    EngineReporter& reporter_;
    EventLimits limits_;
    std::vector<Run> running_;
    std::deque<EventRecord> waiting_;
};

}  // namespace tolvo::engine
