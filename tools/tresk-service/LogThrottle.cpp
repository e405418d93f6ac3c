/*
 * Prefixes each message and strips its trailing newlines, but swallows exact repeats that come
 * within the window after the last written line, and reports their count before the next line is
 * written.
 */
#include "LogThrottle.h"

namespace tresk::service {

void TLogThrottle::Write(const std::string& message, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The window runs from the last written line, not the last repeat, so a steady flood is
    // written again once per window.
    if (message == last_ && now - lastWritten_ < window_) {
        ++repeats_;
        return;
    }
    if (repeats_ > 0) {
        std::fprintf(out_, "tresk-service: (the message before came %u more times)\n", repeats_);
    }
    std::string line = "tresk-service: " + message;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(out_, "%s\n", line.c_str());
    last_ = message;
    lastWritten_ = now;
    repeats_ = 0;
}

}  // namespace tresk::service
