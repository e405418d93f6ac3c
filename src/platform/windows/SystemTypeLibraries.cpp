#include "platform/SystemTypeLibraries.h"

#include <windows.h>
// After windows.h, which it needs.
#include <ole2.h>

#include <algorithm>

#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

HRESULT Unregister(ITypeLib* library) {
    TLIBATTR* attributes = nullptr;
    HRESULT result = library->GetLibAttr(&attributes);
    if (FAILED(result)) return result;
    result = ::UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                                 attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
    library->ReleaseTLibAttr(attributes);
    return result;
}

}  // namespace

std::optional<int32_t> RegisterTypeLibraryWithSystem(const std::string& path,
                                                     const std::string& helpDir, bool unregister) {
    // Recorded as given: in the form other Windows programs read.
    std::wstring file = win::Widen(path);
    std::wstring help = win::Widen(helpDir);
    std::replace(file.begin(), file.end(), L'/', L'\\');
    std::replace(help.begin(), help.end(), L'/', L'\\');
    // Loaded without registering: the registration wanted is the one asked for below.
    ITypeLib* library = nullptr;
    HRESULT result = ::LoadTypeLibEx(file.c_str(), REGKIND_NONE, &library);
    if (FAILED(result)) return static_cast<int32_t>(result);
    result = unregister
                 ? Unregister(library)
                 : ::RegisterTypeLib(library, file.data(), help.empty() ? nullptr : help.data());
    library->Release();
    return static_cast<int32_t>(result);
}

}  // namespace tresk::platform
