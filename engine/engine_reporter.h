// How an engine tells what it does and what went wrong: statuses in the port's settings file,
// system log records, error reports and alerts (which never block).
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "engine/service_journal.h"

namespace tolvo::engine {

// Data folders that could not be written: a folder that fails is said once when it starts
// failing and once when it can be written again, not at every record of every cycle.
class FolderWriteAlerts {
  public:
    // What to say, or an empty text when nothing changed. `error` is empty for a write that
    // succeeded; `what` names the records ("system log records").
    std::string Note(const std::string& folder, std::string_view what, std::string_view error,
                     std::string_view lost);

  private:
    std::set<std::string> failing_;
};

class EngineReporter {
  public:
    EngineReporter(std::string installFolder, const Clock& clock)
        : installFolder_(std::move(installFolder)), clock_(clock) {}

    // The port's Log setting ("0" to "3") and its system log folder, once they are known.
    void SetLogSetting(std::string log) { log_ = std::move(log); }
    void SetSystemLogFolder(std::string folder) { systemLogFolder_ = std::move(folder); }
    bool LogsMessages() const { return log_ == "1" || log_ == "3"; }
    bool LogsErrors() const { return log_ == "2" || log_ == "3"; }

    // Writes `text` into the Status of the settings file of `port` (a port key such as COM3),
    // and tells the service manager and the system log (ServiceJournal).
    void Status(std::string_view port, std::string_view text);
    // The service manager and the system log: opened once the port key is known, told when
    // start-up is over and when the engine ends.
    ServiceJournal& journal() { return journal_; }
    // A system log record with `text`, whatever the Log setting; failures are silent.
    void CreateSysLog(std::string_view text);
    // A system log record when the Log setting asks for error logs; the system log of the
    // machine hears of it either way.
    void LogError(std::string_view text);
    // As LogError, for news that is no error: the system log of the machine hears it as a notice.
    void LogNotice(std::string_view text);
    // "Error " + number + CR LF + description + CR LF + " [Source: tolvoGSM - operation]",
    // logged as LogError does.
    void ReportError(std::string_view operation, long number, std::string_view description);
    // A message box of the engine: to the alert channel, never waiting for anyone.
    void Box(std::string_view text);
    // Tells how a write into a data folder went (`error` empty: written). When a folder starts
    // or stops failing, the alert channel says so, since the data folder cannot; `lost` is the
    // text of the first record that could not be written.
    void NoteDataWrite(const std::string& folder, std::string_view what, std::string_view error,
                       std::string_view lost = {});
    // A record written by `operation` into `folder`: NoteDataWrite, and when it failed
    // (`error` not empty) the error report of the operation, number 76 (path not found).
    void RecordWrite(std::string_view operation, const std::string& folder, std::string_view what,
                     std::string_view error, std::string_view lost = {});

    const std::string& installFolder() const { return installFolder_; }
    const Clock& clock() const { return clock_; }

  private:
    void WriteSysLog(std::string_view text);

    std::string installFolder_;
    const Clock& clock_;
    std::string log_ = "0";
    std::string systemLogFolder_;
    FolderWriteAlerts writeAlerts_;
    ServiceJournal journal_;
};

// " [Source: tolvoGSM - operation]"
std::string EngineSource(std::string_view operation);

}  // namespace tolvo::engine
