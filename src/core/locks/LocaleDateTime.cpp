#include "core/locks/LocaleDateTime.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "core/common/u_DateTime.h"
#include "platform/Exception.h"
#include "platform/LocaleHandle.h"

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

class TimeLocale {
public:
    // The environment's LC_TIME; the C locale when that one is not installed.
    TimeLocale()
        : user_(LC_TIME_MASK, ""),
          fallback_(LC_TIME_MASK, "C"),
          loc_(user_.valid() ? user_.get() : fallback_.get()) {}

    locale_t get() const { return loc_; }

    // The short date with a four-digit year: a two-digit year would read 1899 back as 1999.
    std::string DateFormat() const {
        const std::string format = nl_langinfo_l(D_FMT, loc_);
        std::string out;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%' || i + 1 == format.size()) {
                out += format[i];
                continue;
            }
            const char conversion = format[++i];
            if (conversion == 'y') {
                out += "%Y";
            } else if (conversion == 'D') {
                out += "%m/%d/%Y";
            } else {
                out += '%';
                out += conversion;
            }
        }
        return out.empty() ? "%m/%d/%Y" : out;
    }

    std::string TimeFormat() const {
        const std::string format = nl_langinfo_l(T_FMT, loc_);
        return format.empty() ? "%H:%M:%S" : format;
    }

private:
    platform::LocaleHandle user_;
    platform::LocaleHandle fallback_;
    locale_t loc_;
};

// Making a locale maps its files in and out again, and every look at a folder's lock reads
// a date: each thread keeps the locale for as long as the environment names the same one.
const TimeLocale& CurrentTimeLocale() {
    thread_local std::unique_ptr<TimeLocale> kept;
    thread_local std::string keptFor;
    std::string names = platform::LocaleEnvironment("LC_TIME");
    if (!kept || names != keptFor) {
        kept = std::make_unique<TimeLocale>();
        keptFor = std::move(names);
    }
    return *kept;
}

bool ParseWhole(const std::string& text, const std::string& format, locale_t loc, std::tm& tm) {
    tm = {};
    const char* end = strptime_l(text.c_str(), format.c_str(), &tm, loc);
    if (!end) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

}  // namespace

std::string DateTimeToLocaleText(double value) {
    const TimeLocale& locale = CurrentTimeLocale();
    std::tm tm{};
    const bool withTime = Decode(value, tm);
    std::string format = locale.DateFormat();
    if (withTime) format += " " + locale.TimeFormat();
    char buffer[256];
    const size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &tm, locale.get());
    return std::string(buffer, length);
}

bool TryLocaleTextToDateTime(const std::string& text, double& value) {
    const TimeLocale& locale = CurrentTimeLocale();
    std::tm tm{};
    if (!ParseWhole(text, locale.DateFormat() + " " + locale.TimeFormat(), locale.get(), tm) &&
        !ParseWhole(text, locale.DateFormat(), locale.get(), tm)) {
        return false;
    }
    try {
        value = CombineDateTime(EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                                EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec));
    } catch (const EConvertError&) {
        return false;  // a date the calendar does not have, such as 31 February
    }
    return true;
}

std::string LocaleDateSeparator() {
    const std::string format = CurrentTimeLocale().DateFormat();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            ++i;
            continue;
        }
        return std::string(1, format[i]);
    }
    return "/";
}

}  // namespace tresk
