/*
 * Builds store paths from one root and reads the published releases from them. ListReleaseIndexes
 * finds release folders by their exact numeric names. LoadRelease reads a folder's record, then
 * its optional signed statement and succession, turning input errors into EStoreError so that
 * callers catch one type.
 */
#include "StorePaths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "StoreError.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/FsPath.h"

namespace tresk::store {

// Trailing slashes go, so that joined paths have one separator: "/srv/store//" becomes
// "/srv/store", while "/" stays.
TStorePaths::TStorePaths(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string TStorePaths::EntryFile(int32_t index, const TReleaseEntry& entry) const {
    return ReleaseFiles(index) + "/" + AreaName(entry.area) + "/" + entry.path;
}

std::vector<int32_t> ListReleaseIndexes(const TStorePaths& paths) {
    std::vector<int32_t> indexes;
    std::error_code error;
    std::filesystem::directory_iterator it(platform::FsPath(paths.Releases()), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = platform::Utf8Path(it->path().filename());
        int32_t index = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
        // The round trip through to_string admits only the canonical spelling: "007" parses as 7
        // but is skipped, as are "12.tmp" and numbers out of int32_t range.
        if (error != std::errc() || end != name.data() + name.size() ||
            std::to_string(index) != name) {
            continue;
        }
        indexes.push_back(index);
    }
    // A failed open and a failed step both land here; only a releases folder that does not exist
    // reads as no releases.
    if (error) {
        // Asked by path, so that a missing folder reads the same on every system.
        platform::FileInfo info;
        if (!platform::StatBrief(paths.Releases(), info) && errno == ENOENT) return {};
        throw EStoreError("Cannot list \"" + paths.Releases() + "\": " + error.message());
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

TRelease LoadRelease(const TStorePaths& paths, int32_t index) {
    const std::string file = paths.ReleaseRecord(index);
    std::string text;
    try {
        if (!platform::ReadWholeFile(file, text)) {
            throw EStoreError("The release record \"" + file + "\" is missing");
        }
    } catch (const EInOutError& e) {
        throw EStoreError(e.Message());
    }
    TRelease release = ReadReleaseRecord(text, file);
    try {
        // Unsigned releases have neither file, so their absence is not an error.
        platform::ReadWholeFile(paths.ReleaseStatement(index), release.signedStatement);
        platform::ReadWholeFile(paths.ReleaseSuccession(index), release.succession);
    } catch (const EInOutError& e) {
        throw EStoreError(e.Message());
    }
    // The record must name the index of its folder.
    if (release.index != index) {
        throw EStoreError("The release record \"" + file + "\" names index " +
                          std::to_string(release.index));
    }
    return release;
}

std::vector<TRelease> LoadAllReleases(const TStorePaths& paths) {
    std::vector<TRelease> releases;
    for (int32_t index : ListReleaseIndexes(paths)) releases.push_back(LoadRelease(paths, index));
    return releases;
}

}  // namespace tresk::store
