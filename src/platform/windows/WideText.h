// UTF-8 texts of the program turned into the UTF-16 the wide Windows functions take, and
// back; paths that come back from Windows get "/" as their delimiter. Errors of Windows
// calls become errno values, so the layers above test one kind of error on both systems.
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

// Sets errno from a Windows error code; returns the errno value.
int SetErrnoFromWindows(unsigned long code);
// The same for the calling thread's last error.
int SetErrnoFromLastError();

}  // namespace tresk::platform::win
