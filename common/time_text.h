// Time texts of records and file names.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"

namespace tolvo {

// The local time of a moment of the system clock.
LocalTime LocalTimeAt(time_t moment);

// "yyyy-MM-dd HH:mm:ss": MsgTime and LogTime of every record.
std::string GeneralDateTime(const LocalTime& t);
// "hhmmss", 24-hour: the time digits of record names.
std::string TimeDigits(const LocalTime& t);
// "yyyyMMdd": the date digits of record names.
std::string DateDigits(const LocalTime& t);

// A service centre's time stamp in ISO 8601 with its zone, "2026-03-01T14:05:09+01:00", from
// its local time ("yyyy-MM-dd HH:mm:ss") and the same moment in seconds since 1970 UTC; empty
// when either is missing or the local text is no such time.
std::string SmscTimeText(std::string_view localStamp, std::optional<std::int64_t> utcSeconds);

}  // namespace tolvo
