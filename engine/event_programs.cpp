#include "engine/event_programs.h"

#include <signal.h>

#include <algorithm>

#include "common/text.h"

namespace tolvo::engine {

const char* EventName(MessageEvent event) {
    switch (event) {
        case MessageEvent::Sent:
            return "sent";
        case MessageEvent::Failed:
            return "failed";
        case MessageEvent::Received:
            return "received";
        case MessageEvent::Report:
            return "report";
    }
    return "";
}

std::vector<std::string> EventArguments(const EventRecord& record) {
    return {EventName(record.event), record.port, record.number, record.recordPath};
}

EnvironmentVariables EventEnvironment(const EventRecord& record) {
    return {
        {"TOLVO_EVENT", EventName(record.event)},
        {"TOLVO_PORT", record.port},
        {"TOLVO_NUMBER", record.number},
        {"TOLVO_RECORD", record.recordPath},
        {"TOLVO_TEXT", record.text},
        {"TOLVO_TIME", record.time},
        {"TOLVO_ORIGINAL_TEXT", record.originalText},
        {"TOLVO_SMSC_TIME", record.smscTime},
        {"TOLVO_DETAIL", record.detail},
    };
}

namespace {

// "60 s", "200 ms".
std::string DurationText(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

}  // namespace

EventPrograms::~EventPrograms() {
    for (const Run& run : running_)
        reporter_.LogNotice("[" + run.what + "] killed: the engine ends");
    for (const EventRecord& record : waiting_)
        reporter_.LogError(Describe(record, ProgramOf(record.event)) + " not run: the engine ends");
    // Each WatchedProcess kills and collects its program as it goes.
}

const std::string& EventPrograms::ProgramOf(MessageEvent event) const {
    switch (event) {
        case MessageEvent::Sent:
            return programs_.sent;
        case MessageEvent::Failed:
            return programs_.failed;
        case MessageEvent::Received:
            return programs_.received;
        case MessageEvent::Report:
            break;
    }
    return programs_.report;
}

void EventPrograms::Raise(const EventRecord& record) {
    if (ProgramOf(record.event).empty()) return;
    Poll();  // a place freed since the last tick is used at once
    if (running_.size() < limits_.running) {
        Start(record);
        return;
    }
    if (waiting_.size() < limits_.waiting) {
        waiting_.push_back(record);
        return;
    }
    reporter_.LogError(Describe(record, ProgramOf(record.event)) +
                       " not run: " + std::to_string(limits_.running) + " programs run and " +
                       std::to_string(limits_.waiting) + " events wait already");
}

void EventPrograms::RaiseReport(const std::string& port, const std::string& number,
                                const std::string& recordPath, const std::string& text,
                                const std::string& time, const std::string& smscTime,
                                const std::string& state) {
    EventRecord record;
    record.event = MessageEvent::Report;
    record.port = port;
    record.number = number;
    record.recordPath = recordPath;
    record.text = text;
    record.time = time;
    record.smscTime = smscTime;
    record.detail = state;
    Raise(record);
}

void EventPrograms::Poll() {
    CollectEnded();
    StopOverdue();
    while (running_.size() < limits_.running && !waiting_.empty()) {
        const EventRecord record = std::move(waiting_.front());
        waiting_.pop_front();
        Start(record);
    }
}

std::string EventPrograms::Describe(const EventRecord& record, const std::string& program) const {
    return "[" + record.port + "] the " + EventName(record.event) + " event program " +
           ShownText(program, 200) + " for " + ShownText(record.number, 40);
}

void EventPrograms::Start(const EventRecord& record) {
    const std::string& program = ProgramOf(record.event);
    std::vector<std::string> argv{program};
    for (std::string& argument : EventArguments(record))
        argv.push_back(std::move(argument));
    const std::string what = Describe(record, program);
    Result<WatchedProcess> started = WatchedProcess::Start(argv, EventEnvironment(record));
    if (!started) {
        reporter_.LogError(what + " did not start: " + started.error());
        return;
    }
    reporter_.LogNotice(what + " started (pid " + std::to_string(started->pid()) + ")");
    running_.push_back({std::move(*started), program, what, std::chrono::steady_clock::now()});
}

void EventPrograms::CollectEnded() {
    for (auto run = running_.begin(); run != running_.end();) {
        const std::optional<ProcessEnd> end = run->process.Ended();
        if (!end) {
            ++run;
            continue;
        }
        if (run->termSent) {
            reporter_.LogError(run->what + " was stopped after " + DurationText(limits_.runTime) +
                               " (" + end->Text() + ")");
        } else if (!end->Succeeded()) {
            reporter_.LogError(run->what + " failed: " + end->Text());
        }
        run = running_.erase(run);
    }
}

void EventPrograms::StopOverdue() {
    const Instant now = std::chrono::steady_clock::now();
    for (Run& run : running_) {
        if (!run.termSent && now - run.started >= limits_.runTime) {
            run.process.Signal(SIGTERM);
            run.termSent = true;
            run.termAt = now;
        } else if (run.termSent && now - run.termAt >= limits_.stopGrace) {
            run.process.Signal(SIGKILL);
        }
    }
}

}  // namespace tolvo::engine
