// The engine's part of log retention: the records of its port's log folders older than
// LogRetention.xml keeps are moved into the monthly archives (common/log_archive.h). The age
// of a record is its file's modification time: a failed copy keeps the queued record's name
// and MsgTime and a sent log the queued record's name, so neither names nor times inside a
// record say when it was written, and reading every record to learn it would cost more than
// the move.
//
// The moves run on a thread of their own, a bounded batch at a time with a pause between
// batches, so the poll cycle never waits for them; it touches only records older than the
// cutoff, which no writer of the engine changes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/log_archive.h"
#include "common/result.h"

namespace tolvo::engine {

inline constexpr size_t kRetentionBatch = 500;

// The records (*.xml regular files) of `logFolder` last modified before `cutoff`, by name.
std::vector<RecordFile> FindRecordsBefore(const std::string& logFolder, time_t cutoff);

struct RetentionCount {
    size_t archived = 0;
    size_t duplicates = 0;
    std::vector<std::string> problems;
};

// One pass over a log folder: finishes an interrupted move, then moves every record older than
// `days` before `today` into the archive of its month, `batch` records at a time, calling
// `between` after each batch; a `between` that returns false ends the pass there.
RetentionCount RunRetentionPass(const std::string& logFolder, long days, const LocalTime& today,
                                size_t batch = kRetentionBatch,
                                const std::function<bool()>& between = {});

// The thread that runs the passes of one port's log folders: at start, whenever
// LogRetention.xml changes (looked at every `settingsLook`), and every `passInterval`.
class LogRetentionWorker {
  public:
    struct Options {
        std::string installFolder;
        std::string dataFolder;
        int port = 0;
        std::chrono::milliseconds settingsLook{10'000};
        std::chrono::milliseconds passInterval{15 * 60'000};
        std::chrono::milliseconds pause{50};  // between batches
        size_t batch = kRetentionBatch;
    };

    LogRetentionWorker(Options options, const Clock& clock);
    ~LogRetentionWorker();  // ends the thread after its current batch
    LogRetentionWorker(const LogRetentionWorker&) = delete;
    LogRetentionWorker& operator=(const LogRetentionWorker&) = delete;

    // What went wrong since the last call, one line each, for the port's system log.
    std::vector<std::string> TakeProblems();

  private:
    void Run();
    void RunPasses();
    bool Pause(std::chrono::milliseconds wait);  // false once the worker is to end
    void Note(std::vector<std::string> problems);

    const Options options_;
    const Clock& clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::vector<std::string> problems_;
    std::vector<std::string> saidProblems_;  // said once until they go
    std::thread thread_;
};

}  // namespace tolvo::engine
