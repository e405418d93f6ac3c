/*
 * Opens a file by a path relative to a folder descriptor so that the path cannot lead out of that
 * folder. openat2 with RESOLVE_BENEATH is tried first; when the kernel lacks it or forbids it, the
 * path is walked one name at a time. OpenFolder gives the O_PATH descriptor these calls start
 * from.
 */
#include "platform/OpenBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tresk::platform {

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Without openat2 (a kernel before 5.6, or a sandbox that forbids it) each name is opened
// on its own without following links: no link is passed at all, which keeps inside too.
FileDescriptor OpenNameByName(int folder, const std::string& path) {
    if (path.empty() || path[0] == '/') {
        errno = EXDEV;
        return FileDescriptor(-1);
    }
    // Works on a duplicate, so closing each step's descriptor never closes the caller's folder.
    int at = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    size_t from = 0;
    while (at >= 0) {
        const size_t slash = path.find('/', from);
        const std::string name = path.substr(from, slash - from);
        int next = -1;
        if (name == "..") {
            errno = EXDEV;
        } else if (slash == std::string::npos) {
            next = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // errno is saved around close so the caller sees the error from openat, or EXDEV for "..".
        const int error = errno;
        ::close(at);
        errno = error;
        if (name == ".." || slash == std::string::npos) return FileDescriptor(next);
        at = next;
        from = slash + 1;
    }
    return FileDescriptor(-1);
}

FileDescriptor OpenBeneath(int folder, const std::string& path, TLinks links) {
    open_how how{};
    how.flags = static_cast<uint64_t>(O_RDONLY | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    if (links == TLinks::None) how.resolve |= RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
    // Only ENOSYS and EPERM fall back; any other failure, such as EXDEV for a path that leaves the
    // folder or ELOOP for a refused link, is returned as is.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
        return FileDescriptor(static_cast<int>(fd));
    }
    return OpenNameByName(folder, path);
}

}  // namespace tresk::platform
