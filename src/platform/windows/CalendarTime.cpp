#include <ctime>

#include "platform/Clock.h"

namespace tresk::platform {

std::tm CalendarTime(std::time_t at, TimeZone zone) {
    std::tm parts{};
    if (zone == TimeZone::Utc) {
        gmtime_s(&parts, &at);
    } else {
        localtime_s(&parts, &at);
    }
    return parts;
}

}  // namespace tresk::platform
