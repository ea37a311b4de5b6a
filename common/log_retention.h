// How long the log folders of every port keep their records before the engine moves them into
// the monthly archives (common/log_archive.h). One file of the installation folder,
// LogRetention.xml: one child per log folder, named as the folder is (IN, OUT, Err, SYS, Rpt...),
// its text the days to keep:
//
//   <LogRetention><OUT>90</OUT><Err>365</Err></LogRetention>
//
// A folder without a child, with an empty child or with 0 keeps its records for ever, as a
// missing file does for every folder.
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace tolvo {

inline constexpr const char* kLogRetentionFile = "LogRetention.xml";
inline constexpr long kMaxDaysToKeep = 36500;

struct RetentionRule {
    std::string folder;  // the log folder's name below gLogs/PortCOM<n>, as the file spells it
    long days = 0;       // 1 to kMaxDaysToKeep
};

struct LogRetention {
    std::vector<RetentionRule> rules;   // in file order, one per folder
    std::vector<std::string> problems;  // children that were left out, and why
};

// installation folder + "/LogRetention.xml" (found in any letter case).
std::string LogRetentionPath(const std::string& installFolder);

// A log folder's name: 1 to 32 ASCII letters and digits. Anything else (a "/", "..", a hidden
// name) could name a folder outside the port's logs, so it is refused.
bool IsLogFolderName(std::string_view name);

// The rules of the file. A missing file gives no rules; a file that cannot be read or parsed is
// an error. A child with a bad name or days, or a second child for one folder, is left out and
// named in `problems`: its folder keeps everything.
Result<LogRetention> ParseLogRetention(std::string_view bytes);
Result<LogRetention> LoadLogRetention(const std::string& installFolder);

// Replaces the file (flushed) with the rules whose days are above 0.
Status SaveLogRetention(const std::string& installFolder, const std::vector<RetentionRule>& rules);

// The days `folder` keeps (its name matched without regard to case); none for ever.
std::optional<long> DaysToKeep(const LogRetention& retention, std::string_view folder);

// A record modified before this moment is older than `days` days: local midnight `days` days
// before today (30 on 25 December keeps the records of 25 November on).
time_t RetentionCutoff(const LocalTime& today, long days);

}  // namespace tolvo
