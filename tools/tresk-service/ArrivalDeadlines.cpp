/*
 * Keeps one deadline per open connection in a map. Opened and Waiting give it the header time, and
 * Announced extends it by the body time. Arrived and Expired set it to kNone, and Closed forgets
 * it.
 */
#include "ArrivalDeadlines.h"

namespace tresk::service {

void TArrivalDeadlines::Opened(Id id, Clock::time_point now) {
    open_[id] = now + headerTime_;
}

void TArrivalDeadlines::Waiting(Id id, Clock::time_point now) {
    auto found = open_.find(id);
    if (found != open_.end()) found->second = now + headerTime_;
}

void TArrivalDeadlines::Announced(Id id, uint64_t length) {
    auto found = open_.find(id);
    // kNone means the request already arrived or already expired, so no time is added.
    if (found == open_.end() || found->second == kNone) return;
    // For example, 1,000,000 bytes at 100,000 bytes per second add 10,000 ms.
    const auto bodyTime = std::chrono::milliseconds(length * 1000 / bodyBytesPerSecond_);
    found->second += std::chrono::duration_cast<Clock::duration>(bodyTime);
}

void TArrivalDeadlines::Arrived(Id id) {
    auto found = open_.find(id);
    if (found != open_.end()) found->second = kNone;
}

void TArrivalDeadlines::Closed(Id id) {
    open_.erase(id);
}

std::vector<TArrivalDeadlines::Id> TArrivalDeadlines::Expired(Clock::time_point now) {
    std::vector<Id> expired;
    for (auto& [id, deadline] : open_) {
        if (deadline < now) {
            expired.push_back(id);
            // Setting kNone means each connection is reported only once.
            deadline = kNone;
        }
    }
    return expired;
}

}  // namespace tresk::service
