#include "platform/Module.h"

#include <windows.h>

#include <utility>

#include "platform/windows/WideText.h"

namespace tresk::platform {

Module::Module(const std::string& path) {
    // The full path, with the altered search order: the library's own dependencies are
    // found beside it, as a registration tool finds them, and a bare name is never looked
    // up in the system's folders.
    const std::wstring name = win::Widen(path);
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size ? ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr) : 0;
    full.resize(length);
    handle_ =
        length ? ::LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) : nullptr;
    if (!handle_) error_ = win::ErrorText(::GetLastError());
}

Module::~Module() {
    if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

Module::Function Module::Find(const std::string& name) const {
    if (!handle_) return nullptr;
    return reinterpret_cast<Function>(
        ::GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

}  // namespace tresk::platform
