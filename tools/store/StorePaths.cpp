#include "StorePaths.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "StoreError.h"
#include "platform/AtomicFile.h"

namespace tresk::store {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

TStorePaths::TStorePaths(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string TStorePaths::EntryFile(int32_t index, const TReleaseEntry& entry) const {
    return ReleaseFiles(index) + "/" + AreaName(entry.area) + "/" + entry.path;
}

std::vector<int32_t> ListReleaseIndexes(const TStorePaths& paths) {
    std::vector<int32_t> indexes;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(paths.Releases().c_str()));
    if (!dir) {
        if (errno == ENOENT) return indexes;
        throw EStoreError("Cannot list \"" + paths.Releases() + "\": " + std::strerror(errno));
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        int32_t index = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
        if (error != std::errc() || end != name.data() + name.size() ||
            std::to_string(index) != name) {
            continue;
        }
        indexes.push_back(index);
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
        platform::ReadWholeFile(paths.ReleaseStatement(index), release.signedStatement);
        platform::ReadWholeFile(paths.ReleaseSuccession(index), release.succession);
    } catch (const EInOutError& e) {
        throw EStoreError(e.Message());
    }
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
