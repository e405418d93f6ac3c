// Local calendar time on Windows is worked out from a zone read once a minute; it must give
// the system's own answer in every season, across the turn of a year and on a leap day, and
// the known local times where the suite's users live when the tests run in their zone.
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>

#include "platform/Clock.h"

namespace tresk::platform {
namespace {

SYSTEMTIME SystemLocalTime(std::time_t at) {
    const int64_t ticks = static_cast<int64_t>(at) * 10'000'000 + 116444736000000000LL;
    const FILETIME moment{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    ::FileTimeToSystemTime(&moment, &utc);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);  // the zone asked anew
    return local;
}

int64_t Ticks(const SYSTEMTIME& day) {
    FILETIME at{};
    ::SystemTimeToFileTime(&day, &at);
    return static_cast<int64_t>((static_cast<uint64_t>(at.dwHighDateTime) << 32) |
                                at.dwLowDateTime);
}

int DaysSinceNewYear(SYSTEMTIME day) {
    SYSTEMTIME newYear{};
    newYear.wYear = day.wYear;
    newYear.wMonth = 1;
    newYear.wDay = 1;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    return static_cast<int>((Ticks(day) - Ticks(newYear)) / (24LL * 3600 * 10'000'000));
}

TEST(CalendarTimeOnWindows, LocalPartsAreTheSystemsOwn) {
    const std::time_t moments[] = {
        0,           // the epoch
        1709164800,  // 2024-02-29 00:00 UTC, a leap day
        1711846800,  // 2024-03-31 01:00 UTC, when Europe's summer time begins
        1719835200,  // 2024-07-01 12:00 UTC, summer
        1730075400,  // 2024-10-28 00:30 UTC, after it ended
        1735689599,  // 2024-12-31 23:59:59 UTC, the turn of a year
        4102444800,  // 2100-01-01, no leap year
    };
    for (const std::time_t at : moments) {
        const SYSTEMTIME expected = SystemLocalTime(at);
        const std::tm got = CalendarTime(at, TimeZone::Local);
        SCOPED_TRACE(at);
        EXPECT_EQ(got.tm_year + 1900, expected.wYear);
        EXPECT_EQ(got.tm_mon + 1, expected.wMonth);
        EXPECT_EQ(got.tm_mday, expected.wDay);
        EXPECT_EQ(got.tm_hour, expected.wHour);
        EXPECT_EQ(got.tm_min, expected.wMinute);
        EXPECT_EQ(got.tm_sec, expected.wSecond);
        EXPECT_EQ(got.tm_wday, expected.wDayOfWeek);
        EXPECT_EQ(got.tm_yday, DaysSinceNewYear(expected));
    }
}

TEST(CalendarTimeOnWindows, SummerTimeInTheSuitesOwnZone) {
    TIME_ZONE_INFORMATION zone{};
    ::GetTimeZoneInformation(&zone);
    if (zone.Bias != -60 || zone.DaylightBias != -60) {
        GTEST_SKIP() << "the machine is not in Central European time";
    }
    const struct {
        std::time_t at;
        int hour, minute, dst;
    } cases[] = {
        {0, 1, 0, 0},           {1711846799, 1, 59, 0},  // a second before the clocks go forward
        {1711846800, 3, 0, 1},  {1719835200, 14, 0, 1},
        {1730077200, 2, 0, 0},  // the clocks went back an hour before
        {1730075400, 1, 30, 0},
    };
    for (const auto& c : cases) {
        const std::tm got = CalendarTime(c.at, TimeZone::Local);
        SCOPED_TRACE(c.at);
        EXPECT_EQ(got.tm_hour, c.hour);
        EXPECT_EQ(got.tm_min, c.minute);
        EXPECT_EQ(got.tm_isdst, c.dst);
    }
}

}  // namespace
}  // namespace tresk::platform
