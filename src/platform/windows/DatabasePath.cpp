#include <windows.h>

#include <cstdlib>

#include "platform/odbc/FileDatabase.h"
#include "platform/windows/WideText.h"

namespace tresk::platform::odbc {

namespace {

using UnixFileName = char* (*)(const wchar_t*);

// Wine's kernel32 names the host file behind a Windows path; Windows has no such export.
UnixFileName WineUnixFileName() {
    static const UnixFileName function = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return function;
}

}  // namespace

// Under Wine, odbc32 hands the connection to the host's driver manager, whose drivers open
// host paths; on Windows the driver takes the Windows path itself.
std::string DatabasePathForDriver(const std::string& path) {
    const UnixFileName unixFileName = WineUnixFileName();
    if (!unixFileName || path.empty()) return path;
    char* host = unixFileName(win::Widen(path).c_str());
    if (!host) return path;
    std::string result = host;
    ::HeapFree(::GetProcessHeap(), 0, host);
    return result;
}

}  // namespace tresk::platform::odbc
