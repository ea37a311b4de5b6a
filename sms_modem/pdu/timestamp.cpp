// Service-centre time stamps and relative validity periods.
#include "sms_modem/pdu/codec_internal.h"

namespace tolvo::pdu {
namespace detail {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int year, month, day, hour, minute, second;
};

Civil CivilFromSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) rest += kSecondsPerDay, --days;
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
    return {year,
            month,
            day,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::uint8_t SwappedBcd(int value) {
    return static_cast<std::uint8_t>((value % 10) << 4 | (value / 10 % 10));
}

// Two decimal digits of a swapped semi-octet pair, or -1 when one is no digit.
int FromSwappedBcd(std::uint8_t octet) {
    const int tens = octet & 0x0F;
    const int units = octet >> 4;
    return tens > 9 || units > 9 ? -1 : tens * 10 + units;
}

void Put2(char* p, int value) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void WriteTimestamp(Writer& w, std::int64_t utcSeconds, int zoneQuarterHours) {
    const Civil t = CivilFromSeconds(utcSeconds + std::int64_t{zoneQuarterHours} * 15 * 60);
    w.Put(SwappedBcd(t.year % 100));
    w.Put(SwappedBcd(t.month));
    w.Put(SwappedBcd(t.day));
    w.Put(SwappedBcd(t.hour));
    w.Put(SwappedBcd(t.minute));
    w.Put(SwappedBcd(t.second));
    const int zone = zoneQuarterHours < 0 ? -zoneQuarterHours : zoneQuarterHours;
    // Bit 3 of the first semi-octet carries the sign.
    w.Put(static_cast<std::uint8_t>(SwappedBcd(zone) | (zoneQuarterHours < 0 ? 0x08 : 0)));
}

Timestamp ReadTimestamp(std::span<const std::uint8_t> octets) {
    Timestamp ts;
    int v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = FromSwappedBcd(octets[i]);
    const int zone = FromSwappedBcd(octets[6] & 0xF7);
    ts.zoneQuarterHours = (octets[6] & 0x08) ? -zone : zone;
    // Two year digits: 90..99 are the 1990s, when SMS began; the rest this century.
    const int year = (v[0] >= 90 ? 1900 : 2000) + v[0];
    const bool valid = v[0] >= 0 && v[1] >= 1 && v[1] <= 12 && v[2] >= 1 &&
                       v[2] <= DaysInMonth(year, v[1]) && v[3] >= 0 && v[3] <= 23 && v[4] >= 0 &&
                       v[4] <= 59 && v[5] >= 0 && v[5] <= 59 && zone >= 0;
    if (!valid) {
        ts.zoneQuarterHours = 0;
        return ts;
    }
    ts.text = "yyyy-MM-dd HH:mm:ss";
    char* p = ts.text.data();
    Put2(p, year / 100);
    Put2(p + 2, v[0]);
    Put2(p + 5, v[1]);
    Put2(p + 8, v[2]);
    Put2(p + 11, v[3]);
    Put2(p + 14, v[4]);
    Put2(p + 17, v[5]);
    const std::int64_t local =
        DaysFromCivil(year, v[1], v[2]) * kSecondsPerDay + v[3] * 3600 + v[4] * 60 + v[5];
    ts.utc = local - std::int64_t{ts.zoneQuarterHours} * 15 * 60;
    return ts;
}

}  // namespace detail

std::uint8_t ValidityCode(int minutes) {
    auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
    if (minutes <= 5) return 0;
    if (minutes <= 12 * 60) return static_cast<std::uint8_t>(ceilDiv(minutes, 5) - 1);
    if (minutes <= 24 * 60) return static_cast<std::uint8_t>(143 + ceilDiv(minutes - 720, 30));
    if (minutes <= 30 * 1440) return static_cast<std::uint8_t>(166 + ceilDiv(minutes, 1440));
    if (minutes < kValidityMaximumMinutes) {
        const int weeks = std::max(5, ceilDiv(minutes, 10080));
        return static_cast<std::uint8_t>(192 + weeks);
    }
    return 255;
}

int ValidityMinutes(std::uint8_t code) {
    if (code <= 143) return (code + 1) * 5;
    if (code <= 167) return 720 + (code - 143) * 30;
    if (code <= 196) return (code - 166) * 1440;
    return (code - 192) * 10080;
}

}  // namespace tolvo::pdu
