#include "common/record_names.h"

#include <cstdio>

#include "common/time_text.h"

namespace tolvo {
namespace {

long TimeNumber(const LocalTime& t) {
    return t.hour * 10000L + t.minute * 100L + t.second;
}

}  // namespace

std::string EngineRecordName(const LocalTime& t, int counter) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", counter);
    return DateDigits(t) + TimeDigits(t) + digits + ".xml";
}

std::string SystemLogName(const LocalTime& t) {
    return DateDigits(t) + std::to_string(TimeNumber(t) + 1) + ".xml";
}

std::string NumberedName(const std::string& name, int count) {
    if (count <= 0) return name;
    const size_t dot = name.rfind('.');
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%03d", count);
    if (dot == std::string::npos) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string CounterRecordName(int counter, const LocalTime& t) {
    return std::to_string(counter) + DateDigits(t) + TimeDigits(t) + "_.XML";
}

std::vector<std::string> MessageApiNames(int random, const LocalTime& t, int parts) {
    std::vector<std::string> names;
    const std::string prefix = std::to_string(random) + DateDigits(t);
    std::string timePart = TimeDigits(t);
    long timeNumber = TimeNumber(t);
    for (int i = 0; i < parts; ++i) {
        names.push_back(prefix + timePart + ".xml");
        timePart = std::to_string(++timeNumber);
    }
    return names;
}

}  // namespace tolvo

namespace tolvo {

std::string HttpRecordName(const LocalTime& t, unsigned count, unsigned random) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%06u%04x", count % 1000000u, random & 0xffffu);
    return "H" + DateDigits(t) + TimeDigits(t) + tail + ".xml";
}

}  // namespace tolvo
