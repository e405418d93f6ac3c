/*
 * Converts between calendar dates and times and the double day count, with std::chrono's civil
 * calendar doing the day arithmetic from a fixed day zero. EncodeDate gives the whole days and
 * EncodeTime the fraction; CombineDateTime joins them, and DecodeDateTime splits a value back into
 * parts. IsValidDateTime bounds the values DecodeDateTime is meant for, and DateTimeNow builds the
 * current local moment from the system clock through the same encoders.
 */
#include "core/common/u_DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/Clock.h"
#include "platform/Exception.h"

namespace tresk {

namespace {

using namespace std::chrono;

constexpr int64_t kMsPerDay = 86400000;

sys_days DayZero() {
    return std::chrono::year(1899) / December / 30;
}

}  // namespace

double EncodeDate(int year, int month, int day) {
    // The range check comes before the casts to unsigned, so a negative month or day is rejected
    // rather than wrapped; ok() then rejects dates such as 31 April or 29 February 1900.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
        throw EConvertError("Invalid argument to date encode");
    }
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) throw EConvertError("Invalid argument to date encode");
    // Days are counted from day zero, so 1 January 1900 encodes as 2.0 and 29 December 1899 as
    // -1.0.
    return static_cast<double>((sys_days(date) - DayZero()).count());
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999) {
        throw EConvertError("Invalid argument to time encode");
    }
    // Noon: 43200000 ms / 86400000 = 0.5.
    return static_cast<double>(((hour * 60LL + minute) * 60 + second) * 1000 + millisecond) /
           kMsPerDay;
}

double CombineDateTime(double date, double time) {
    // Example: date -1 with time 0.25 gives -1.25, 29 December 1899 at 06:00.
    return date < 0 ? date - time : date + time;
}

bool IsValidDateTime(double value) {
    // Before day 0 the time of day counts away from zero: 1 January 0001 12:00 is -693593.5.
    static const double first = EncodeDate(1, 1, 1) - 1;
    static const double afterLast = EncodeDate(9999, 12, 31) + 1;
    // The bounds are exclusive and one day wide of the first and last dates, so every time of day
    // on 1 January 0001 and on 31 December 9999 passes.
    return std::isfinite(value) && value > first && value < afterLast;
}

TDateTimeParts DecodeDateTime(double value) {
    // Truncation goes toward zero, and the fraction's magnitude is the time of day on either side
    // of day zero: -1.25 gives day -1 and 21600000 ms.
    auto days = static_cast<int64_t>(std::trunc(value));
    int64_t ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
    // Rounding can reach a whole day: 1.99999999999 gives 86400000 ms, carried to day 2 at 00:00,
    // so the hour below stays within 0 to 23.
    if (ms >= kMsPerDay) {
        days += value < 0 ? -1 : 1;
        ms -= kMsPerDay;
    }
    const year_month_day date{DayZero() + std::chrono::days(days)};
    TDateTimeParts parts;
    parts.year = static_cast<int>(date.year());
    parts.month = static_cast<int>(static_cast<unsigned>(date.month()));
    parts.day = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.hour = static_cast<int>(ms / 3600000);
    parts.minute = static_cast<int>(ms / 60000 % 60);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.millisecond = static_cast<int>(ms % 1000);
    return parts;
}

double DateTimeNow() {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // floor keeps the millisecond remainder within 0 to 999 even before the epoch.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const std::tm local = platform::CalendarTime(static_cast<std::time_t>(seconds.count()),
                                                 platform::TimeZone::Local);
    // tm counts years from 1900 and months from 0; a local year outside 1 to 9999 makes EncodeDate
    // throw.
    return CombineDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec,
                                      static_cast<int>((sinceEpoch - seconds).count())));
}

}  // namespace tresk
