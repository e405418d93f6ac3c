// The file-system calls the layers above need, the same on every system: UTF-8 paths,
// descriptors as small integers, failures as false or -1 with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tresk::platform {

// How OpenFile opens; combine with |. Descriptors are never inherited by child processes,
// and a file opened here can be renamed or removed by others while it is open.
enum OpenFlags : unsigned {
    kOpenRead = 1,
    kOpenWrite = 2,
    kOpenReadWrite = kOpenRead | kOpenWrite,
    kOpenCreate = 4,
    kOpenExclusive = 8,  // with kOpenCreate: fails with EEXIST when the name is taken
    kOpenTruncate = 16,
    kOpenAppend = 32,
    kOpenNoFollow = 64,  // a link in the last place fails (ELOOP) instead of being followed
};

// Standard input and output carry bytes as they are: Windows opens both to translate line
// breaks (and to end input at Ctrl-Z), which this turns off. Nothing to do elsewhere.
void UseBinaryStandardStreams();
constexpr int kStandardInputDescriptor = 0;

// -1 with errno set on failure.
int OpenFile(const std::string& path, unsigned flags, unsigned mode = 0644);
// Creates a new file from a name ending in "XXXXXX", which is replaced; -1 on failure.
int MakeTempFile(std::string& pathTemplate);

// Reads at the descriptor's position, retrying interruptions; bytes read (0 at the end),
// -1 on failure.
int64_t ReadSome(int fd, void* buffer, size_t size);
// Reads at an offset without moving the descriptor's position; bytes read, -1 on failure.
int64_t ReadAt(int fd, void* buffer, size_t size, int64_t offset);
// The new position, -1 on failure (whence as for lseek: SEEK_SET, SEEK_CUR, SEEK_END).
int64_t SeekFile(int fd, int64_t offset, int whence);
bool TruncateFile(int fd, int64_t size);
// Waits until the file's data is on the disk.
bool SyncFile(int fd);
// Starts writing the file's data back without waiting, where the system can; SyncFile
// waits for it.
void StartWriteback(int fd);

// Permission bits where the system has them; nothing to do (true) where it has not.
bool SetFileMode(int fd, unsigned mode);
bool SetPathMode(const std::string& path, unsigned mode);

// An exclusive lock of the whole file held until unlocked or closed; false at once (errno
// EWOULDBLOCK) when another open file holds it.
bool TryLockFile(int fd);
// The same lock, waiting as long as another open file holds it; false (errno set) when the
// file cannot be locked at all.
bool LockFileWaiting(int fd);
void UnlockFile(int fd);

// A second descriptor of the same open file (one position, one lock), for a reader that
// closes what it is given; -1 with errno set on failure.
int DuplicateDescriptor(int fd);

enum class FileType { Missing, Regular, Folder, Link, Other };

struct FileInfo {
    FileType type = FileType::Missing;
    int64_t size = 0;
    unsigned mode = 0;  // permission bits; 0644 or 0444 (read-only) where there are none
    // device, file number and modification time together tell one file from a later one
    // that took its name
    uint64_t device = 0;
    uint64_t fileNumber = 0;
    int64_t modifiedNs = 0;
};

bool SameFile(const FileInfo& a, const FileInfo& b);

// Follows links.
bool StatPath(const std::string& path, FileInfo& info);
// The cheapest look at a path (links followed): type, size, mode and modification time;
// device and file number stay 0. For the many "is it there, how big" questions of a run.
bool StatBrief(const std::string& path, FileInfo& info);
// Describes a link itself.
bool StatLink(const std::string& path, FileInfo& info);
// StatBrief for a link itself: enough to tell a link (FileType::Link) from what is not one.
bool StatLinkBrief(const std::string& path, FileInfo& info);
bool StatFile(int fd, FileInfo& info);
// Whether the user this process runs as owns the file or folder (not followed if a link).
bool OwnedByUser(const std::string& path);
// The permission bits of a file (links followed) when its group or others may read it;
// nullopt when only its owner may, when it cannot be looked at, and where files have no
// such bits (on Windows a file takes the rights of its folder).
std::optional<unsigned> ModeReadableByOthers(const std::string& path);
// The text of a link; false when path is not a link.
bool ReadLink(const std::string& path, std::string& target);

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> FolderEntryNames(const std::string& folder);

// Gives target the permission bits and, where this user may, the owner and group of source.
void CopyOwnerAndMode(const std::string& source, const std::string& target);

bool RemoveFile(const std::string& path);
// Replaces target when it exists, in one step.
bool RenameReplace(const std::string& source, const std::string& target);
// A second name for a file; fails with EEXIST when target exists. Fails (EPERM, ENOTSUP or
// ENOSYS) on file systems without hard links.
bool HardLink(const std::string& source, const std::string& target);
// Succeeds when the folder was made; EEXIST when the name is taken.
bool MakeFolder(const std::string& path, unsigned mode);

// This process.
int64_t ProcessId();
// True only when the process is known to be gone from this machine.
bool ProcessGone(int64_t pid);
// This machine in this boot: differs between machines and between boots. Empty when the
// system does not say.
const std::string& BootId();

// Bytes free for this user on the file system that holds path.
std::optional<uint64_t> FreeBytes(const std::string& path);

// The folder below which the user's private download folder is made, with a trailing "/":
// $TMPDIR on Linux, the user's temporary folder on Windows. Empty when there is none, and
// then DefaultDownloadFolder() applies.
std::string TempFolderFromEnvironment();
// The download folder when no temporary folder is set, with a trailing "/".
std::string DefaultDownloadFolder();

}  // namespace tresk::platform
