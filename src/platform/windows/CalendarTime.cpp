#include <windows.h>

#include <ctime>
#include <mutex>

#include "platform/Clock.h"

namespace tresk::platform {

namespace {

constexpr ULONGLONG kZoneKeptMs = 60'000;
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

// The C runtime asks the system for the time zone at every conversion, and Wine answers
// that by walking the registry's whole list of zones; a session converts a moment for
// each log line. The zone is asked at most once a minute, so a change of zone still shows
// within the minute.
TIME_ZONE_INFORMATION MachineZone() {
    static std::mutex mutex;
    static TIME_ZONE_INFORMATION zone{};
    static ULONGLONG readAt = 0;
    const std::lock_guard lock(mutex);
    const ULONGLONG now = ::GetTickCount64();
    if (readAt == 0 || now - readAt >= kZoneKeptMs) {
        ::GetTimeZoneInformation(&zone);
        readAt = now;
    }
    return zone;
}

int DayOfYear(const SYSTEMTIME& day) {
    static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int year = day.wYear;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDaysBefore[day.wMonth - 1] + day.wDay - 1 + (leap && day.wMonth > 2 ? 1 : 0);
}

}  // namespace

std::tm CalendarTime(std::time_t at, TimeZone zone) {
    std::tm parts{};
    if (zone == TimeZone::Utc) {
        gmtime_s(&parts, &at);
        return parts;
    }
    const int64_t ticks = static_cast<int64_t>(at) * 10'000'000 + kUnixEpochIn100ns;
    FILETIME moment{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    const TIME_ZONE_INFORMATION machine = MachineZone();
    if (ticks < 0 || !::FileTimeToSystemTime(&moment, &utc) ||
        !::SystemTimeToTzSpecificLocalTime(&machine, &utc, &local)) {
        localtime_s(&parts, &at);  // out of the system's range: the runtime's answer
        return parts;
    }
    parts.tm_year = local.wYear - 1900;
    parts.tm_mon = local.wMonth - 1;
    parts.tm_mday = local.wDay;
    parts.tm_hour = local.wHour;
    parts.tm_min = local.wMinute;
    parts.tm_sec = local.wSecond;
    parts.tm_wday = local.wDayOfWeek;
    parts.tm_yday = DayOfYear(local);
    FILETIME shown{};
    if (::SystemTimeToFileTime(&local, &shown)) {
        const int64_t shownTicks = static_cast<int64_t>(
            (static_cast<uint64_t>(shown.dwHighDateTime) << 32) | shown.dwLowDateTime);
        const int64_t aheadMinutes = (shownTicks - ticks) / 600'000'000;
        parts.tm_isdst = machine.DaylightDate.wMonth != 0 &&
                         machine.DaylightBias != machine.StandardBias &&
                         aheadMinutes == -(machine.Bias + machine.DaylightBias);
    }
    return parts;
}

}  // namespace tresk::platform
