// Format with the placeholders of the system's texts ("%s", "%d", "%.1f").
// A format that does not fit its arguments raises EConvertError, as the callers expect.
#pragma once

#include <fmt/printf.h>

#include <string>

#include "platform/Exception.h"

namespace tresk {

template <typename... Args>
std::string Format(const std::string& format, const Args&... args) {
    try {
        return fmt::sprintf(format, args...);
    } catch (const fmt::format_error&) {
        throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
    }
}

}  // namespace tresk
