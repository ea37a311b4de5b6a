#include "engine/log_retention.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "common/atomic_file.h"
#include "common/log_day_count.h"
#include "common/log_retention.h"
#include "common/paths.h"
#include "common/unique_fd.h"

namespace tolvo::engine {
namespace {

// The log folders of the port that LogRetention.xml names, found in any letter case.
std::vector<std::pair<std::string, long>> FoldersToKeep(const LogRetention& retention,
                                                        const std::string& dataFolder, int port) {
    std::vector<std::pair<std::string, long>> folders;
    const std::string portLogs = ResolvePath(dataFolder, "gLogs/Port" + PortKey(port));
    for (const RetentionRule& rule : retention.rules) {
        const std::string folder = ResolvePath(portLogs, rule.folder);
        if (IsDirectory(folder)) folders.emplace_back(folder, rule.days);
    }
    return folders;
}

std::string SettingsText(const std::string& installFolder) {
    const std::string path = LogRetentionPath(installFolder);
    if (!PathExists(path)) return {};
    const Result<std::string> bytes = ReadRegularFile(path, 64 * 1024);
    return bytes ? "file:" + *bytes : "unreadable:" + bytes.error();
}

}  // namespace

std::vector<RecordFile> FindRecordsBefore(const std::string& logFolder, time_t cutoff) {
    std::vector<RecordFile> records;
    const UniqueFd dir(open(logFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return records;
    for (std::string& name : ListXmlFiles(logFolder)) {
        struct stat info;
        if (fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_mtim.tv_sec >= cutoff) continue;
        records.push_back({std::move(name), info.st_ino, info.st_size, info.st_mtim});
    }
    return records;
}

RetentionCount RunRetentionPass(const std::string& logFolder, long days, const LocalTime& today,
                                size_t batch, const std::function<bool()>& between) {
    RetentionCount count;
    const Result<size_t> finished = FinishInterruptedMoves(logFolder);
    if (!finished) {
        count.problems.push_back(finished.error());
        return count;
    }
    count.duplicates = *finished;
    const time_t cutoff = RetentionCutoff(today, days);
    ForgetLogCountsBefore(logFolder, cutoff);
    std::map<std::string, std::vector<RecordFile>> byMonth;
    for (RecordFile& record : FindRecordsBefore(logFolder, cutoff)) {
        byMonth[ArchiveMonthOf(record.modified.tv_sec)].push_back(std::move(record));
    }
    batch = std::max<size_t>(batch, 1);
    for (const auto& [month, records] : byMonth) {
        for (size_t first = 0; first < records.size(); first += batch) {
            const size_t last = std::min(records.size(), first + batch);
            const std::vector<RecordFile> part(records.begin() + first, records.begin() + last);
            const Result<MoveCount> moved = MoveIntoArchive(logFolder, month, part);
            if (!moved) {
                count.problems.push_back(moved.error());
                break;  // this month waits for the next pass
            }
            count.archived += moved->archived;
            count.duplicates += moved->duplicates;
            for (const std::string& left : moved->left) {
                count.problems.push_back(logFolder + ": " + left);
            }
            if (between && !between()) return count;
        }
    }
    return count;
}

LogRetentionWorker::LogRetentionWorker(Options options, const Clock& clock)
    : options_(std::move(options)), clock_(clock), thread_([this] { Run(); }) {}

LogRetentionWorker::~LogRetentionWorker() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::vector<std::string> LogRetentionWorker::TakeProblems() {
    const std::lock_guard lock(mutex_);
    return std::exchange(problems_, {});
}

bool LogRetentionWorker::Pause(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, wait, [this] { return ending_; });
    return !ending_;
}

void LogRetentionWorker::Note(std::vector<std::string> problems) {
    const std::lock_guard lock(mutex_);
    for (const std::string& problem : problems) {
        if (std::find(saidProblems_.begin(), saidProblems_.end(), problem) == saidProblems_.end()) {
            problems_.push_back(problem);
        }
    }
    saidProblems_ = std::move(problems);
}

void LogRetentionWorker::RunPasses() {
    std::vector<std::string> problems;
    const Result<LogRetention> retention = LoadLogRetention(options_.installFolder);
    if (!retention) {
        problems.push_back("Log retention: " + retention.error() + "; every record stays");
    } else {
        for (const std::string& problem : retention->problems) {
            problems.push_back("Log retention: " + LogRetentionPath(options_.installFolder) + ": " +
                               problem);
        }
        const LocalTime today = clock_.Now();
        for (const auto& [folder, days] :
             FoldersToKeep(*retention, options_.dataFolder, options_.port)) {
            const RetentionCount count = RunRetentionPass(folder, days, today, options_.batch,
                                                          [this] { return Pause(options_.pause); });
            for (const std::string& problem : count.problems) {
                problems.push_back("Log retention: " + problem);
            }
            if (!Pause(std::chrono::milliseconds(0))) break;
        }
    }
    Note(std::move(problems));
}

void LogRetentionWorker::Run() {
    using Clock = std::chrono::steady_clock;
    std::string lastSettings = SettingsText(options_.installFolder);
    Clock::time_point nextPass = Clock::now();
    for (;;) {
        const std::string settings = SettingsText(options_.installFolder);
        if (settings != lastSettings || Clock::now() >= nextPass) {
            lastSettings = settings;
            RunPasses();
            nextPass = Clock::now() + options_.passInterval;
        }
        if (!Pause(options_.settingsLook)) return;
    }
}

}  // namespace tolvo::engine
