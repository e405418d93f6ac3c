#include "platform/SpecialFolder.h"

#include <windows.h>
// After windows.h, which they need.
#include <shlobj.h>

#include <iterator>

#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

// The shell's number for each folder, in the enumeration's order; -1 where the shell has
// none and the folder is found another way.
constexpr int kShellFolders[] = {
    CSIDL_DESKTOPDIRECTORY,         // Desktop
    CSIDL_STARTMENU,                // StartMenu
    CSIDL_COMMON_DESKTOPDIRECTORY,  // CommonDesktop
    CSIDL_COMMON_STARTMENU,         // CommonStartMenu
    CSIDL_PROGRAMS,                 // Programs
    CSIDL_STARTUP,                  // Startup
    CSIDL_PERSONAL,                 // Personal
    CSIDL_APPDATA,                  // AppData
    CSIDL_FONTS,                    // Fonts
    CSIDL_SENDTO,                   // SendTo
    CSIDL_RECENT,                   // Recent
    CSIDL_FAVORITES,                // Favorites
    CSIDL_INTERNET_CACHE,           // Cache
    CSIDL_COOKIES,                  // Cookies
    CSIDL_HISTORY,                  // History
    CSIDL_NETHOOD,                  // NetHood
    CSIDL_PRINTHOOD,                // PrintHood
    CSIDL_TEMPLATES,                // Templates
    CSIDL_LOCAL_APPDATA,            // LocalAppData
    CSIDL_WINDOWS,                  // Windows
    CSIDL_SYSTEM,                   // System
    -1,                             // Temp
    -1,                             // SystemDrive
    CSIDL_PROGRAM_FILES,            // ProgramFiles
    CSIDL_PROGRAM_FILESX86,         // ProgramFilesX86
    CSIDL_PROGRAM_FILES_COMMON,     // CommonFiles
    CSIDL_PROGRAM_FILES_COMMONX86,  // CommonFilesX86
    -1,                             // ConfigPath
    -1,                             // DevicePath
    -1,                             // MediaPath
    -1,                             // WallPaperDir
    CSIDL_COMMON_FAVORITES,         // CommonFavorites
    CSIDL_COMMON_PROGRAMS,          // CommonPrograms
    CSIDL_COMMON_STARTUP,           // CommonStartup
    CSIDL_COMMON_APPDATA,           // CommonAppData
    CSIDL_COMMON_DOCUMENTS,         // CommonDocuments
};
static_assert(std::size(kShellFolders) == static_cast<size_t>(SpecialFolder::CommonDocuments) + 1);

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = L"";
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

// The folders the system keeps as values of its CurrentVersion key, some with variables.
std::wstring CurrentVersionFolder(const wchar_t* value) {
    wchar_t path[MAX_PATH] = L"";
    DWORD size = sizeof path;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", value,
                       RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS) {
        return {};
    }
    return path;
}

std::wstring Lookup(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Temp: {
            wchar_t path[MAX_PATH + 1] = L"";
            const DWORD n = ::GetTempPathW(MAX_PATH + 1, path);
            return std::wstring(path, n <= MAX_PATH ? n : 0);
        }
        case SpecialFolder::SystemDrive: {
            wchar_t drive[MAX_PATH] = L"";
            const DWORD n = ::GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH);
            return std::wstring(drive, n < MAX_PATH ? n : 0);
        }
        case SpecialFolder::ConfigPath:
            return CurrentVersionFolder(L"ConfigPath");
        case SpecialFolder::DevicePath:
            return CurrentVersionFolder(L"DevicePath");
        case SpecialFolder::MediaPath:
            return CurrentVersionFolder(L"MediaPath");
        case SpecialFolder::WallPaperDir:
            return CurrentVersionFolder(L"WallPaperDir");
        default:
            break;
    }
    const auto index = static_cast<size_t>(folder);
    return index < std::size(kShellFolders) && kShellFolders[index] >= 0
               ? ShellFolder(kShellFolders[index])
               : std::wstring();
}

}  // namespace

std::string SpecialFolderPath(SpecialFolder folder) {
    std::string path = win::NarrowPath(Lookup(folder));
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace tresk::platform
