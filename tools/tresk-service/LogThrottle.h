// libmicrohttpd's own messages on standard error, with repeats counted instead of written:
// a client refused a thousand times a second must not flood the log.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace tresk::service {

class TLogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit TLogThrottle(std::FILE* out, std::chrono::seconds window = std::chrono::seconds(10))
        : out_(out), window_(window) {}

    // Writes the message unless it repeats the last one within the window; the repeats
    // are counted in one line when the next message is written.
    void Write(const std::string& message, Clock::time_point now);

private:
    std::FILE* out_;
    std::chrono::seconds window_;
    std::mutex mutex_;
    std::string last_;
    Clock::time_point lastWritten_{};
    unsigned repeats_ = 0;
};

}  // namespace tresk::service
