#include "platform/BatchSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

namespace tresk::platform {

namespace {

// Open descriptors at a time: well below the usual limit of 1024.
constexpr size_t kFilesPerRound = 256;

}  // namespace

void BatchSync::FlushFiles(const std::vector<std::string>& paths) {
    for (size_t first = 0; first < paths.size(); first += kFilesPerRound) {
        const size_t end = std::min(paths.size(), first + kFilesPerRound);
        std::vector<std::pair<const std::string*, FileDescriptor>> open;
        open.reserve(end - first);
        for (size_t i = first; i < end; ++i) {
            FileDescriptor fd(::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (!fd.valid()) continue;
            // Only a start: the flush below waits, by then mostly for writes under way.
            ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            open.emplace_back(&paths[i], std::move(fd));
        }
        for (auto& [path, fd] : open) {
            if (::fsync(fd.get()) == 0) flushed_.insert(*path);
        }
    }
}

void BatchSync::Placed(const std::string& path, const std::string& folder) {
    flushed_.erase(path);
    folders_.insert(folder);
}

void BatchSync::FlushFolders() {
    for (const std::string& folder : folders_) SyncFolder(folder);
    folders_.clear();
}

}  // namespace tresk::platform
