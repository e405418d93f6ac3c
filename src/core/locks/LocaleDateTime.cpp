#include "core/locks/LocaleDateTime.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "core/common/u_DateTime.h"
#include "platform/Exception.h"
#include "platform/LocaleTimeText.h"

namespace tresk {

namespace {

// The broken-down local time of a date-time value; false when the time part is midnight.
bool Decode(double value, std::tm& tm) {
    const TDateTimeParts parts = DecodeDateTime(value);
    tm = {};
    tm.tm_year = parts.year - 1900;
    tm.tm_mon = parts.month - 1;
    tm.tm_mday = parts.day;
    tm.tm_hour = parts.hour;
    tm.tm_min = parts.minute;
    tm.tm_sec = parts.second;
    // Day 0 (30 December 1899) was a Saturday; strftime wants the weekday and day of year.
    const auto days = static_cast<int64_t>(EncodeDate(parts.year, parts.month, parts.day));
    tm.tm_wday = static_cast<int>(((days + 6) % 7 + 7) % 7);
    tm.tm_yday = static_cast<int>(EncodeDate(parts.year, parts.month, parts.day) -
                                  EncodeDate(parts.year, 1, 1));
    return parts.hour != 0 || parts.minute != 0 || parts.second != 0 || parts.millisecond != 0;
}

}  // namespace

std::string DateTimeToLocaleText(double value) {
    std::tm tm{};
    const bool withTime = Decode(value, tm);
    return platform::LocaleDateTimeText(tm, withTime);
}

bool TryLocaleTextToDateTime(const std::string& text, double& value) {
    std::tm tm{};
    if (!platform::ParseLocaleDateTime(text, tm)) return false;
    try {
        value = CombineDateTime(EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                                EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec));
    } catch (const EConvertError&) {
        return false;  // a date the calendar does not have, such as 31 February
    }
    return true;
}

std::string LocaleDateSeparator() {
    return platform::LocaleDateSeparator();
}

}  // namespace tresk
