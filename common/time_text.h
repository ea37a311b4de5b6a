// Time texts of records and file names.
#pragma once

#include <time.h>

#include <string>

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

}  // namespace tolvo
