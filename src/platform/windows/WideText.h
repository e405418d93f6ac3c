// UTF-8 inside the program, UTF-16 at every Windows call; errors of Windows calls as errno
// values, so that the layers above test and report one kind of error on both systems.
#pragma once

#include <windows.h>

#include <string>

namespace tresk::platform {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
std::string Narrow(const wchar_t* text, size_t length);
// A path from a Windows call, with "/" as the delimiter the program uses.
std::string NarrowPath(const std::wstring& path);

// Sets errno from a Windows error code; returns the errno value.
int SetErrnoFromWindows(DWORD error);
inline int SetErrnoFromLastError() {
    return SetErrnoFromWindows(::GetLastError());
}

}  // namespace tresk::platform
