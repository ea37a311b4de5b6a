#include "common/time_text.h"

#include <time.h>

#include <cstdio>

namespace tolvo {

LocalTime SystemClock::Now() const {
    return LocalTimeAt(time(nullptr));
}

LocalTime LocalTimeAt(time_t moment) {
    tm parts{};
    localtime_r(&moment, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string GeneralDateTime(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string TimeDigits(const LocalTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.hour, t.minute, t.second);
    return text;
}

std::string DateDigits(const LocalTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

}  // namespace tolvo
