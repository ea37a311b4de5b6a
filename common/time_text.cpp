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

namespace tolvo {

std::string SmscTimeText(std::string_view localStamp, std::optional<std::int64_t> utcSeconds) {
    if (!utcSeconds || localStamp.size() != 19) return "";
    const std::string stamp(localStamp);
    tm parts{};
    char rest = 0;
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &rest) != 6) {
        return "";
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // The local digits read as if they were UTC, less the moment itself: the zone's offset.
    const std::int64_t offset = static_cast<std::int64_t>(timegm(&parts)) - *utcSeconds;
    if (offset % 60 != 0 || offset > 24 * 3600 || offset < -24 * 3600) return "";
    const std::int64_t minutes = offset < 0 ? -offset / 60 : offset / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+',
                  static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    std::string text = stamp;
    text[10] = 'T';
    return text + zone;
}

}  // namespace tolvo
