#include "core/update/DownloadsAhead.h"

#include <algorithm>

namespace tresk {

void TDownloadsAhead::Plan(std::vector<const TFileItem*> entries) {
    started_.clear();
    plan_ = std::move(entries);
    nextTurn_ = 0;
    nextStart_ = 0;
}

std::unique_ptr<platform::TransferAhead> TDownloadsAhead::TurnOf(const TFileItem& entry) {
    const auto found =
        std::find(plan_.begin() + static_cast<std::ptrdiff_t>(nextTurn_), plan_.end(), &entry);
    if (found == plan_.end()) return nullptr;
    const size_t turn = static_cast<size_t>(found - plan_.begin());
    nextTurn_ = turn + 1;
    // Those passed end first, so that their connections serve the ones started next.
    std::unique_ptr<platform::TransferAhead> own;
    while (!started_.empty() && started_.front().first <= turn) {
        if (started_.front().first == turn) own = std::move(started_.front().second);
        started_.pop_front();
    }
    nextStart_ = std::max(nextStart_, turn + 1);
    if (transfers_ == 1) return nullptr;
    // The server sees the requests in the run's order: the turn's own goes first, and none
    // passes an entry fetched at its turn only.
    if (!own) own = start_(entry);
    if (!own) return nullptr;
    while (nextStart_ < plan_.size() && nextStart_ < turn + static_cast<size_t>(transfers_)) {
        std::unique_ptr<platform::TransferAhead> next = start_(*plan_[nextStart_]);
        if (!next) break;
        started_.emplace_back(nextStart_, std::move(next));
        ++nextStart_;
    }
    return own;
}

}  // namespace tresk
