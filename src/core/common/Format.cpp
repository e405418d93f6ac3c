#include "core/common/Format.h"

#include <string_view>

#include "platform/Clock.h"

namespace tresk::format_detail {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::vector<Conversion>> Conversions(const std::string& format) {
    std::vector<Conversion> conversions;
    size_t i = 0;
    // Each conversion runs from its percent sign over flags, width, precision and length letters
    // to the conversion letter. For "%-8.2f%%" that gives one floating conversion with begin 0 and
    // end 6, and the trailing "%%" is skipped.
    while ((i = format.find('%', i)) != std::string::npos) {
        if (i + 1 < format.size() && format[i + 1] == '%') {
            i += 2;
            continue;
        }
        Conversion conversion;
        conversion.begin = i++;
        while (i < format.size() && IsOneOf(format[i], "-+ #0")) ++i;
        while (i < format.size() && IsDigit(format[i])) ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && IsDigit(format[i])) ++i;
        }
        while (i < format.size() && IsOneOf(format[i], "hlLqjzt")) ++i;
        // A format that ends inside a conversion, or uses a * width or a $ position, gives no list
        // at all.
        if (i == format.size() || format[i] == '*' || format[i] == '$') return std::nullopt;
        conversion.floating = IsOneOf(format[i], "fFeEgGaA");
        conversion.end = ++i;
        conversions.push_back(conversion);
    }
    return conversions;
}

bool HasFloating(const std::vector<Conversion>& conversions) {
    for (const Conversion& conversion : conversions) {
        if (conversion.floating) return true;
    }
    return false;
}

std::string WithLocaleDecimalSeparator(std::string number) {
    const size_t point = number.find('.');
    // Only the first point is replaced: "3.14" becomes "3,14" where the separator is a comma.
    if (point != std::string::npos) number.replace(point, 1, platform::LocaleDecimalSeparator());
    return number;
}

void RaiseFormatError(const std::string& format) {
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

}  // namespace tresk::format_detail
