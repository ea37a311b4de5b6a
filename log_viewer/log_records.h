// The four logs of a port as the log viewer lists them: where they lie, how each record becomes
// a row, and clearing them. No widgets here, so the rules are tested and benchmarked directly.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo::log_viewer {

// In the order of the "Log Type" list.
enum class LogType { Incoming, Outgoing, Error, System, DeliveryReport };

// "Incoming Msg Log", "Outgoing Msg Log", "Error Msg Log", "System Log",
// "Delivery Report Log".
const char* LogTypeCaption(LogType type);

// The port whose system log is the console's own (gLogs/Console/SYS).
inline constexpr const char* kConsolePort = "Console";

struct LogRow {
    std::string number;  // empty for the system log
    std::string time;
    std::string message;
};

struct LogListing {
    std::vector<LogRow> rows;
    std::vector<std::string> files;  // the record files read, in listing order
    int skipped = 0;                 // files that are no well-formed record
};

// The port keys of the Settings folder: PortCOM3.xml gives COM3, in listing order, followed by
// "Console". Empty list of ports (but "Console") when there is no Settings folder.
std::vector<std::string> LoadPortKeys(const std::string& installFolder);

// data folder + gLogs/Port<key>/IN, OUT, Err, SYS or Rpt; the console's system log for "Console".
// Names are resolved without regard to case.
std::string LogFolder(const std::string& dataFolder, const std::string& portKey, LogType type);

// The row a record file gives in a log of `type`; false when it gives none. An unreadable file
// sets `unreadable`.
bool ReadLogRow(const std::string& path, LogType type, LogRow& row, bool& unreadable);

// Every record of the folder in listing order; a missing folder gives an empty listing.
LogListing LoadLog(const std::string& folder, LogType type);

// The rows of the files of `names` (below `folder`) appended to `listing`.
void AppendLogFiles(const std::string& folder, const std::vector<std::string>& names, LogType type,
                    LogListing& listing);

// The monthly archives of a log folder (common/log_archive.h), listed beside it as
// "Archived: 2026-11", oldest first; read-only.
struct ArchivedLog {
    std::string month;    // "2026-11"
    std::string caption;  // "Archived: 2026-11"
};
std::vector<ArchivedLog> ListArchivedLogs(const std::string& folder);

// Every record of a month's archive of the folder, as LoadLog gives the records of a folder:
// the same rows, the member names as the files. `error` says why the archive could not be read
// whole (the rows before that are listed).
LogListing LoadArchivedLog(const std::string& folder, const std::string& month, LogType type,
                           std::string& error);

// Deletes every *.xml file of the folder (files gone meanwhile are skipped); other files and
// the folder stay. A missing folder is no error.
Status ClearLog(const std::string& folder);

}  // namespace tolvo::log_viewer
