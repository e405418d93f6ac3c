#include "platform/FileHolders.h"

#include <windows.h>
// After windows.h, which it needs.
#include <restartmanager.h>

#include <optional>
#include <vector>

#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

// Opening with no sharing at all fails while any handle on the file is open, whatever that
// handle may do; reading is all this handle asks, so a read-only file is no hurdle.
bool AnyHandleOpen(const std::wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(file);
    return false;
}

// The processes the restart manager names as users of the file; nothing when it cannot say.
std::optional<std::vector<DWORD>> NamedHolders(const std::wstring& path) {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (::RmStartSession(&session, 0, key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::vector<DWORD>> holders;
    LPCWSTR files[] = {path.c_str()};
    if (::RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found(8);
        for (int attempt = 0; attempt < 3; ++attempt) {
            UINT needed = 0, count = static_cast<UINT>(found.size());
            DWORD reasons = 0;
            const DWORD status = ::RmGetList(session, &needed, &count, found.data(), &reasons);
            if (status == ERROR_MORE_DATA) {
                found.resize(needed);
                continue;
            }
            if (status == ERROR_SUCCESS) {
                holders.emplace();
                for (UINT i = 0; i < count; ++i) {
                    holders->push_back(found[i].Process.dwProcessId);
                }
            }
            break;
        }
    }
    ::RmEndSession(session);
    return holders;
}

}  // namespace

bool OtherProcessHoldsFile(const std::string& path) {
    const std::wstring file = win::Widen(path);
    if (!AnyHandleOpen(file)) return false;
    // A handle of this process (its own database connection) counts as no holder; when the
    // restart manager names nobody, whoever holds the file is someone it cannot see.
    const auto holders = NamedHolders(file);
    if (!holders || holders->empty()) return true;
    const DWORD self = ::GetCurrentProcessId();
    for (const DWORD holder : *holders) {
        if (holder != self) return true;
    }
    return false;
}

}  // namespace tresk::platform
