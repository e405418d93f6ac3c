#include "platform/Clock.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>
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

std::string LocaleDecimalSeparator() {
    const LocaleHandle loc(LC_NUMERIC_MASK, "");
    if (!loc.valid()) return ".";
    const std::string separator = nl_langinfo_l(RADIXCHAR, loc.get());
    return separator.empty() ? "." : separator;
}

}  // namespace tresk::platform
