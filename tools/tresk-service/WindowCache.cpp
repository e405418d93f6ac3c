/*
 * Remembers, for each window start, where the window of active releases ends, under a mutex. All
 * remembered ends are dropped when the generation or the size of the active list changes. The
 * window itself is computed outside the lock, so two threads may compute the same window at once.
 * The result is stored only if the list's generation and size still match.
 */
#include "WindowCache.h"

#include <algorithm>

namespace tresk::service {

store::TWindow TWindowCache::Get(uint64_t generation,
                                 const std::vector<const store::TRelease*>& active,
                                 int32_t versieIndex) {
    // The releases are in ascending order: the window starts at the first above the index.
    const auto first = std::upper_bound(
        active.begin(), active.end(), versieIndex,
        [](int32_t index, const store::TRelease* release) { return index < release->index; });
    // The position of the first active release above versieIndex. With indices 3, 5, 8 and
    // versieIndex 5 or 7, begin is 2, so both calls share one entry.
    const size_t begin = static_cast<size_t>(first - active.begin());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation != generation_ || active.size() != activeCount_) {
            generation_ = generation;
            activeCount_ = active.size();
            ends_.clear();
        }
        // On a hit, the stored end is returned with the begin computed above, and CumulativeWindow
        // is not called.
        if (auto known = ends_.find(begin); known != ends_.end()) return {begin, known->second};
    }
    const store::TWindow window = store::CumulativeWindow(active, versieIndex);
    std::lock_guard<std::mutex> lock(mutex_);
    // The check is repeated because another thread may have reset the map for a newer list while
    // this window was computed; a stale end must not enter it.
    if (generation == generation_ && active.size() == activeCount_) ends_[begin] = window.end;
    return window;
}

}  // namespace tresk::service
