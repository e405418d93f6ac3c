/*
 * Keeps an immutable snapshot of a store's releases and replaces it only when the list of indexes
 * changes. Current picks the list's source under the mutex: the database's recorded indexes, asked
 * again only after each poll interval, or the releases folder, listed again when its stat suggests
 * a change. Snapshot reuses releases and file sets already loaded, loads the rest, and in folder
 * mode leaves out unreadable ones, remembering their record's stat so they are tried again only
 * after it changes. A snapshot is never altered once handed out.
 */
#include "ReleaseCatalog.h"

#include <chrono>

#include "StoreError.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace tresk::store {

namespace {

// Deletions give an empty path and are skipped, so the set holds only paths such as
// "program/a/b.dll".
std::shared_ptr<const std::unordered_set<std::string>> StoredFiles(const TRelease& release) {
    auto files = std::make_shared<std::unordered_set<std::string>>();
    for (const TReleaseEntry& entry : release.entries) {
        if (std::string path = StoredFilePath(entry); !path.empty()) files->insert(path);
    }
    return files;
}

}  // namespace

// An index the snapshot lacks gives false rather than throwing.
bool TCatalogSnapshot::Stores(int32_t index, const std::string& path) const {
    auto found = files.find(index);
    return found != files.end() && found->second->count(path) > 0;
}

// A missing record leaves recordExists false with zero size and time, so a record that appears
// later compares as changed.
TReleaseCatalog::TPassedOver TReleaseCatalog::RecordState(int32_t index) const {
    TPassedOver state;
    platform::FileInfo info;
    if (platform::StatPath(paths_.ReleaseRecord(index), info)) {
        state.recordExists = true;
        state.modifiedNs = info.modifiedNs;
        state.size = info.size;
    }
    return state;
}

// True only for a passed-over index whose record still has the same existence, size and time; any
// change lets Snapshot try loading it again.
bool TReleaseCatalog::StillPassedOver(int32_t index) {
    auto found = passedOver_.find(index);
    if (found == passedOver_.end()) return false;
    const TPassedOver now = RecordState(index);
    const TPassedOver& then = found->second;
    return now.recordExists == then.recordExists && now.size == then.size &&
           now.modifiedNs == then.modifiedNs;
}

bool TReleaseCatalog::MayHaveChanged() {
    platform::FileInfo info;
    if (!platform::StatPath(paths_.Releases(), info)) {
        listedModified_.reset();
        return true;
    }
    // Unchanged only if the same folder (inode) has the same time and that time had been trusted
    // at the previous listing.
    const bool same =
        listedModified_ && info.fileNumber == listedInode_ && info.modifiedNs == *listedModified_;
    // A publish renames its folder into releases/, which changes its time; but the clock
    // that stamps it ticks coarsely, so a change in the same tick as the listing would
    // leave the time as it was. Only a time from well before the listing is trusted, and a
    // passed-over folder whose record may yet appear is looked at every time.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Whole seconds: a folder stamped at 1000.9 s gives 1000, so at 1001 s it is not settled and
    // is listed again on the next call; at 1002 s it is.
    const bool settled = now.count() - info.modifiedNs / 1000000000 >= 2;
    listedModified_ = settled ? std::optional<int64_t>(info.modifiedNs) : std::nullopt;
    listedInode_ = info.fileNumber;
    // Any passed-over folder forces a new listing on every call.
    return !(same && settled && passedOver_.empty());
}

TReleaseCatalog::TReleaseCatalog(TStorePaths paths, TReport report,
                                 std::unique_ptr<TFleetDatabase> recorded,
                                 std::chrono::milliseconds pollInterval)
    : paths_(std::move(paths)),
      report_(std::move(report)),
      recorded_(std::move(recorded)),
      pollInterval_(pollInterval) {}

std::shared_ptr<const TCatalogSnapshot> TReleaseCatalog::Current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_ ? FromDatabase() : FromFolder();
}

std::shared_ptr<const TCatalogSnapshot> TReleaseCatalog::FromFolder() {
    // Returning the same pointer keeps the generation unchanged for callers.
    if (!MayHaveChanged()) return current_;
    std::vector<int32_t> indexes;
    for (int32_t index : ListReleaseIndexes(paths_)) {
        // Leaving these out keeps an unchanged unreadable folder from being loaded and reported
        // again.
        if (!StillPassedOver(index)) indexes.push_back(index);
    }
    return Snapshot(indexes, true);
}

std::shared_ptr<const TCatalogSnapshot> TReleaseCatalog::FromDatabase() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPoll_) return current_;
    // Until the database answers again every call asks it, and fails.
    std::optional<std::vector<int32_t>> indexes = recorded_->RecordedReleases();
    if (!indexes) throw EStoreError("The database keeps no record of releases");
    auto snapshot = Snapshot(*indexes, false);
    // Advanced only after a successful read, so a failure never delays the next attempt.
    nextPoll_ = now + pollInterval_;
    return snapshot;
}

std::shared_ptr<const TCatalogSnapshot> TReleaseCatalog::Snapshot(
    const std::vector<int32_t>& indexes, bool passOver) {
    // Compared position by position: the same indexes in the same order return the current
    // snapshot with its generation unchanged.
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
        if (auto found = known.find(index); found != known.end()) {
            next->releases.push_back(found->second);
            // at() cannot miss here: every release in current_ got a files entry when it was
            // loaded.
            next->files[index] = current_->files.at(index);
            continue;
        }
        // The state before the reading: a record that changes meanwhile is read again.
        const TPassedOver state = RecordState(index);
        try {
            auto release = std::make_shared<const TRelease>(LoadRelease(paths_, index));
            next->files[index] = StoredFiles(*release);
            next->releases.push_back(std::move(release));
            passedOver_.erase(index);
        } catch (const EStoreError& e) {
            // In database mode a throw leaves current_ untouched, since it is replaced only after
            // the loop.
            if (!passOver) {
                throw EStoreError("Release " + std::to_string(index) +
                                  " is recorded in the database, but this store cannot serve "
                                  "it: " +
                                  e.Message());
            }
            passedOver_[index] = state;
            // Reported once: StillPassedOver keeps the index out of later lists until its record
            // changes.
            if (report_) report_("passed over " + paths_.Release(index) + ": " + e.Message());
        }
    }
    current_ = next;
    return current_;
}

// An area and a path of "a/b.dll" give "program/a/b.dll"; a script gives "database/" plus its
// stored name.
std::string StoredFilePath(const TReleaseEntry& entry) {
    if (entry.kind == TEntryKind::Delete) return {};
    return std::string(AreaName(entry.area)) + "/" + entry.path;
}

// Compares activate with as many leading characters of now: eight digits count from the first
// second of that day, fourteen to the second, and an empty activate is always active.
bool IsActive(const TRelease& release, const std::string& now) {
    return release.activate <= now.substr(0, release.activate.size());
}

std::vector<const TRelease*> ActiveReleases(const TCatalogSnapshot& snapshot,
                                            const std::string& now) {
    std::vector<const TRelease*> active;
    // A release is served only after every release below it: serving one past a release
    // still waiting would raise installations above changes they never got.
    for (const auto& release : snapshot.releases) {
        // Stops at the first waiting release rather than skipping it, so later active ones are
        // left out too.
        if (!IsActive(*release, now)) break;
        active.push_back(release.get());
    }
    return active;
}

std::string LocalStampNow() {
    return platform::FormatTime(std::time(nullptr), "%Y%m%d%H%M%S", platform::TimeZone::Local);
}

}  // namespace tresk::store
