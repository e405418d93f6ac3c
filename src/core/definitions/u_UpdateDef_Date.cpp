// DefinitionDateToDateTime: the date texts of the definitions as date-time values.
#include <chrono>

#include "core/common/Exception.h"
#include "core/definitions/QuickRTTI_Convert.h"
#include "core/definitions/u_UpdateDef.h"

namespace tresk {

namespace {

// Characters from..from+count-1 (counting from 1), shorter or empty past the end.
std::string_view Copy(const std::string& text, size_t from, size_t count) {
    if (from - 1 >= text.size()) return {};
    return std::string_view(text).substr(from - 1, count);
}

double EncodeDate(int32_t year, int32_t month, int32_t day) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || !date.ok()) {
        throw EConvertError("Invalid argument to date encode");
    }
    const sys_days epoch = std::chrono::year(1899) / December / 30;
    return static_cast<double>((sys_days(date) - epoch).count());
}

double EncodeTime(int32_t hour, int32_t minute, int32_t second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        throw EConvertError("Invalid argument to time encode");
    }
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

}  // namespace

double DefinitionDateToDateTime(const std::string& text) {
    const int32_t year = StrToInt(Copy(text, 1, 4));
    const int32_t month = StrToInt(Copy(text, 5, 2));
    const int32_t day = StrToInt(Copy(text, 7, 2));
    if (text.size() < 10) return EncodeDate(year, month, day);
    const int32_t hour = StrToInt(Copy(text, 9, 2));
    const int32_t minute = StrToInt(Copy(text, 11, 2));
    const int32_t second = StrToInt(Copy(text, 13, 2));
    const double date = EncodeDate(year, month, day);
    const double time = EncodeTime(hour, minute, second);
    // Before the epoch the time of day counts away from zero, as date-time values do.
    return date < 0 ? date - time : date + time;
}

}  // namespace tresk
