// How many records each log folder was given on each day, kept by the writers beside the
// records, so that `tolvoGSM --status` tells today's count without listing a folder of
// hundreds of thousands: <log folder>/.count/<yyyyMMdd> grows by one byte per record written
// there that day (an O_APPEND write of one byte, which writers of several processes never
// lose to each other). A kill between a record and its byte costs the count one.
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace tolvo {

inline constexpr const char* kCountFolderName = ".count";

// Adds one to today's count of `logFolder` (the computer's date, as the record's file time
// has it). A count that cannot be kept is left: the record matters, its count does not.
// With a `name` (letters and digits), a count of its own beside the records' count
// (<yyyyMMdd>.<name>): the delivery records count what became final each day, as "Delivered".
void CountLogRecord(const std::string& logFolder, std::string_view name = {});

// The records written into `logFolder` on `day` (or the count `name` of that day); none when
// the folder keeps no counts (written before counts were kept, or by hand), so the caller
// counts otherwise.
std::optional<size_t> LogRecordsOfDay(const std::string& logFolder, const LocalTime& day,
                                      std::string_view name = {});

// The name of the last record written into `logFolder` (<log folder>/.count/last, replaced
// whole), kept for the system logs so that --status finds the newest error without listing
// the folder. Empty when none is kept.
void NoteLastLogRecord(const std::string& logFolder, const std::string& name);
std::string LastLogRecordName(const std::string& logFolder);

// Removes the counts (named ones too) of days before `moment` (the records of those days went
// to the archive) or, with 0, every count and the last record's name (the log was cleared, so
// today's count starts again).
void ForgetLogCountsBefore(const std::string& logFolder, time_t moment);

}  // namespace tolvo
