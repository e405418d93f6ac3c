#include "platform/OpenBeneath.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A folder on the walk may be read and written by others but neither renamed nor removed
// while it is held: no FILE_SHARE_DELETE. Moving a folder that holds an open file is
// refused as well, so no name already passed can be swapped for a link behind the walk.
constexpr DWORD kShareButKeep = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A link on the walk is opened as itself, never as its target.
constexpr DWORD kNotFollowed = FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kFolder = FILE_FLAG_BACKUP_SEMANTICS;  // folders open only with it

// The names of a path below a folder; nullopt when one of them leads out or names
// something else than a file of that folder: a root ("/", "\", "\\server"), "..", or a
// ":" (a drive letter such as "C:", or a stream of a file such as "name:stream"). "." and
// empty names stay where they are and are dropped.
std::optional<std::vector<std::wstring>> NamesBeneath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return std::nullopt;
    std::vector<std::wstring> names;
    size_t from = 0;
    while (from <= path.size()) {
        const size_t end = path.find_first_of("/\\", from);
        const std::string name = path.substr(from, end - from);
        if (name == ".." || name.find(':') != std::string::npos) return std::nullopt;
        if (!name.empty() && name != ".") names.push_back(win::Widen(name));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (names.empty()) return std::nullopt;
    return names;
}

Handle OpenName(const std::wstring& path, DWORD access, DWORD share, DWORD flags) {
    SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const HANDLE handle =
        ::CreateFileW(path.c_str(), access, share, &notInherited, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        win::SetErrnoFromLastError();
        return nullptr;
    }
    return Handle(handle);
}

// Opened with kNotFollowed, a link (symbolic link, junction, mount point)
// is the handle itself, never its target: it is refused here.
bool Describe(HANDLE handle, BY_HANDLE_FILE_INFORMATION& data) {
    if (!::GetFileInformationByHandle(handle, &data)) {
        win::SetErrnoFromLastError();
        return false;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        errno = ELOOP;
        return false;
    }
    return true;
}

// The folder's full path in the "\\?\" form, which Windows takes as it is: no "." or ".."
// folded, no trailing dots or spaces dropped, no device name such as "NUL" or "CON"
// recognised in any place. Every name below it then means exactly that name.
std::optional<std::wstring> FullPath(HANDLE folder) {
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(folder, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0 || length >= buffer.size()) {
        win::SetErrnoFromLastError();
        return std::nullopt;
    }
    buffer.resize(length);
    if (buffer.rfind(L"\\\\?\\", 0) != 0) buffer = L"\\\\?\\" + buffer;
    return buffer;
}

// Windows resolves the handle's path: the name just opened must be the name asked for in
// the folder walked so far. Wine shows the links of the Unix file system as no reparse
// points at all, only here, by the path they lead to; a short (8.3) name is refused too,
// as the long name differs. Names compare as Windows compares them, without case.
bool ReachedAsNamed(HANDLE handle, std::wstring& walked, const std::wstring& name) {
    const std::optional<std::wstring> reached = FullPath(handle);
    if (!reached) return false;
    const std::wstring expected = walked + L'\\' + name;
    if (::CompareStringOrdinal(reached->c_str(), static_cast<int>(reached->size()),
                               expected.c_str(), static_cast<int>(expected.size()),
                               TRUE) != CSTR_EQUAL) {
        errno = ELOOP;
        return false;
    }
    walked = *reached;
    return true;
}

bool SameObject(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

// The folder itself may be reached through a link, as on Linux; only the walk below it
// passes none.
int OpenFolder(const std::string& path) {
    Handle folder = OpenName(win::Widen(path), FILE_READ_ATTRIBUTES, kShareAll, kFolder);
    if (!folder) return -1;
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(folder.get(), &data)) {
        win::SetErrnoFromLastError();
        return -1;
    }
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENOTDIR;
        return -1;
    }
    const int fd =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(folder.get()), _O_RDONLY | _O_NOINHERIT);
    if (fd < 0) {
        errno = EMFILE;
        return -1;
    }
    folder.release();
    return fd;
}

FileDescriptor OpenNameByName(int folder, const std::string& path) {
    const std::optional<std::vector<std::wstring>> names = NamesBeneath(path);
    if (!names) {
        errno = EXDEV;
        return FileDescriptor(-1);
    }
    const HANDLE start = reinterpret_cast<HANDLE>(::_get_osfhandle(folder));
    BY_HANDLE_FILE_INFORMATION expected{}, data{};
    if (start == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(start, &expected)) {
        errno = EBADF;
        return FileDescriptor(-1);
    }
    std::optional<std::wstring> at = FullPath(start);
    if (!at) return FileDescriptor(-1);
    // The folder is taken again by its path and held; were it moved and something else put
    // under its name since it was opened, the walk would start elsewhere.
    std::vector<Handle> held;
    held.push_back(OpenName(*at, FILE_READ_ATTRIBUTES, kShareButKeep, kFolder | kNotFollowed));
    if (!held.back() || !Describe(held.back().get(), data)) return FileDescriptor(-1);
    if (!SameObject(data, expected)) {
        errno = ENOENT;
        return FileDescriptor(-1);
    }
    for (size_t i = 0; i + 1 < names->size(); ++i) {
        held.push_back(OpenName(*at + L'\\' + (*names)[i], FILE_READ_ATTRIBUTES, kShareButKeep,
                                kFolder | kNotFollowed));
        if (!held.back() || !Describe(held.back().get(), data) ||
            !ReachedAsNamed(held.back().get(), *at, (*names)[i])) {
            return FileDescriptor(-1);
        }
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = ENOTDIR;
            return FileDescriptor(-1);
        }
    }
    Handle file = OpenName(*at + L'\\' + names->back(), GENERIC_READ, kShareAll, kNotFollowed);
    if (!file || !Describe(file.get(), data) || !ReachedAsNamed(file.get(), *at, names->back())) {
        return FileDescriptor(-1);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()),
                                     _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        errno = EMFILE;
        return FileDescriptor(-1);
    }
    file.release();
    return FileDescriptor(fd);
}

// Windows cannot resolve a path inside a folder in one step: it is walked, passing no link.
FileDescriptor OpenBeneath(int folder, const std::string& path, TLinks) {
    return OpenNameByName(folder, path);
}

}  // namespace tresk::platform
