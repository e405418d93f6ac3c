// When the request of each open connection must have arrived whole, so that a client that
// sends slowly or not at all holds a connection, and the memory of its body, for a bounded
// time. Pure logic over the times the caller passes; the server acts on what is expired.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tresk::service {

class TArrivalDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    using Id = int;

    // The head of a request gets headerTime from the moment the connection waits for it;
    // an announced body gets as long again as it takes at bodyBytesPerSecond more.
    TArrivalDeadlines(std::chrono::milliseconds headerTime, uint64_t bodyBytesPerSecond)
        : headerTime_(headerTime), bodyBytesPerSecond_(bodyBytesPerSecond) {}

    // The connection was opened: it waits for its first request.
    void Opened(Id id, Clock::time_point now);
    // It answered its last request and waits for the next one. Nothing for a connection
    // that is not open.
    void Waiting(Id id, Clock::time_point now);
    // The head of its request arrived and announced a body of length bytes.
    void Announced(Id id, uint64_t length);
    // Its request arrived whole: it has no deadline until it is answered.
    void Arrived(Id id);
    void Closed(Id id);

    // The connections whose deadline lies before now; each is told once.
    std::vector<Id> Expired(Clock::time_point now);

private:
    static constexpr Clock::time_point kNone = Clock::time_point::max();

    std::chrono::milliseconds headerTime_;
    uint64_t bodyBytesPerSecond_;
    std::unordered_map<Id, Clock::time_point> open_;  // deadline by open connection
};

}  // namespace tresk::service
