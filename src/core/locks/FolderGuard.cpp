#include "core/locks/FolderGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"

namespace tresk {

namespace {

using Clock = std::chrono::steady_clock;

// Guards live for a few file writes; polling this often keeps a waiting updater quick
// without hammering a shared folder.
constexpr std::chrono::milliseconds kPollInterval{5};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Staleness is judged by how long we have watched the same guard on our own monotonic
// clock: the file's time comes from the file server, whose clock may be far from ours.
class StaleWatch {
public:
    explicit StaleWatch(std::chrono::milliseconds staleAge) : staleAge_(staleAge) {}

    bool IsStale(const struct stat& guard) {
        if (!watching_ || !SameFile(seen_, guard)) {
            watching_ = true;
            seen_ = guard;
            since_ = Clock::now();
            return false;
        }
        return Clock::now() - since_ >= staleAge_;
    }

private:
    std::chrono::milliseconds staleAge_;
    bool watching_ = false;
    struct stat seen_ {};
    Clock::time_point since_;
};

// Takes the stale guard out of the way with one rename, which no other process can split;
// if what we took turns out to be a fresh guard of someone else, it is put back. A guard
// this user may not remove (a read-only folder, another user's guard in a sticky folder)
// would be waited for in vain: that is the locker's failure, as a folder without rights.
void RemoveStale(const std::string& path, const struct stat& stale) {
    const std::string aside = path + ".stale." + std::to_string(::getpid());
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        if (errno == ENOENT) return;  // its holder or another waiter removed it meanwhile
        throw EInOutError("Cannot remove file \"" + path + "\". " + std::strerror(errno));
    }
    struct stat taken {};
    if (::lstat(aside.c_str(), &taken) == 0 && !SameFile(stale, taken)) {
        if (::link(aside.c_str(), path.c_str()) != 0) {
            // A new guard was created meanwhile; the one we took has lost its place.
        }
    }
    ::unlink(aside.c_str());
}

std::optional<struct stat> TryCreate(const std::string& path) {
    platform::FileDescriptor fd(
        ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
    if (!fd.valid()) return std::nullopt;
    // The holder's process id, for whoever finds a guard left behind.
    platform::WriteAll(fd.get(), std::to_string(::getpid()) + "\n");
    struct stat created {};
    ::fstat(fd.get(), &created);
    return created;
}

}  // namespace

TFolderGuard::TFolderGuard(std::string path, std::chrono::milliseconds staleAge)
    : path_(std::move(path)) {
    StaleWatch watch(staleAge);
    for (;;) {
        if (auto created = TryCreate(path_)) {
            created_ = *created;
            return;
        }
        if (errno != EEXIST) {
            throw EInOutError("Cannot create file \"" + path_ + "\". " + std::strerror(errno));
        }
        // The guard itself counts, not what it may point to: a link left in its place
        // blocks the name like a file. Every way round pauses, so that no state of the
        // folder can make the wait spin.
        struct stat info {};
        if (::lstat(path_.c_str(), &info) == 0 && watch.IsStale(info)) RemoveStale(path_, info);
        std::this_thread::sleep_for(kPollInterval);
    }
}

TFolderGuard::~TFolderGuard() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && SameFile(info, created_)) {
        ::unlink(path_.c_str());
    }
}

}  // namespace tresk
