/*
 * Counts the bytes of request bodies held, in total and per address, under one mutex. Bodies of up
 * to limits_.uncounted bytes are never counted, in either Take or Release.
 */
#include "BodyBudget.h"

namespace tresk::service {

bool TBodyBudget::Take(const std::string& address, size_t length) {
    if (length <= limits_.uncounted) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    size_t& mine = takenBy_[address];
    // Both limits are compared against what remains, so taken_ + length is never computed and
    // cannot overflow.
    if (length > limits_.total - taken_ || length > limits_.perAddress - mine) {
        // operator[] above created the entry, so a refused address holding nothing is removed to
        // keep takenBy_ limited to holders.
        if (mine == 0) takenBy_.erase(address);
        return false;
    }
    taken_ += length;
    mine += length;
    return true;
}

void TBodyBudget::Release(const std::string& address, size_t length) {
    if (length <= limits_.uncounted) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = takenBy_.find(address);
    if (found == takenBy_.end()) return;
    taken_ -= length;
    found->second -= length;
    if (found->second == 0) takenBy_.erase(found);
}

}  // namespace tresk::service
