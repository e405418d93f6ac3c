// TDebug: developer traces ("Source - Text") for the debug channel; never the session
// log or the screen.
#pragma once

#include <string>

#include "core/common/Format.h"

namespace tresk {

class TDebug {
public:
    static void Log(const std::string& text, const std::string& source = "");

    template <typename... Args>
    static void LogFmt(const std::string& format, const std::string& source, const Args&... args) {
        Log(Format(format, args...), source);
    }
};

}  // namespace tresk
