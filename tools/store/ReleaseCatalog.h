// The releases of a store as a running service sees them: each record is read once (a
// release never changes), the list of releases at every use, so that a release published
// while the service runs is served at once, and only whole.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Release.h"
#include "StorePaths.h"

namespace tresk::store {

struct TCatalogSnapshot {
    uint64_t generation = 0;  // changes whenever the list of releases does
    std::vector<std::shared_ptr<const TRelease>> releases;  // ascending
};

class TReleaseCatalog {
public:
    explicit TReleaseCatalog(TStorePaths paths) : paths_(std::move(paths)) {}

    // Raises EStoreError when a release record cannot be read.
    std::shared_ptr<const TCatalogSnapshot> Current();

private:
    TStorePaths paths_;
    std::mutex mutex_;
    std::shared_ptr<const TCatalogSnapshot> current_ = std::make_shared<TCatalogSnapshot>();
};

// Whether the release's activation date has come by now (YYYYMMDDHHNNSS).
bool IsActive(const TRelease& release, const std::string& now);
// The releases from the first up to, not including, the first whose date has not come.
std::vector<const TRelease*> ActiveReleases(const TCatalogSnapshot& snapshot,
                                            const std::string& now);

// Local time as YYYYMMDDHHNNSS.
std::string LocalStampNow();

}  // namespace tresk::store
