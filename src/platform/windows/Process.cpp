#include "platform/Process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <memory>

#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {
struct SnapshotCloser {
    void operator()(HANDLE snapshot) const { ::CloseHandle(snapshot); }
};
}  // namespace

std::vector<std::string> RunningProcessNames() {
    std::vector<std::string> names;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return names;
    const std::unique_ptr<void, SnapshotCloser> owned(snapshot);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The snapshot holds the executable's file name, the name a command line would use.
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        names.push_back(win::Narrow(entry.szExeFile));
    }
    return names;
}

}  // namespace tresk::platform
