#include "platform/FileHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace tresk::platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

bool IsNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// The entries of /proc/<pid>/fd are links that lead to the open file itself; following
// them gives its device and inode even when the file has no name any more.
bool ProcessHolds(const std::string& pid, const struct stat& file) {
    Directory fds(::opendir(("/proc/" + pid + "/fd").c_str()));
    if (!fds) return false;  // ended meanwhile, or not ours to read
    while (const dirent* entry = ::readdir(fds.get())) {
        if (!IsNumber(entry->d_name)) continue;
        struct stat target {};
        if (::fstatat(::dirfd(fds.get()), entry->d_name, &target, 0) == 0 &&
            target.st_dev == file.st_dev && target.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool OtherProcessHoldsFile(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return false;
    Directory proc(::opendir("/proc"));
    if (!proc) return false;
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!IsNumber(entry->d_name) || entry->d_name == self) continue;
        if (ProcessHolds(entry->d_name, file)) return true;
    }
    return false;
}

}  // namespace tresk::platform
