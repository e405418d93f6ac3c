/*
 * Thin POSIX versions of the platform's file, lock and process calls. Most pass straight to one
 * system call and report success as a bool or as the call's own return value, leaving errno for
 * the caller. Descriptors handed out are opened close-on-exec, so programs that are started
 * inherit none of them. stat results are copied into FileInfo in one place, and the link variants
 * differ only in not following a final symbolic link.
 */
#include "platform/FileSystem.h"

#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace tresk::platform {

namespace {

int PosixOpenFlags(unsigned flags) {
    int result = O_CLOEXEC;
    // Read-write is checked first and as a whole, so it is chosen only when all of its bits are
    // set.
    if ((flags & kOpenReadWrite) == kOpenReadWrite) {
        result |= O_RDWR;
    } else if (flags & kOpenWrite) {
        result |= O_WRONLY;
    } else {
        result |= O_RDONLY;
    }
    if (flags & kOpenCreate) result |= O_CREAT;
    if (flags & kOpenExclusive) result |= O_EXCL;
    if (flags & kOpenTruncate) result |= O_TRUNC;
    if (flags & kOpenAppend) result |= O_APPEND;
    if (flags & kOpenNoFollow) result |= O_NOFOLLOW;
    return result;
}

FileType TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return FileType::Regular;
    if (S_ISDIR(mode)) return FileType::Folder;
    if (S_ISLNK(mode)) return FileType::Link;
    return FileType::Other;
}

void Fill(const struct stat& st, FileInfo& info) {
    info.type = TypeOf(st.st_mode);
    info.size = st.st_size;
    // Only the permission, setuid, setgid and sticky bits are kept; the file-type bits go into
    // type.
    info.mode = st.st_mode & 07777;
    info.device = st.st_dev;
    info.fileNumber = st.st_ino;
    // Seconds and nanoseconds are joined into one count: 2 s and 500 ns give 2000000500.
    info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

// POSIX streams do no text translation, so there is nothing to do.
void UseBinaryStandardStreams() {}

int OpenFile(const std::string& path, unsigned flags, unsigned mode) {
    return ::open(path.c_str(), PosixOpenFlags(flags), static_cast<mode_t>(mode));
}

// mkostemp replaces the trailing XXXXXX of the template in place, so pathTemplate holds the chosen
// name afterwards.
int MakeTempFile(std::string& pathTemplate) {
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}

int64_t ReadSome(int fd, void* buffer, size_t size) {
    // A read cut short by a signal is retried; other errors and end of file (0) return at once.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int64_t ReadAt(int fd, void* buffer, size_t size, int64_t offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

int64_t SeekFile(int fd, int64_t offset, int whence) {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

bool TruncateFile(int fd, int64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool SyncFile(int fd) {
    return ::fsync(fd) == 0;
}

// Offsets 0 and 0 cover the whole file; this only starts writing dirty pages out and waits for
// nothing, unlike SyncFile.
void StartWriteback(int fd) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Flushes the folder's own entries, so that a file just created or renamed in it survives a crash;
// failures are ignored.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool SetFileMode(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

bool SetPathMode(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

// flock locks belong to the open file description, so duplicates of fd share the lock; LOCK_NB
// makes a lock that is already held fail at once rather than wait.
bool TryLockFile(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool LockFileWaiting(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void UnlockFile(int fd) {
    ::flock(fd, LOCK_UN);
}

int DuplicateDescriptor(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool StatPath(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    Fill(st, info);
    return true;
}

bool StatBrief(const std::string& path, FileInfo& info) {
    return StatPath(path, info);
}

bool StatLink(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    Fill(st, info);
    return true;
}

bool StatLinkBrief(const std::string& path, FileInfo& info) {
    return StatLink(path, info);
}

bool StatFile(int fd, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    Fill(st, info);
    return true;
}

bool OwnedByUser(const std::string& path) {
    struct stat st {};
    // Uses lstat, so a link is judged by its own owner rather than its target's.
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

std::optional<unsigned> ModeReadableByOthers(const std::string& path) {
    struct stat st {};
    // Null when the file is missing or neither its group nor others may read it; otherwise its
    // mode bits.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return std::nullopt;
    return static_cast<unsigned>(st.st_mode & 07777);
}

bool ReadLink(const std::string& path, std::string& target) {
    std::string text(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    // A length that fills the whole buffer may have been cut off, so this fails rather than return
    // part of the target; readlink adds no terminator, hence the resize.
    if (length < 0 || static_cast<size_t>(length) >= text.size()) return false;
    text.resize(static_cast<size_t>(length));
    target = std::move(text);
    return true;
}

std::vector<std::string> FolderEntryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

void CopyOwnerAndMode(const std::string& source, const std::string& target) {
    struct stat original {};
    if (::stat(source.c_str(), &original) != 0) return;
    ::chmod(target.c_str(), original.st_mode & 07777);
    if (::chown(target.c_str(), original.st_uid, original.st_gid) != 0) {
        // Only the owner or root may hand a file over; the group stays as created.
    }
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool RenameReplace(const std::string& source, const std::string& target) {
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool HardLink(const std::string& source, const std::string& target) {
    return ::link(source.c_str(), target.c_str()) == 0;
}

bool MakeFolder(const std::string& path, unsigned mode) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

int64_t ProcessId() {
    return ::getpid();
}

bool ProcessGone(int64_t pid) {
    // Signal 0 only tests the pid: a process counts as gone only on ESRCH, so one that exists but
    // is not ours (EPERM) counts as alive.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

const std::string& BootId() {
    static const std::string id = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string text;
        std::getline(in, text);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // Read once per run; a line longer than 64 characters gives an empty id.
        return text.size() <= 64 ? text : std::string();
    }();
    return id;
}

std::optional<uint64_t> FreeBytes(const std::string& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::string TempFolderFromEnvironment() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (!tmpdir || !*tmpdir) return {};
    std::string folder = tmpdir;
    // Ensures a trailing slash so names can be appended directly; an empty TMPDIR counts as unset.
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string DefaultDownloadFolder() {
    return "/tmp/ZRT-" + std::to_string(::geteuid()) + "/";
}

}  // namespace tresk::platform
