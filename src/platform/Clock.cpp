#include "platform/Clock.h"

#include <ctime>

#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/LocaleHandle.h"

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
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) & 0xFFFFFFFFu);
}

TickSource SetTickSourceOverride(TickSource source) {
    std::lock_guard lock(tickMutex);
    std::swap(CurrentTickSource(), source);
    return source;
}

namespace {

std::string ReadDecimalSeparator() {
    const LocaleHandle loc(LC_NUMERIC_MASK, "");
    if (!loc.valid()) return ".";
    const std::string separator = nl_langinfo_l(RADIXCHAR, loc.get());
    return separator.empty() ? "." : separator;
}

}  // namespace

std::string LocaleDecimalSeparator() {
    // Making a locale maps its files in and out again; sizes and times are formatted for
    // every file of a run, so the answer is kept for as long as the environment's names.
    static std::mutex cacheMutex;
    static std::string cachedNames;
    static std::string cachedSeparator;
    std::string names = LocaleEnvironment("LC_NUMERIC");
    std::lock_guard lock(cacheMutex);
    if (cachedSeparator.empty() || names != cachedNames) {
        cachedSeparator = ReadDecimalSeparator();
        cachedNames = std::move(names);
    }
    return cachedSeparator;
}

std::string FormatTime(std::time_t at, const char* format, TimeZone zone) {
    std::tm parts{};
    if (zone == TimeZone::Utc) {
        gmtime_r(&at, &parts);
    } else {
        localtime_r(&at, &parts);
    }
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace tresk::platform
