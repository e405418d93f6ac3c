// Where a store keeps what: every path of the store folder is made here.
//
//   releases/N/release.tsv       the record of release N (written last, renamed in whole)
//   releases/N/release.sig       its signed statement, when signed
//   releases/N/successor.sig     the succession naming its key, when that key is new
//   releases/N/files/program/... the files release N changed, by installed path
//   releases/N/files/data/...
//   releases/N/files/database/.. its patch scripts, named "N-" + their source name
//   licences.txt                 optional licence list
//   contacts.sqlite              calls of the installations
//   reports/LICENCE/*.txt        helpdesk reports
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Release.h"

namespace tresk::store {

class TStorePaths {
public:
    explicit TStorePaths(std::string root);

    const std::string& Root() const { return root_; }
    std::string Releases() const { return root_ + "/releases"; }
    std::string Release(int32_t index) const { return Releases() + "/" + std::to_string(index); }
    std::string ReleaseRecord(int32_t index) const { return Release(index) + "/release.tsv"; }
    // The publisher's signed statement of a signed release.
    std::string ReleaseStatement(int32_t index) const { return Release(index) + "/release.sig"; }
    // The succession that introduces the key of release index.
    std::string ReleaseSuccession(int32_t index) const { return Release(index) + "/successor.sig"; }
    std::string ReleaseFiles(int32_t index) const { return Release(index) + "/files"; }
    // The stored copy of an entry of release index.
    std::string EntryFile(int32_t index, const TReleaseEntry& entry) const;
    std::string Licences() const { return root_ + "/licences.txt"; }
    std::string Contacts() const { return root_ + "/contacts.sqlite"; }
    std::string Reports() const { return root_ + "/reports"; }
    std::string PublishLock() const { return root_ + "/.publish.lock"; }

private:
    std::string root_;
};

// The indexes of the published releases, ascending: folders of releases/ named by a
// number exactly. Folders still being written have other names and are not listed.
std::vector<int32_t> ListReleaseIndexes(const TStorePaths& paths);

// Raises EStoreError when the record is missing or unreadable.
TRelease LoadRelease(const TStorePaths& paths, int32_t index);
std::vector<TRelease> LoadAllReleases(const TStorePaths& paths);

}  // namespace tresk::store
