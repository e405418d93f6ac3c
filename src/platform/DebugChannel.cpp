#include "platform/DebugChannel.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tresk::platform {

namespace {
std::mutex sinkMutex;
DebugSink& CurrentSink() {
    static DebugSink sink;
    return sink;
}
}  // namespace

DebugSink ReplaceDebugSink(DebugSink sink) {
    std::lock_guard lock(sinkMutex);
    std::swap(CurrentSink(), sink);
    return sink;
}

void SendDebugString(const std::string& message) {
    {
        std::lock_guard lock(sinkMutex);
        if (CurrentSink()) {
            CurrentSink()(message);
            return;
        }
    }
    static const bool toStderr = [] {
        const char* flag = std::getenv("TRESK_DEBUG");
        return flag != nullptr && std::strcmp(flag, "1") == 0;
    }();
    syslog(LOG_USER | LOG_DEBUG, "tresk: %s", message.c_str());
    if (toStderr) std::fprintf(stderr, "[debug] %s\n", message.c_str());
}

}  // namespace tresk::platform
