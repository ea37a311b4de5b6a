// The task scheduler of the Scheduler tab: daily tasks kept as tagged entries of the user's
// crontab, read with `crontab -l` and written with `crontab -`, both run directly.
//
// One task is two lines, the tag and the line cron runs:
//
//   # tolvoSMS task name=tolvoSMS%20[NOTIFY.EXE] kind=program app=/opt/bin/Notify.exe ...
//   0 15 * * * cd '/opt/tolvoSMS/Scripts' && exec '/opt/bin/Notify.exe'
//
// The tag holds the name and every setting, each value percent-encoded, so they come back
// exactly; the cron line is made from them and quoted for the shell cron runs (every "%" kept
// out of cron's reach, see QuoteForCron). A plain "M H * * *" start changed by hand in our cron
// line is the task's start. Lines that are not ours, and the line after a tag that no longer
// ends in our mark, are written back untouched.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace tolvo::console {

enum class TaskKind { Script, Program };

// What a task is given when it is made, in the scheduler's own terms.
struct TaskSettings {
    std::string applicationName;   // the script file or program that runs
    std::string workingDirectory;  // where it runs
    long maxRunTime = 259200000;   // milliseconds (72 hours); stored only
    int priority = 1;              // stored only
    std::string parameters;        // empty: tasks run without arguments
    int flags = 0;                 // stored only
    int idleWaitTime = 10;         // stored only
    int maxIdleWaitTime = 60;      // stored only
    std::string creator;
    std::string comment;
    std::string accountName;  // empty: the user whose crontab holds the task
    bool operator==(const TaskSettings&) const = default;
};

// A daily trigger: every day from the begin date at the start time.
struct DailyTrigger {
    int beginYear = 1970;
    int beginMonth = 1;
    int beginDay = 1;
    int startHour = 0;
    int startMinute = 0;
    bool operator==(const DailyTrigger&) const = default;
};

struct ScheduledTask {
    std::string name;  // "tolvoSMS [NOTIFY.EXE]"
    TaskKind kind = TaskKind::Program;
    TaskSettings settings;
    DailyTrigger trigger;
    // The name as the scheduler reports it, with ".job" appended.
    std::string ReportedName() const { return name + ".job"; }
    bool operator==(const ScheduledTask&) const = default;
};

// The trigger of a task made at `now`: today at the next full hour; a task made during the
// last hour of the day starts at 00:00 of the next day.
DailyTrigger NextFullHour(const LocalTime& now);

// The first task whose upper-cased reported name equals the upper-cased `name` + ".job".
std::optional<ScheduledTask> FindTask(const std::vector<ScheduledTask>& tasks,
                                      std::string_view name);

// The command line a task runs: a script file (.vbs, .js, .pl) through its host of
// ScriptHosts.xml, anything else as a program with the task's parameters (none when empty).
Result<std::vector<std::string>> TaskCommand(const std::string& installFolder,
                                             const ScheduledTask& task);

// `text` as one shell word that cron hands on unchanged: single-quoted, with every "%" (which
// cron turns into a line break) outside the quotes behind a backslash, which cron removes.
std::string QuoteForCron(std::string_view text);

// The two lines of a task (tag and cron line, each ending in a line break). An error for a
// name, setting or command that cannot be held on one line.
Result<std::string> CrontabEntry(const std::string& installFolder, const ScheduledTask& task);

// The crontab text parsed: our tasks, and every line in its place.
struct CrontabTable {
    struct Line {
        std::string text;            // as read, without its line break
        std::optional<size_t> task;  // a task's tag: index into tasks
        bool taskCommand = false;    // the cron line written with that tag
    };
    std::vector<Line> lines;
    std::vector<ScheduledTask> tasks;
};
CrontabTable ParseCrontab(std::string_view text);

class TaskScheduler {
  public:
    // `crontab`: the crontab program, looked up on PATH when it holds no "/".
    TaskScheduler(std::string installFolder, std::string crontab = "crontab");

    // Every task of ours in the crontab, in table order.
    Result<std::vector<ScheduledTask>> Tasks() const;
    // Adds a task; an error when a task of that name (in any case) exists.
    Status CreateTask(const ScheduledTask& task) const;
    // Replaces the task of the same name (in any case) with `task`.
    Status SaveTask(const ScheduledTask& task) const;
    // Removes the task whose reported name (with ".job") is `reportedName`.
    Status DeleteTask(std::string_view reportedName) const;
    // Starts the task's command now in its working folder, without waiting.
    Result<pid_t> Run(const ScheduledTask& task) const;

  private:
    Result<std::string> ReadTable() const;
    Status WriteTable(const std::string& text) const;
    Status ChangeTable(std::string_view name, const ScheduledTask* replacement,
                       bool mustExist) const;

    std::string installFolder_;
    std::string crontab_;
};

}  // namespace tolvo::console
