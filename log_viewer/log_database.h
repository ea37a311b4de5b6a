// gLogTable.db in the installation folder: the report's data, one table per log, emptied and
// refilled from the shown list before each report. Created with its four tables when missing.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "log_viewer/log_records.h"

namespace tolvo::log_viewer {

// INLOG, OUTLOG, ErrLOG, SYSLOG.
const char* LogTableName(LogType type);

// The report definition of each log in the installation folder: InLog.rpt, OutLog.rpt,
// ErrLog.rpt, SysLog.rpt.
const char* ReportFileName(LogType type);

// "gLogTable.db", the report's database in the installation folder.
inline constexpr const char* kLogDatabaseName = "gLogTable.db";

// The log time of a row as the table keeps it ("yyyy-MM-dd HH:mm:ss"); none when the text is no
// date-time.
std::optional<QString> ParseLogTime(const QString& text);

// One connection to the database file, closed when it ends.
class LogDatabase {
  public:
    // OpenLogConnection: opens (creating when missing) the file and its tables.
    static Result<LogDatabase> Open(const std::string& path);
    LogDatabase(LogDatabase&& other) noexcept;
    LogDatabase& operator=(LogDatabase&&) = delete;
    LogDatabase(const LogDatabase&) = delete;
    ~LogDatabase();

    // Empties the table of `type` and adds a row for every row whose trimmed first column is
    // not empty. A log time that is no date-time stops there with an error; the rows before it
    // stay. Returns how many rows were written.
    Result<int> Fill(LogType type, const std::vector<LogRow>& rows);

    // Every row of the table of `type`, in the order of `columns` (for tests).
    Result<std::vector<QStringList>> Rows(LogType type, const QStringList& columns) const;

    const QString& ConnectionName() const { return name_; }

  private:
    explicit LogDatabase(QString name) : name_(std::move(name)) {}
    QString name_;
};

// The columns of the table of `type` ("mno", "msgdate", "msg"; no "mno" in SYSLOG).
QStringList LogTableColumns(LogType type);

}  // namespace tolvo::log_viewer
