// Removing the temporary files that interrupted runs left, walking below a folder
// without following links.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "platform/TempName.h"

namespace tresk::platform {

namespace {

class Dir {
public:
    explicit Dir(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (fd >= 0 && !dir_) ::close(fd);
    }
    ~Dir() {
        if (dir_) ::closedir(dir_);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// Walks below an open folder without following links: every folder is opened relative to
// its parent with O_NOFOLLOW, so a link swapped in cannot lead the sweep elsewhere.
void Sweep(int folderFd, int64_t& budget, time_t writtenBefore, TLeftoverSweep& result) {
    Dir dir(folderFd);
    if (!dir.get()) return;
    const int fd = ::dirfd(dir.get());
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (--budget < 0) {
            result.complete = false;
            return;
        }
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            subfolders.emplace_back(name);
        } else if (S_ISREG(info.st_mode) && IsTempLeftover(name) &&
                   info.st_mtime <= writtenBefore) {
            if (::unlinkat(fd, entry->d_name, 0) == 0) ++result.removed;
        }
    }
    for (const std::string& name : subfolders) {
        const int child =
            ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) Sweep(child, budget, writtenBefore, result);
        if (budget < 0) return;
    }
}

}  // namespace

TLeftoverSweep RemoveTempLeftovers(const std::string& folder, int64_t maxEntries,
                                   int64_t minAgeSeconds) {
    TLeftoverSweep result;
    int64_t budget = maxEntries;
    const time_t writtenBefore = ::time(nullptr) - static_cast<time_t>(minAgeSeconds);
    Sweep(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), budget, writtenBefore,
          result);
    return result;
}

}  // namespace tresk::platform
