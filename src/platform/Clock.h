// The millisecond tick that stands in for timeGetTime, moments as calendar parts and as
// text, and the locale's number facts.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace tresk::platform {

// Monotonic milliseconds, truncated to 32 bits (it wraps after 49.7 days).
uint32_t TickCount32();
// Tests replace the tick source; an empty function restores the real clock. Returns the
// override it replaces.
using TickSource = std::function<uint32_t()>;
TickSource SetTickSourceOverride(TickSource source);

// A moment in strftime's format, in UTC or in local time (at most 63 characters).
enum class TimeZone { Utc, Local };
std::string FormatTime(std::time_t at, const char* format, TimeZone zone);
// The calendar parts of a moment, in UTC or in the machine's time zone.
std::tm CalendarTime(std::time_t at, TimeZone zone);

// Decimal separator of the user's locale (on Linux LC_NUMERIC from the environment, on
// Windows the user's regional settings), without changing the process's global locale.
std::string LocaleDecimalSeparator();

}  // namespace tresk::platform
