#include "platform/DebugChannel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace tresk::platform {

namespace {
std::mutex sinkMutex;
DebugSink& CurrentSink() {
    static DebugSink sink;
    return sink;
}
}  // namespace

DebugSink SetDebugSinkOverride(DebugSink sink) {
    std::lock_guard lock(sinkMutex);
    std::swap(CurrentSink(), sink);
    return sink;
}

void SendDebugString(const std::string& message) {
    DebugSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = CurrentSink();
    }
    // Called outside the lock, so a sink may itself send debug lines.
    if (sink) {
        sink(message);
        return;
    }
    // TRESK_DEBUG=1 adds standard error; TRESK_DEBUG=0 silences the channel (the tests).
    static const std::string mode = [] {
        const char* flag = std::getenv("TRESK_DEBUG");
        return std::string(flag ? flag : "");
    }();
    if (mode == "0") return;
    SendToSystemDebugChannel(message);
    if (mode == "1") std::fprintf(stderr, "[debug] %s\n", message.c_str());
}

}  // namespace tresk::platform
