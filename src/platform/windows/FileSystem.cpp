#include "platform/FileSystem.h"

#include "platform/AtomicFile.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle Owned(HANDLE handle) {
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Others may read, write, rename and delete a file while it is open here, as on Linux:
// a guard file read by a waiting updater must not keep its holder from removing it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD Disposition(unsigned flags) {
    const bool create = flags & kOpenCreate;
    const bool truncate = flags & kOpenTruncate;
    if (create && (flags & kOpenExclusive)) return CREATE_NEW;
    if (create && truncate) return CREATE_ALWAYS;
    if (create) return OPEN_ALWAYS;
    if (truncate) return TRUNCATE_EXISTING;
    return OPEN_EXISTING;
}

// The descriptor takes over the handle; -1 (errno set) when none could be made.
int DescriptorOf(HANDLE handle, unsigned flags) {
    int crtFlags = _O_BINARY | _O_NOINHERIT;
    if (!(flags & kOpenWrite)) crtFlags |= _O_RDONLY;
    if (flags & kOpenAppend) crtFlags |= _O_APPEND;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), crtFlags);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

int64_t FileTimeToUnixNs(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;  // 1601 to 1970 in 100 ns
    return (static_cast<int64_t>(ticks) - static_cast<int64_t>(kUnixEpochTicks)) * 100;
}

bool HandleOwnedByUser(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool same = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(TOKEN_USER) unsigned char buffer[256];
        DWORD size = 0;
        if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
            same = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return same;
}

bool Describe(HANDLE handle, bool linkItself, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle, &data)) {
        win::SetErrnoFromLastError();
        return false;
    }
    const DWORD attributes = data.dwFileAttributes;
    if (linkItself && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        info.type = FileType::Link;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.type = FileType::Folder;
    } else {
        info.type = FileType::Regular;
    }
    info.size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    if (info.type == FileType::Folder) info.mode |= 0111;
    info.device = data.dwVolumeSerialNumber;
    info.fileNumber = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info.modifiedNs = FileTimeToUnixNs(data.ftLastWriteTime);
    return true;
}

bool StatName(const std::string& path, bool linkItself, FileInfo& info) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open only with it
    if (linkItself) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    Handle handle = Owned(::CreateFileW(win::Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        nullptr, OPEN_EXISTING, flags, nullptr));
    if (!handle) {
        win::SetErrnoFromLastError();
        return false;
    }
    return Describe(handle.get(), linkItself, info);
}

std::string TempPath() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return {};
    std::string folder = win::NarrowPath(std::wstring(buffer, length));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void UseBinaryStandardStreams() {
    std::fflush(stdout);
    ::_setmode(kStandardInputDescriptor, _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

int OpenFile(const std::string& path, unsigned flags, unsigned mode) {
    DWORD access = 0;
    if (flags & kOpenRead) access |= GENERIC_READ;
    if (flags & kOpenWrite) access |= GENERIC_WRITE;
    if (access == 0) access = GENERIC_READ;
    DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    if (flags & kOpenNoFollow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const HANDLE handle = ::CreateFileW(win::Widen(path).c_str(), access, kShareAll, &notInherited,
                                        Disposition(flags), attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        win::SetErrnoFromLastError();
        return -1;
    }
    if (flags & kOpenNoFollow) {
        // Opened as the link itself: a link in that place is refused, as O_NOFOLLOW does.
        // The basic information holds the attributes without the volume's serial, which
        // costs a question to the mount manager under Wine.
        FILE_BASIC_INFO basic{};
        if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
            (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            ::CloseHandle(handle);
            errno = ELOOP;
            return -1;
        }
    }
    return DescriptorOf(handle, flags);
}

int MakeTempFile(std::string& pathTemplate) {
    constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (pathTemplate.size() < 6 || pathTemplate.compare(pathTemplate.size() - 6, 6, "XXXXXX")) {
        errno = EINVAL;
        return -1;
    }
    static thread_local std::mt19937_64 random(std::random_device{}() ^ ::GetCurrentProcessId());
    const size_t start = pathTemplate.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = start; i < pathTemplate.size(); ++i) {
            pathTemplate[i] = kLetters[random() % kLetters.size()];
        }
        const int fd = OpenFile(pathTemplate, kOpenReadWrite | kOpenCreate | kOpenExclusive, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int64_t ReadSome(int fd, void* buffer, size_t size) {
    const unsigned chunk = size > 0x40000000 ? 0x40000000 : static_cast<unsigned>(size);
    return ::_read(fd, buffer, chunk);
}

namespace {

int64_t ReadAtMoving(int fd, void* buffer, size_t size, int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD read = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(HandleOf(fd), buffer, chunk, &read, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        win::SetErrnoFromLastError();
        return -1;
    }
    return read;
}

}  // namespace

// ReadFile at an offset also moves the handle's position (a synchronous handle has one
// position only): it is put back, as pread leaves it.
int64_t ReadAt(int fd, void* buffer, size_t size, int64_t offset) {
    const int64_t position = ::_lseeki64(fd, 0, SEEK_CUR);
    if (position < 0) return -1;
    const int64_t read = ReadAtMoving(fd, buffer, size, offset);
    const int saved = errno;
    if (::_lseeki64(fd, position, SEEK_SET) < 0) return -1;
    errno = saved;
    return read;
}

int64_t SeekFile(int fd, int64_t offset, int whence) {
    return ::_lseeki64(fd, offset, whence);
}

bool TruncateFile(int fd, int64_t size) {
    return ::_chsize_s(fd, size) == 0;
}

// FlushFileBuffers needs a handle that may write; a file opened only to read is flushed
// through a second handle of its own.
bool SyncFile(int fd) {
    const HANDLE handle = HandleOf(fd);
    if (::FlushFileBuffers(handle)) return true;
    if (::GetLastError() == ERROR_ACCESS_DENIED) {
        Handle writable = Owned(::ReOpenFile(handle, GENERIC_WRITE, kShareAll, 0));
        if (writable && ::FlushFileBuffers(writable.get())) return true;
    }
    win::SetErrnoFromLastError();
    return false;
}

// Windows starts no writeback on request; FlushFileBuffers does all of it.
void StartWriteback(int) {}

// A rename is written through (MOVEFILE_WRITE_THROUGH) when it happens; a folder has
// nothing left to flush.
void SyncFolder(const std::string&) {}

// Windows has no permission bits on files; a file without the owner's write bit is made
// read-only, which is what the bits mean to the callers.
bool SetFileMode(int, unsigned) {
    return true;
}

bool SetPathMode(const std::string& path, unsigned mode) {
    const std::wstring wide = win::Widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        win::SetErrnoFromLastError();
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    const DWORD wanted = (mode & 0200) ? (attributes & ~FILE_ATTRIBUTE_READONLY)
                                       : (attributes | FILE_ATTRIBUTE_READONLY);
    if (wanted == attributes || ::SetFileAttributesW(wide.c_str(), wanted)) return true;
    win::SetErrnoFromLastError();
    return false;
}

bool TryLockFile(int fd) {
    OVERLAPPED whole{};
    if (::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole)) {
        return true;
    }
    win::SetErrnoFromLastError();
    return false;
}

bool LockFileWaiting(int fd) {
    OVERLAPPED whole{};
    if (::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        return true;
    }
    win::SetErrnoFromLastError();
    return false;
}

// _dup would make the copy inheritable; descriptors here never are.
int DuplicateDescriptor(int fd) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), HandleOf(fd), ::GetCurrentProcess(), &copy, 0,
                           FALSE, DUPLICATE_SAME_ACCESS)) {
        win::SetErrnoFromLastError();
        return -1;
    }
    return DescriptorOf(copy, kOpenRead);
}

void UnlockFile(int fd) {
    OVERLAPPED whole{};
    ::UnlockFileEx(HandleOf(fd), 0, MAXDWORD, MAXDWORD, &whole);
}

bool StatPath(const std::string& path, FileInfo& info) {
    return StatName(path, false, info);
}

// Answered from the path alone, without opening a handle: several times cheaper, above all
// under Wine, where every handle is a round trip to its server. The attributes are those of
// a link itself, so a link is followed through a handle after all.
bool StatBrief(const std::string& path, FileInfo& info) {
    if (!StatLinkBrief(path, info)) return false;
    return info.type == FileType::Link ? StatName(path, false, info) : true;
}

bool StatLinkBrief(const std::string& path, FileInfo& info) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win::Widen(path).c_str(), GetFileExInfoStandard, &data)) {
        win::SetErrnoFromLastError();
        return false;
    }
    const DWORD attributes = data.dwFileAttributes;
    info = FileInfo{};
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        info.type = FileType::Link;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.type = FileType::Folder;
    } else {
        info.type = FileType::Regular;
    }
    info.size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    if (info.type == FileType::Folder) info.mode |= 0111;
    info.modifiedNs = FileTimeToUnixNs(data.ftLastWriteTime);
    return true;
}

bool StatLink(const std::string& path, FileInfo& info) {
    return StatName(path, true, info);
}

bool StatFile(int fd, FileInfo& info) {
    return Describe(HandleOf(fd), false, info);
}

bool OwnedByUser(const std::string& path) {
    Handle handle = Owned(::CreateFileW(
        win::Widen(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return handle && HandleOwnedByUser(handle.get());
}

std::optional<unsigned> ModeReadableByOthers(const std::string&) {
    return std::nullopt;
}

// A Windows link's target as the full path it leads to, which is what the callers need.
bool ReadLink(const std::string& path, std::string& target) {
    FileInfo info;
    if (!StatLink(path, info) || info.type != FileType::Link) {
        if (info.type != FileType::Missing) errno = EINVAL;
        return false;
    }
    Handle handle =
        Owned(::CreateFileW(win::Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        win::SetErrnoFromLastError();
        return false;
    }
    wchar_t buffer[32768];
    const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), buffer, 32768, 0);
    if (length == 0 || length >= 32768) {
        win::SetErrnoFromLastError();
        return false;
    }
    std::wstring full(buffer, length);
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        full = L"\\\\" + full.substr(8);
    } else if (full.rfind(L"\\\\?\\", 0) == 0) {
        full = full.substr(4);
    }
    target = win::NarrowPath(full);
    return true;
}

std::vector<std::string> FolderEntryNames(const std::string& folder) {
    std::vector<std::string> names;
    std::wstring pattern = win::Widen(folder);
    if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'/';
    WIN32_FIND_DATAW entry{};
    const HANDLE found = ::FindFirstFileExW((pattern + L"*").c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(win::Narrow(name));
    } while (::FindNextFileW(found, &entry));
    ::FindClose(found);
    return names;
}

// A new file takes its rights from its folder, as the original did; only the read-only
// state is carried over.
void CopyOwnerAndMode(const std::string& source, const std::string& target) {
    FileInfo original;
    if (StatPath(source, original)) SetPathMode(target, original.mode);
}

bool RemoveFile(const std::string& path) {
    if (::DeleteFileW(win::Widen(path).c_str())) return true;
    win::SetErrnoFromLastError();
    return false;
}

bool RenameReplace(const std::string& source, const std::string& target) {
    if (::MoveFileExW(win::Widen(source).c_str(), win::Widen(target).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    win::SetErrnoFromLastError();
    return false;
}

bool HardLink(const std::string& source, const std::string& target) {
    if (::CreateHardLinkW(win::Widen(target).c_str(), win::Widen(source).c_str(), nullptr))
        return true;
    win::SetErrnoFromLastError();
    return false;
}

bool MakeFolder(const std::string& path, unsigned) {
    if (::CreateDirectoryW(win::Widen(path).c_str(), nullptr)) return true;
    win::SetErrnoFromLastError();
    return false;
}

int64_t ProcessId() {
    return ::GetCurrentProcessId();
}

bool ProcessGone(int64_t pid) {
    if (pid <= 0) return false;
    Handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(pid)));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// The machine's name and the minute it started: another machine or another boot gives
// another text. At the turn of a minute two readings may differ, which only leaves a guard
// to its age.
const std::string& BootId() {
    static const std::string id = [] {
        wchar_t name[256];
        DWORD size = 256;
        if (!::GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size)) return std::string();
        const auto now = std::chrono::duration_cast<std::chrono::minutes>(
            std::chrono::system_clock::now().time_since_epoch());
        const auto booted = now - std::chrono::minutes(::GetTickCount64() / 60000);
        return win::Narrow(std::wstring(name, size)) + "@" + std::to_string(booted.count());
    }();
    return id;
}

std::optional<uint64_t> FreeBytes(const std::string& path) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(win::Widen(path).c_str(), &available, nullptr, nullptr)) {
        win::SetErrnoFromLastError();
        return std::nullopt;
    }
    return available.QuadPart;
}

// The user's temporary folder as Windows names it (TMP, TEMP or the profile's).
std::string TempFolderFromEnvironment() {
    return TempPath();
}

std::string DefaultDownloadFolder() {
    return TempPath() + "ZRT/";
}

}  // namespace tresk::platform
