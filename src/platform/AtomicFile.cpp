/*
 * Replaces a file by writing a temporary file beside it, flushing it and renaming it over the
 * target, then flushing the folder; reads files whole, reporting a missing path as false and any
 * other failure as EInOutError.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/TempName.h"

namespace tresk::platform {

namespace {

// A path without a slash lies in the current folder; for example "/a" gives "/" and "a/b" gives
// "a".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
    std::string temp = TempTemplateBeside(path);
    FileDescriptor fd(MakeTempFile(temp));
    if (!fd.valid()) return false;
    FileInfo old;
    // A new file gets 0644; an existing one keeps its permission bits.
    const unsigned mode = StatPath(path, old) ? old.mode : 0644;
    bool ok = SetFileMode(fd.get(), mode) && WriteAll(fd.get(), bytes) && SyncFile(fd.get());
    // Closed even after an earlier failure, and a failing close also fails the write.
    ok = fd.Close() && ok;
    if (!ok || !RenameReplace(temp, path)) {
        // Saved so that removing the temporary keeps the failure's errno.
        int saved = errno;
        RemoveFile(temp);
        errno = saved;
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    FileDescriptor fd(OpenFile(path, kOpenRead));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw EInOutError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const int64_t n = ReadSome(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInOutError("Cannot read file \"" + path + "\". " + std::strerror(errno));
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    bytes = std::move(content);
    return true;
}

void SyncFolderOf(const std::string& path) {
    SyncFolder(FolderOf(path));
}

}  // namespace tresk::platform
