// DefinitionDateToDateTime: the date texts of the definitions as date-time values.
#include "core/common/u_DateTime.h"
#include "core/definitions/QuickRTTI_Convert.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// Characters from..from+count-1 (counting from 1), shorter or empty past the end. The
// rule counts characters as the system's strings hold them: UTF-16 code units.
std::string Copy(const std::u16string& text, size_t from, size_t count) {
    if (from - 1 >= text.size()) return {};
    return platform::Utf16ToUtf8(std::u16string_view(text).substr(from - 1, count));
}

}  // namespace

double DefinitionDateToDateTime(const std::string& text) {
    const std::u16string units = platform::Utf8ToUtf16(text);
    const int32_t year = StrToInt(Copy(units, 1, 4));
    const int32_t month = StrToInt(Copy(units, 5, 2));
    const int32_t day = StrToInt(Copy(units, 7, 2));
    if (units.size() < 10) return EncodeDate(year, month, day);
    const int32_t hour = StrToInt(Copy(units, 9, 2));
    const int32_t minute = StrToInt(Copy(units, 11, 2));
    const int32_t second = StrToInt(Copy(units, 13, 2));
    const double date = EncodeDate(year, month, day);
    return CombineDateTime(date, EncodeTime(hour, minute, second));
}

}  // namespace tresk
