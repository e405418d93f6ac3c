#include "platform/FileMove.h"

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/TempName.h"

namespace tresk::platform {

namespace {

// Keeps errno of the failure while the clean-up calls run.
void RemoveKeepingErrno(const std::string& path) {
    const int saved = errno;
    RemoveFile(path);
    errno = saved;
}

bool CopyContent(int from, int to) {
    char buffer[65536];
    for (;;) {
        const int64_t n = ReadSome(from, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
    }
}

// The copy is complete and flushed under a temporary name before it takes the target's
// name, so an interruption leaves the target absent or whole, never half-written.
bool CopyAcross(const std::string& source, const std::string& target, mode_t mode,
                MoveDurability durability) {
    FileDescriptor in(OpenFile(source, kOpenRead));
    if (!in.valid()) return false;
    std::string temp = TempTemplateBeside(target);
    FileDescriptor out(MakeTempFile(temp));
    if (!out.valid()) return false;
    bool ok =
        CopyContent(in.get(), out.get()) && SetFileMode(out.get(), mode) && SyncFile(out.get());
    ok = out.Close() && ok;
    if (!ok || !RenameNoReplace(temp, target)) {
        RemoveKeepingErrno(temp);
        return false;
    }
    if (durability == MoveDurability::Now) SyncFolderOf(target);
    RemoveFile(source);
    return true;
}

}  // namespace

bool MoveFileNoReplace(const std::string& source, const std::string& target, mode_t mode,
                       MoveDurability durability) {
    const bool now = durability == MoveDurability::Now;
    if (now) {
        // Flushed before the rename, so that after a power loss the name does not lead to
        // an empty file.
        FileDescriptor fd(OpenFile(source, kOpenRead));
        if (!fd.valid() || !SyncFile(fd.get())) return false;
    }
    // By name: a copy its batch flushed already then needs no open file, which under Wine
    // costs round trips to the server for every file of a large update.
    if (!SetPathMode(source, mode)) return false;
    if (RenameNoReplace(source, target)) {
        if (now) SyncFolderOf(target);
        return true;
    }
    if (errno != EXDEV) return false;
    return CopyAcross(source, target, mode, durability);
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
