/*
 * Serves the 32-bit millisecond tick from steady_clock unless a test override is installed, swaps
 * that override under a mutex, and formats moments through CalendarTime and strftime.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <utility>

namespace tresk::platform {

namespace {
std::mutex tickMutex;
TickSource& CurrentTickSource() {
    static TickSource source;
    return source;
}
}  // namespace

uint32_t TickCount32() {
    {
        std::lock_guard lock(tickMutex);
        if (CurrentTickSource()) return CurrentTickSource()();
    }
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Keeping only the low 32 bits wraps, so 4294967296 ms becomes 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) & 0xFFFFFFFFu);
}

TickSource SetTickSourceOverride(TickSource source) {
    std::lock_guard lock(tickMutex);
    std::swap(CurrentTickSource(), source);
    return source;
}

std::string FormatTime(std::time_t at, const char* format, TimeZone zone) {
    const std::tm parts = CalendarTime(at, zone);
    char text[64];
    // strftime returns 0 when the text would exceed 63 characters, giving an empty string.
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace tresk::platform
