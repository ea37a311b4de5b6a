// The console's own system log records and the text of its error reports.
#pragma once

#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"

namespace tolvo::console {

// The error number of the console's reports: nearly every failure it meets is a file that
// cannot be read or written (path/file access error).
constexpr long kPathFileAccess = 75;

// "[Source: tolvoSMS - frmMain:Form_Load]" from "frmMain:Form_Load".
std::string ConsoleSourceTag(std::string_view handler);

// "Error 75" CR LF description CR LF source tag.
std::string ConsoleErrorReport(std::string_view description, std::string_view sourceTag);

// The folder of the console's system log records: data folder + gLogs/Console/SYS.
std::string ConsoleLogFolder(const std::string& dataFolder);

// CreateSysLog: one record (Dest, LogTime, MsgTxt) named date digits + (time digits + 1) +
// ".xml" in the console's log folder below the data folder of SetPath.xml, made with its
// folders when missing. A second record within the same second takes the next free name of
// that form (2026121390508_001.xml), as every system log of the gateway does, so no report
// is lost.
Status CreateSysLog(const std::string& installFolder, const Clock& clock, std::string_view dest,
                    std::string_view text);

}  // namespace tolvo::console
