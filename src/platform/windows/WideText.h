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
