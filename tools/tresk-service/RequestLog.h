// The service's line per request on standard error, gathered and written in blocks: a
// write per request cost a system call and the lock of standard error on every answer.
// Lines wait at most until the next Flush (the server calls it every second and at stop).
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace tresk::service {

class TRequestLog {
public:
    explicit TRequestLog(int fd) : fd_(fd) {}
    ~TRequestLog() { Flush(); }
    TRequestLog(const TRequestLog&) = delete;
    TRequestLog& operator=(const TRequestLog&) = delete;

    // line ends with "\n"; written at once when the lines gathered pass a block.
    void Add(std::string_view line);
    void Flush();

private:
    static constexpr size_t kBlock = 64 * 1024;
    std::mutex mutex_;
    std::string gathered_;
    int fd_;
};

}  // namespace tresk::service
