#include "core/locks/FolderGuard.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

namespace tresk {

namespace {

using Clock = std::chrono::steady_clock;

// Guards live for a few file writes; polling this often keeps a waiting updater quick
// without hammering a shared folder.
constexpr std::chrono::milliseconds kPollInterval{5};

// Staleness is judged by how long we have watched the same guard on our own monotonic
// clock: the file's time comes from the file server, whose clock may be far from ours.
class StaleWatch {
public:
    explicit StaleWatch(std::chrono::milliseconds staleAge) : staleAge_(staleAge) {}

    bool IsStale(const platform::FileInfo& guard) {
        if (!watching_ || !platform::SameFile(seen_, guard)) {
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
    platform::FileInfo seen_;
    Clock::time_point since_;
};

// Takes the stale guard out of the way with one rename, which no other process can split;
// if what we took turns out to be a fresh guard of someone else, it is put back. A guard
// this user may not remove (a read-only folder, another user's guard in a sticky folder)
// would be waited for in vain: that is the locker's failure, as a folder without rights.
void RemoveStale(const std::string& path, const platform::FileInfo& stale) {
    const std::string aside = path + ".stale." + std::to_string(platform::ProcessId());
    if (!platform::RenameReplace(path, aside)) {
        if (errno == ENOENT) return;  // its holder or another waiter removed it meanwhile
        throw EInOutError("Cannot remove file \"" + path + "\". " + std::strerror(errno));
    }
    platform::FileInfo taken;
    if (platform::StatLink(aside, taken) && !platform::SameFile(stale, taken)) {
        if (!platform::HardLink(aside, path)) {
            // A new guard was created meanwhile; the one we took has lost its place.
        }
    }
    platform::RemoveFile(aside);
}

// At most this much of a guard is read: its holder's line is short.
constexpr size_t kHolderBytes = 128;

std::string ReadUpTo(const std::string& path, size_t limit) {
    platform::FileDescriptor fd(
        platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoFollow));
    if (!fd.valid()) return {};
    std::string text(limit, '\0');
    const int64_t n = platform::ReadSome(fd.get(), text.data(), limit);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// The holder's line: its process id, and the boot id when known. The boot id differs
// between machines and between boots, so a process id that comes with it can be looked up
// here.
std::string HolderLine() {
    const std::string& bootId = platform::BootId();
    std::string line = std::to_string(platform::ProcessId());
    if (!bootId.empty()) line += " " + bootId;
    return line + "\n";
}

// A guard whose holder ran in this boot of this machine and no longer exists was left by
// a process that died holding it (killed, crashed): nobody will remove it, so waiting for
// it to age only stalls the next updater. Any doubt (another machine, an unreadable or
// half-written line, a process id in use again) leaves it to the age test.
bool HolderIsGone(const std::string& path) {
    const std::string& bootId = platform::BootId();
    if (bootId.empty()) return false;
    const std::string text = ReadUpTo(path, kHolderBytes);
    const size_t space = text.find(' ');
    if (space == std::string::npos ||
        text.compare(space + 1, std::string::npos, bootId + "\n") != 0) {
        return false;
    }
    const std::string digits = text.substr(0, space);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int64_t pid = std::stoll(digits);
    return pid != platform::ProcessId() && platform::ProcessGone(pid);
}

std::optional<platform::FileInfo> CreateInPlace(const std::string& path) {
    platform::FileDescriptor fd(platform::OpenFile(
        path, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive));
    if (!fd.valid()) return std::nullopt;
    platform::WriteAll(fd.get(), HolderLine());
    platform::FileInfo created;
    platform::StatFile(fd.get(), created);
    return created;
}

// The guard appears with its holder's line already in it: written to a private file
// first and linked into place, so a holder killed while taking the guard never leaves an
// empty one that only its age could clear. Where the file system has no hard links the
// guard is created in place and written at once.
std::optional<platform::FileInfo> TryCreate(const std::string& path) {
    std::string temp = path + ".new.XXXXXX";
    platform::FileDescriptor fd(platform::MakeTempFile(temp));
    // Where no private file can be made (a read-only folder), creating in place tells
    // whether a guard is there (EEXIST) or the folder refuses (the locker's failure).
    if (!fd.valid()) return CreateInPlace(path);
    const bool written = platform::WriteAll(fd.get(), HolderLine());
    platform::FileInfo created;
    platform::StatFile(fd.get(), created);
    fd.Close();
    const bool linked = written && platform::HardLink(temp, path);
    const int saved = errno;
    platform::RemoveFile(temp);
    if (linked) return created;
    if (written && (saved == EPERM || saved == EOPNOTSUPP || saved == ENOTSUP || saved == ENOSYS)) {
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
        platform::FileInfo info;
        if (platform::StatLink(path_, info) &&
            ((info.type == platform::FileType::Regular && HolderIsGone(path_)) ||
             watch.IsStale(info))) {
            RemoveStale(path_, info);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

TFolderGuard::~TFolderGuard() {
    platform::FileInfo info;
    if (platform::StatPath(path_, info) && platform::SameFile(info, created_)) {
        platform::RemoveFile(path_);
    }
}

}  // namespace tresk
