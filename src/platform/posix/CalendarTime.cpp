/*
 * Splits a time into calendar fields in UTC or local time, using the reentrant POSIX calls.
 */
#include <ctime>

#include "platform/Clock.h"

namespace tresk::platform {

std::tm CalendarTime(std::time_t at, TimeZone zone) {
    std::tm parts{};
    if (zone == TimeZone::Utc) {
        gmtime_r(&at, &parts);
    } else {
        localtime_r(&at, &parts);
    }
    return parts;
}

}  // namespace tresk::platform
