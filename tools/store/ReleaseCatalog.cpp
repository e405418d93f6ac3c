#include "ReleaseCatalog.h"

#include <ctime>
#include <map>

namespace tresk::store {

std::shared_ptr<const TCatalogSnapshot> TReleaseCatalog::Current() {
    const std::vector<int32_t> indexes = ListReleaseIndexes(paths_);
    std::lock_guard<std::mutex> lock(mutex_);
    bool same = indexes.size() == current_->releases.size();
    for (size_t i = 0; same && i < indexes.size(); ++i) {
        same = indexes[i] == current_->releases[i]->index;
    }
    if (same) return current_;
    std::map<int32_t, std::shared_ptr<const TRelease>> known;
    for (const auto& release : current_->releases) known[release->index] = release;
    auto next = std::make_shared<TCatalogSnapshot>();
    next->generation = current_->generation + 1;
    for (int32_t index : indexes) {
        auto found = known.find(index);
        next->releases.push_back(
            found != known.end() ? found->second
                                 : std::make_shared<const TRelease>(LoadRelease(paths_, index)));
    }
    current_ = next;
    return current_;
}

bool IsActive(const TRelease& release, const std::string& now) {
    return release.activate <= now.substr(0, release.activate.size());
}

std::vector<const TRelease*> ActiveReleases(const TCatalogSnapshot& snapshot,
                                            const std::string& now) {
    std::vector<const TRelease*> active;
    // A release is served only after every release below it: serving one past a release
    // still waiting would raise installations above changes they never got.
    for (const auto& release : snapshot.releases) {
        if (!IsActive(*release, now)) break;
        active.push_back(release.get());
    }
    return active;
}

std::string LocalStampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[20];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

}  // namespace tresk::store
