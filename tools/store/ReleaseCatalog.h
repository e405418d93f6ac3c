// The releases of a store as a running service sees them: each record is read once (a
// release never changes), the list of releases whenever the releases folder changed, so
// that a release published while the service runs is served at once, and only whole. A
// numeric folder that holds no readable record of its release is no release: it is passed
// over and reported once. With a database server, the releases recorded there are the
// list, asked for every kPollInterval, so that every instance serves a release at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "FleetDatabase.h"
#include "Release.h"
#include "StorePaths.h"

namespace tresk::store {

struct TCatalogSnapshot {
    uint64_t generation = 0;  // changes whenever the list of releases does
    std::vector<std::shared_ptr<const TRelease>> releases;  // ascending
    // The files each release stored, by path below its files/ folder ("program/a/b.dll",
    // "database/7-patch.sql").
    std::map<int32_t, std::shared_ptr<const std::unordered_set<std::string>>> files;

    // Whether release index stored the file at path (below its files/ folder).
    bool Stores(int32_t index, const std::string& path) const;
};

class TReleaseCatalog {
public:
    using TReport = std::function<void(const std::string& message)>;

    static constexpr std::chrono::milliseconds kPollInterval{250};

    // report hears of each folder that is passed over, once. recorded: the database whose
    // record of releases counts, when it keeps one; the catalog alone uses it from now on,
    // and asks it again after pollInterval.
    explicit TReleaseCatalog(TStorePaths paths, TReport report = {},
                             std::unique_ptr<TFleetDatabase> recorded = nullptr,
                             std::chrono::milliseconds pollInterval = kPollInterval);

    // Raises EStoreError when the list of releases cannot be read, and when a release the
    // database records has no readable record in this store: an answer without it would
    // differ from the other instances' answers.
    std::shared_ptr<const TCatalogSnapshot> Current();

private:
    // A passed-over folder is looked at again when its record changes.
    struct TPassedOver {
        bool recordExists = false;
        int64_t modifiedNs = 0;
        int64_t size = 0;
    };
    TPassedOver RecordState(int32_t index) const;
    bool StillPassedOver(int32_t index);
    // Whether the releases folder may differ from when it was last listed.
    bool MayHaveChanged();
    std::shared_ptr<const TCatalogSnapshot> FromFolder();
    std::shared_ptr<const TCatalogSnapshot> FromDatabase();
    // The snapshot of these releases, reusing what is known; passOver: a release whose
    // record cannot be read is left out (and remembered) instead of raising.
    std::shared_ptr<const TCatalogSnapshot> Snapshot(const std::vector<int32_t>& indexes,
                                                     bool passOver);

    TStorePaths paths_;
    TReport report_;
    std::unique_ptr<TFleetDatabase> recorded_;
    std::mutex mutex_;
    std::chrono::milliseconds pollInterval_;
    std::chrono::steady_clock::time_point nextPoll_{};
    std::map<int32_t, TPassedOver> passedOver_;
    // The releases folder when it was last listed, while it says it is unchanged since.
    std::optional<int64_t> listedModified_;  // nanoseconds since 1970
    uint64_t listedInode_ = 0;
    std::shared_ptr<const TCatalogSnapshot> current_ = std::make_shared<TCatalogSnapshot>();
};

// The path of an entry's stored file below its release's files/ folder; empty for a
// deletion, which stores none.
std::string StoredFilePath(const TReleaseEntry& entry);

// Whether the release's activation date has come by now (YYYYMMDDHHNNSS).
bool IsActive(const TRelease& release, const std::string& now);
// The releases from the first up to, not including, the first whose date has not come.
std::vector<const TRelease*> ActiveReleases(const TCatalogSnapshot& snapshot,
                                            const std::string& now);

// Local time as YYYYMMDDHHNNSS.
std::string LocalStampNow();

}  // namespace tresk::store
