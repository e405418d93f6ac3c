// DefinitionDateToDateTime: the date texts of the definitions as date-time values.
#include "core/common/u_DateTime.h"
#include "core/definitions/QuickRTTI_Convert.h"
#include "core/definitions/u_UpdateDef.h"

namespace tresk {

namespace {

// Characters from..from+count-1 (counting from 1), shorter or empty past the end.
std::string_view Copy(const std::string& text, size_t from, size_t count) {
    if (from - 1 >= text.size()) return {};
    return std::string_view(text).substr(from - 1, count);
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
    return CombineDateTime(date, EncodeTime(hour, minute, second));
}

}  // namespace tresk
