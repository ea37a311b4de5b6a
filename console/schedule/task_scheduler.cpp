#include "console/schedule/task_scheduler.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "common/process.h"
#include "common/scripts.h"
#include "common/text.h"

namespace tolvo::console {
namespace {

constexpr std::string_view kTag = "# tolvoSMS task ";
// Ends every cron line of ours; the shell cron runs reads it as a comment.
constexpr std::string_view kCommandMark = " # tolvoSMS task";
// crontab answers at once; a program that hangs must not hang the console.
constexpr int kCrontabTimeoutMs = 10000;

// Keeps a value one blank-free word of the tag: "%XX" for "%", "=", blanks and control bytes.
std::string EncodeValue(std::string_view value) {
    std::string encoded;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '%' || c == '=') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            encoded += escape;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> DecodeValue(std::string_view value) {
    std::string decoded;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            decoded += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexDigit(value[i + 1]);
        const int low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string TagLine(const ScheduledTask& task) {
    const TaskSettings& s = task.settings;
    const DailyTrigger& t = task.trigger;
    const std::pair<const char*, std::string> fields[] = {
        {"name", task.name},
        {"kind", task.kind == TaskKind::Script ? "script" : "program"},
        {"app", s.applicationName},
        {"dir", s.workingDirectory},
        {"maxruntime", std::to_string(s.maxRunTime)},
        {"priority", std::to_string(s.priority)},
        {"parameters", s.parameters},
        {"flags", std::to_string(s.flags)},
        {"idlewait", std::to_string(s.idleWaitTime)},
        {"maxidlewait", std::to_string(s.maxIdleWaitTime)},
        {"creator", s.creator},
        {"comment", s.comment},
        {"account", s.accountName},
        {"begin",
         std::to_string(t.beginYear) + "-" + TwoDigits(t.beginMonth) + "-" + TwoDigits(t.beginDay)},
        {"start", TwoDigits(t.startHour) + ":" + TwoDigits(t.startMinute)},
    };
    std::string line(kTag);
    for (const auto& [key, value] : fields) {
        if (line.size() > kTag.size()) line += ' ';
        line += key;
        line += '=';
        line += EncodeValue(value);
    }
    return line;
}

bool ParseNumber(const std::string& text, long& value) {
    return ParseWholeNumber(text, value);
}

bool ParseInt(const std::string& text, int& value, int low, int high) {
    long number = 0;
    if (!ParseNumber(text, number) || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

bool ParseDate(const std::string& text, DailyTrigger& trigger) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' &&
           ParseInt(text.substr(0, 4), trigger.beginYear, 1, 9999) &&
           ParseInt(text.substr(5, 2), trigger.beginMonth, 1, 12) &&
           ParseInt(text.substr(8, 2), trigger.beginDay, 1, 31);
}

bool ParseTime(const std::string& text, DailyTrigger& trigger) {
    return text.size() == 5 && text[2] == ':' &&
           ParseInt(text.substr(0, 2), trigger.startHour, 0, 23) &&
           ParseInt(text.substr(3, 2), trigger.startMinute, 0, 59);
}

// The task of a tag line; none for any line that is not a whole, well-formed tag of ours.
std::optional<ScheduledTask> ParseTag(std::string_view line) {
    if (!line.starts_with(kTag)) return std::nullopt;
    std::map<std::string, std::string> fields;
    line.remove_prefix(kTag.size());
    while (!line.empty()) {
        const size_t end = line.find(' ');
        const std::string_view word = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
        const size_t equals = word.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        std::optional<std::string> value = DecodeValue(word.substr(equals + 1));
        if (!value) return std::nullopt;
        fields[std::string(word.substr(0, equals))] = std::move(*value);
    }
    ScheduledTask task;
    TaskSettings& s = task.settings;
    task.name = fields["name"];
    if (task.name.empty() || !ParseDate(fields["begin"], task.trigger) ||
        !ParseTime(fields["start"], task.trigger) ||
        !ParseNumber(fields["maxruntime"], s.maxRunTime) ||
        !ParseInt(fields["priority"], s.priority, -1000000, 1000000) ||
        !ParseInt(fields["flags"], s.flags, -1000000, 1000000) ||
        !ParseInt(fields["idlewait"], s.idleWaitTime, -1000000, 1000000) ||
        !ParseInt(fields["maxidlewait"], s.maxIdleWaitTime, -1000000, 1000000)) {
        return std::nullopt;
    }
    task.kind = fields["kind"] == "script" ? TaskKind::Script : TaskKind::Program;
    s.applicationName = fields["app"];
    s.workingDirectory = fields["dir"];
    s.parameters = fields["parameters"];
    s.creator = fields["creator"];
    s.comment = fields["comment"];
    s.accountName = fields["account"];
    return task;
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find(' ', start);
        std::string_view word = text.substr(start, end - start);
        if (!word.empty()) words.emplace_back(word);
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return words;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

// "M H * * * ..." into the trigger's start; anything else leaves it as the tag says.
void TakeStartTime(const std::string& cronLine, DailyTrigger& trigger) {
    const size_t minuteEnd = cronLine.find(' ');
    const size_t hourEnd = cronLine.find(' ', minuteEnd + 1);
    if (hourEnd == std::string::npos || cronLine.compare(hourEnd, 7, " * * * ") != 0) return;
    DailyTrigger read = trigger;
    if (ParseInt(cronLine.substr(0, minuteEnd), read.startMinute, 0, 59) &&
        ParseInt(cronLine.substr(minuteEnd + 1, hourEnd - minuteEnd - 1), read.startHour, 0, 23)) {
        trigger = read;
    }
}

}  // namespace

DailyTrigger NextFullHour(const LocalTime& now) {
    DailyTrigger trigger{now.year, now.month, now.day, now.hour + 1, 0};
    if (trigger.startHour < 24) return trigger;
    // 23:xx: midnight of the next day, through the C library's calendar.
    std::tm day{};
    day.tm_year = now.year - 1900;
    day.tm_mon = now.month - 1;
    day.tm_mday = now.day + 1;
    day.tm_hour = 12;  // clear of any daylight-saving change
    day.tm_isdst = -1;
    std::mktime(&day);
    return {day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, 0, 0};
}

std::optional<ScheduledTask> FindTask(const std::vector<ScheduledTask>& tasks,
                                      std::string_view name) {
    const std::string wanted = UpperCase(std::string(name) + ".job");
    for (const ScheduledTask& task : tasks) {
        if (UpperCase(task.ReportedName()) == wanted) return task;
    }
    return std::nullopt;
}

Result<std::vector<std::string>> TaskCommand(const std::string& installFolder,
                                             const ScheduledTask& task) {
    const std::string& app = task.settings.applicationName;
    if (Trim(app).empty()) return Error{"The task " + task.name + " names no program to run"};
    std::vector<std::string> argv;
    if (IsScriptPath(app)) {
        Result<std::vector<std::string>> script = ScriptCommand(installFolder, app);
        if (!script) return script;
        argv = std::move(script).value();
    } else {
        argv.push_back(app);
    }
    for (std::string& word : SplitAtBlanks(task.settings.parameters))
        argv.push_back(std::move(word));
    return argv;
}

std::string QuoteForCron(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else if (c == '%') {
            quoted += "'\\%'";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

Result<std::string> CrontabEntry(const std::string& installFolder, const ScheduledTask& task) {
    if (task.name.empty()) return Error{"A task needs a name"};
    Result<std::vector<std::string>> argv = TaskCommand(installFolder, task);
    if (!argv) return Error{argv.error()};
    const std::string& folder = task.settings.workingDirectory;
    if (HoldsLineBreak(folder)) return Error{"The task's folder cannot hold a line break"};
    for (const std::string& word : *argv) {
        if (HoldsLineBreak(word)) return Error{"The task's program cannot hold a line break"};
    }
    // exec would take a leading "-" for an option of its own.
    if (argv->front().starts_with('-')) {
        return Error{"The program path " + argv->front() + " cannot begin with \"-\""};
    }
    const DailyTrigger& t = task.trigger;
    std::string line =
        std::to_string(t.startMinute) + " " + std::to_string(t.startHour) + " * * * ";
    if (!folder.empty()) line += "cd " + QuoteForCron(folder) + " && ";
    line += "exec";
    for (const std::string& word : *argv)
        line += " " + QuoteForCron(word);
    line += kCommandMark;
    return TagLine(task) + "\n" + line + "\n";
}

CrontabTable ParseCrontab(std::string_view text) {
    CrontabTable table;
    for (std::string& raw : SplitLines(text)) {
        CrontabTable::Line line{std::move(raw), std::nullopt, false};
        const bool afterTag = !table.lines.empty() && table.lines.back().task;
        if (std::optional<ScheduledTask> task = ParseTag(line.text)) {
            line.task = table.tasks.size();
            table.tasks.push_back(std::move(*task));
        } else if (afterTag && line.text.ends_with(kCommandMark)) {
            line.taskCommand = true;
            // The time cron keeps, should the operator have changed it in `crontab -e`.
            TakeStartTime(line.text, table.tasks[*table.lines.back().task].trigger);
        }
        table.lines.push_back(std::move(line));
    }
    return table;
}

TaskScheduler::TaskScheduler(std::string installFolder, std::string crontab)
    : installFolder_(std::move(installFolder)), crontab_(std::move(crontab)) {}

Result<std::string> TaskScheduler::ReadTable() const {
    Result<ProgramOutput> run = RunProgram({crontab_, "-l"}, {}, kCrontabTimeoutMs);
    if (!run && run.error().starts_with("cannot start")) {
        return Error{"The crontab could not be read: " + run.error() +
                     " (schedules need the cron package)"};
    }
    if (!run) return Error{"The crontab could not be read: " + run.error()};
    if (run->exitStatus == 0) return run->out;
    // "no crontab for <user>": a user without a table yet.
    if (run->err.find("no crontab for") != std::string::npos) return std::string();
    return Error{"The crontab could not be read: " + crontab_ + " -l ended with status " +
                 std::to_string(run->exitStatus) + ": " + Trim(run->err)};
}

Status TaskScheduler::WriteTable(const std::string& text) const {
    Result<ProgramOutput> run = RunProgram({crontab_, "-"}, text, kCrontabTimeoutMs);
    if (!run) return Error{"The crontab could not be written: " + run.error()};
    if (run->exitStatus != 0) {
        return Error{"The crontab could not be written: " + crontab_ + " - ended with status " +
                     std::to_string(run->exitStatus) + ": " + Trim(run->err)};
    }
    return Ok();
}

Result<std::vector<ScheduledTask>> TaskScheduler::Tasks() const {
    Result<std::string> text = ReadTable();
    if (!text) return Error{text.error()};
    return ParseCrontab(*text).tasks;
}

Status TaskScheduler::ChangeTable(std::string_view name, const ScheduledTask* replacement,
                                  bool mustExist) const {
    std::optional<std::string> entry;
    if (replacement) {
        Result<std::string> made = CrontabEntry(installFolder_, *replacement);
        if (!made) return Error{made.error()};
        entry = std::move(made).value();
    }
    Result<std::string> text = ReadTable();
    if (!text) return Error{text.error()};
    const CrontabTable table = ParseCrontab(*text);
    const std::string wanted = UpperCase(std::string(name) + ".job");
    std::string written;
    bool found = false;
    bool skipCommand = false;
    for (const CrontabTable::Line& line : table.lines) {
        if (skipCommand && line.taskCommand) {
            skipCommand = false;
            continue;
        }
        skipCommand = false;
        if (line.task && UpperCase(table.tasks[*line.task].ReportedName()) == wanted && !found) {
            found = true;
            skipCommand = true;
            if (entry) written += *entry;
            continue;
        }
        written += line.text + "\n";
    }
    if (mustExist && !found) return Error{"The task " + std::string(name) + " is not scheduled"};
    if (!mustExist && found) return Error{"A task named " + std::string(name) + " exists"};
    if (!found && entry) written += *entry;
    return WriteTable(written);
}

Status TaskScheduler::CreateTask(const ScheduledTask& task) const {
    return ChangeTable(task.name, &task, false);
}

Status TaskScheduler::SaveTask(const ScheduledTask& task) const {
    return ChangeTable(task.name, &task, true);
}

Status TaskScheduler::DeleteTask(std::string_view reportedName) const {
    std::string_view name = reportedName;
    if (EndsWithIgnoreCase(name, ".job")) name.remove_suffix(4);
    return ChangeTable(name, nullptr, true);
}

Result<pid_t> TaskScheduler::Run(const ScheduledTask& task) const {
    Result<std::vector<std::string>> argv = TaskCommand(installFolder_, task);
    if (!argv) return Error{argv.error()};
    const std::string& folder = task.settings.workingDirectory;
    return folder.empty() ? StartProcess(*argv) : StartProcessIn(*argv, folder);
}

}  // namespace tolvo::console
