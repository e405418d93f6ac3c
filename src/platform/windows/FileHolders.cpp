#include "platform/FileHolders.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace tresk::platform {

bool OtherProcessHoldsFile(const std::string& path) {
    // Opening with no sharing at all fails while any handle on the file is open, whatever
    // that handle may do; reading is all this handle asks, so a read-only file is no hurdle.
    const HANDLE file = ::CreateFileW(win::Widen(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(file);
    return false;
}

}  // namespace tresk::platform
