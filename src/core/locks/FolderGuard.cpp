#include "core/locks/FolderGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/common/Exception.h"
#include "platform/FileDescriptor.h"

namespace tresk {

namespace {

// Guards live for a few file writes; polling this often keeps a waiting updater quick.
constexpr std::chrono::milliseconds kPollInterval{2};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A guard far from our clock in either direction is stale: a guard lives for milliseconds,
// and one dated in the future by a wrong clock must not hold every updater back for good.
bool IsStale(const struct stat& info, std::chrono::seconds staleAge) {
    const time_t now = std::time(nullptr);
    return std::llabs(static_cast<long long>(now - info.st_mtim.tv_sec)) > staleAge.count();
}

// Removes the stale guard unless another process has replaced it since we looked.
void RemoveStale(const std::string& path, const struct stat& seen) {
    struct stat again {};
    if (::stat(path.c_str(), &again) == 0 && SameFile(seen, again)) ::unlink(path.c_str());
}

bool TryCreate(const std::string& path) {
    platform::FileDescriptor fd(
        ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
    if (!fd.valid()) return false;
    // The holder's process id, for whoever finds a guard left behind.
    const std::string holder = std::to_string(::getpid()) + "\n";
    platform::WriteAll(fd.get(), holder);
    return true;
}

}  // namespace

TFolderGuard::TFolderGuard(std::string path, std::chrono::seconds staleAge)
    : path_(std::move(path)) {
    while (!TryCreate(path_)) {
        if (errno != EEXIST) {
            throw EInOutError("Cannot create file \"" + path_ + "\". " + std::strerror(errno));
        }
        struct stat info {};
        if (::stat(path_.c_str(), &info) != 0) continue;  // released meanwhile
        if (IsStale(info, staleAge)) {
            RemoveStale(path_, info);
            continue;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

TFolderGuard::~TFolderGuard() {
    ::unlink(path_.c_str());
}

}  // namespace tresk
