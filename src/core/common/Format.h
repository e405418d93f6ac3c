// Format with the placeholders of the system's texts ("%s", "%d", "%.1f"). A floating-point
// form writes the decimal separator of the user's locale, as the user's texts (sizes,
// times) need; nothing else depends on the locale.
// A format that does not fit its arguments raises EConvertError, as the callers expect.
#pragma once

#include <fmt/printf.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace tresk {

namespace format_detail {

// One conversion of a format text ("%8.3f"), and whether it writes a floating-point number.
struct Conversion {
    size_t begin = 0;
    size_t end = 0;
    bool floating = false;
};

// The conversions in order ("%%" is none). Nothing when the format takes a width or a
// precision from an argument or numbers its arguments, or is malformed: it is then
// formatted whole, and fmt reports what does not fit.
std::optional<std::vector<Conversion>> Conversions(const std::string& format);
bool HasFloating(const std::vector<Conversion>& conversions);
// The number with its decimal point replaced by the locale's decimal separator.
std::string WithLocaleDecimalSeparator(std::string number);

[[noreturn]] void RaiseFormatError(const std::string& format);

// fmt knows no locale for its printf forms, so each conversion is formatted on its own
// and a floating-point one gets the locale's separator afterwards.
template <typename... Args>
std::string FormatPiecewise(const std::string& format, const std::vector<Conversion>& conversions,
                            const Args&... args) {
    const std::array<std::function<std::string(const std::string&)>, sizeof...(Args)> pieces{
        [&args](const std::string& spec) { return fmt::sprintf(spec, args); }...};
    std::string out;
    size_t pos = 0;
    size_t argument = 0;
    for (const Conversion& conversion : conversions) {
        if (argument == pieces.size()) RaiseFormatError(format);
        out += fmt::sprintf(format.substr(pos, conversion.begin - pos));
        std::string piece =
            pieces[argument++](format.substr(conversion.begin, conversion.end - conversion.begin));
        out += conversion.floating ? WithLocaleDecimalSeparator(std::move(piece)) : piece;
        pos = conversion.end;
    }
    return out + fmt::sprintf(format.substr(pos));
}

}  // namespace format_detail

template <typename... Args>
std::string Format(const std::string& format, const Args&... args) {
    try {
        if constexpr (sizeof...(Args) > 0) {
            const auto conversions = format_detail::Conversions(format);
            if (conversions && format_detail::HasFloating(*conversions)) {
                return format_detail::FormatPiecewise(format, *conversions, args...);
            }
        }
        return fmt::sprintf(format, args...);
    } catch (const fmt::format_error&) {
        format_detail::RaiseFormatError(format);
    }
}

}  // namespace tresk
