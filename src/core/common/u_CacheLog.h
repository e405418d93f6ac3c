// TCacheLog: the session log beside the program (tresk_cachelog.txt), one time-stamped
// UTF-16LE line per event; every line opens and closes the file, and no write error escapes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/common/Format.h"

namespace tresk {

class TCacheLog {
public:
    static void Log(const std::string& text);

    // Source names the calling operation; it is accepted and not written.
    template <typename... Args>
    static void LogFmt(const std::string& format, const std::string& /*source*/,
                       const Args&... args) {
        Log(Format(format, args...));
    }

    static void LogException(const std::exception& e);

    static std::string FileName();
    // The elapsed field: H:MM:SS.ZZZ left-padded with spaces to 12 characters.
    static std::string ElapsedField(uint32_t elapsedMs);
    // Elapsed milliseconds between two ticks of the wrapping 32-bit timer; 0 before the
    // first line.
    static uint32_t Elapsed(uint32_t now, uint32_t lastWrite);
    // The whole line for a text at a local time, CR LF included.
    static std::string FormatLine(const std::string& text, int64_t unixMs, uint32_t elapsedMs);
};

}  // namespace tresk
