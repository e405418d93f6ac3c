<<<<<<< HEAD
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
=======
// UTF-8 texts of the program turned into the UTF-16 the wide Windows functions take, and
// back; paths that come back from Windows get "/" as their delimiter.
#pragma once

#include <string>
#include <string_view>

namespace tresk::platform::win {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
// Narrow, with every "\" turned into "/".
std::string NarrowPath(std::wstring_view path);
// The system's text for a Windows error code, without the trailing line break.
std::string ErrorText(unsigned long code);

}  // namespace tresk::platform::win
>>>>>>> win-sys
