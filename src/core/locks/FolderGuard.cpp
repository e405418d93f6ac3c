#include "core/locks/FolderGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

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

// At most this much of a guard is read: its holder's line is short.
constexpr size_t kHolderBytes = 128;

std::string ReadUpTo(const std::string& path, size_t limit) {
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return {};
    std::string text(limit, '\0');
    const ssize_t n = ::read(fd.get(), text.data(), limit);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// This machine in this boot: the kernel's boot id differs between machines and between
// boots, so a process id that comes with it can be looked up here. Empty when unknown.
const std::string& BootId() {
    static const std::string id = [] {
        std::string text = ReadUpTo("/proc/sys/kernel/random/boot_id", 64);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }();
    return id;
}

// The holder's line: its process id, and the boot id when known.
std::string HolderLine() {
    std::string line = std::to_string(::getpid());
    if (!BootId().empty()) line += " " + BootId();
    return line + "\n";
}

// A guard whose holder ran in this boot of this machine and no longer exists was left by
// a process that died holding it (killed, crashed): nobody will remove it, so waiting for
// it to age only stalls the next updater. Any doubt (another machine, an unreadable or
// half-written line, a process id in use again) leaves it to the age test.
bool HolderIsGone(const std::string& path) {
    if (BootId().empty()) return false;
    const std::string text = ReadUpTo(path, kHolderBytes);
    const size_t space = text.find(' ');
    if (space == std::string::npos ||
        text.compare(space + 1, std::string::npos, BootId() + "\n") != 0) {
        return false;
    }
    const std::string digits = text.substr(0, space);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::optional<struct stat> CreateInPlace(const std::string& path) {
    platform::FileDescriptor fd(
        ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
    if (!fd.valid()) return std::nullopt;
    platform::WriteAll(fd.get(), HolderLine());
    struct stat created {};
    ::fstat(fd.get(), &created);
    return created;
}

// The guard appears with its holder's line already in it: written to a private file
// first and linked into place, so a holder killed while taking the guard never leaves an
// empty one that only its age could clear. Where the file system has no hard links the
// guard is created in place and written at once.
std::optional<struct stat> TryCreate(const std::string& path) {
    std::string temp = path + ".new.XXXXXX";
    platform::FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    // Where no private file can be made (a read-only folder), creating in place tells
    // whether a guard is there (EEXIST) or the folder refuses (the locker's failure).
    if (!fd.valid()) return CreateInPlace(path);
    const bool written = platform::WriteAll(fd.get(), HolderLine());
    struct stat created {};
    ::fstat(fd.get(), &created);
    fd.Close();
    const int linked = written ? ::link(temp.c_str(), path.c_str()) : -1;
    const int saved = errno;
    ::unlink(temp.c_str());
    if (linked == 0) return created;
    if (written && (saved == EPERM || saved == EOPNOTSUPP || saved == ENOSYS)) {
        return CreateInPlace(path);
    }
    errno = written ? saved : EIO;
    return std::nullopt;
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
        if (::lstat(path_.c_str(), &info) == 0 &&
            ((S_ISREG(info.st_mode) && HolderIsGone(path_)) || watch.IsStale(info))) {
            RemoveStale(path_, info);
        }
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
