/*
 * Gives the running program's own file path and its command-line arguments in UTF-8, both read
 * from Windows itself rather than from what main received.
 */
#include "platform/Program.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/windows/WideText.h"

namespace tresk::platform {

std::string SystemProgramPath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // GetModuleFileNameW fills the whole buffer when it cuts the path short, so a count below
        // the buffer size means the full path fit; otherwise the buffer doubles from MAX_PATH and
        // the call repeats.
        if (n < buffer.size()) return win::NarrowPath(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2);  // cut short: a long path
    }
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args) return {};
    std::vector<std::string> params;
    // Starts at 1 because entry 0 is the program itself; argc and argv are ignored in favour of
    // the wide command line.
    for (int i = 1; i < count; ++i) params.push_back(win::Narrow(args[i]));
    ::LocalFree(args);
    return params;
}

}  // namespace tresk::platform
