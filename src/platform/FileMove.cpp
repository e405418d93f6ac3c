#include "platform/FileMove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/TempName.h"

namespace tresk::platform {

namespace {

// Keeps errno of the failure while the clean-up calls run.
void RemoveKeepingErrno(const std::string& path) {
    const int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
}

bool CopyContent(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
    }
}

// The copy is complete and flushed under a temporary name before it takes the target's
// name, so an interruption leaves the target absent or whole, never half-written.
bool CopyAcross(const std::string& source, const std::string& target, mode_t mode,
                MoveDurability durability) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return false;
    std::string temp = TempTemplateBeside(target);
    FileDescriptor out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.valid()) return false;
    bool ok = CopyContent(in.get(), out.get()) && ::fchmod(out.get(), mode) == 0 &&
              ::fsync(out.get()) == 0;
    ok = out.Close() && ok;
    if (!ok || !RenameNoReplace(temp, target)) {
        RemoveKeepingErrno(temp);
        return false;
    }
    if (durability == MoveDurability::Now) SyncFolderOf(target);
    ::unlink(source.c_str());
    return true;
}

}  // namespace

bool RenameNoReplace(const std::string& source, const std::string& target) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link fails when the target exists.
    if (::link(source.c_str(), target.c_str()) == 0) {
        ::unlink(source.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP) return false;
    // Neither: the check and the rename are two steps, the best such a file system allows.
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool MoveFileNoReplace(const std::string& source, const std::string& target, mode_t mode,
                       MoveDurability durability) {
    const bool now = durability == MoveDurability::Now;
    {
        // Flushed before the rename, so that after a power loss the name does not lead to
        // an empty file.
        FileDescriptor fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid() || (now && ::fsync(fd.get()) != 0) || ::fchmod(fd.get(), mode) != 0) {
            return false;
        }
    }
    if (RenameNoReplace(source, target)) {
        if (now) SyncFolderOf(target);
        return true;
    }
    if (errno != EXDEV) return false;
    return CopyAcross(source, target, mode, durability);
}

mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    // Without /proc the mask can only be read by setting it; it is set back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

mode_t NewFileMode() {
    return NewFileMode(CurrentUmask());
}

mode_t NewFileMode(mode_t umask) {
    return 0666 & ~umask;
}

mode_t AllowedExecuteBits() {
    return AllowedExecuteBits(CurrentUmask());
}

mode_t AllowedExecuteBits(mode_t umask) {
    return 0111 & ~umask;
}

}  // namespace tresk::platform
