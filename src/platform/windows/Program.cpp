#include "platform/Program.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <mutex>
#include <utility>

#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {
std::mutex programMutex;
std::string& PathOverride() {
    static std::string path;
    return path;
}
std::vector<std::string>& Params() {
    static std::vector<std::string> params;
    return params;
}

std::string ModuleFileName() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return win::NarrowPath(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2);  // cut short: a long path
    }
}
}  // namespace

std::string ProgramPath() {
    {
        std::lock_guard lock(programMutex);
        if (!PathOverride().empty()) return PathOverride();
    }
    // Read once: a run that replaces the updater itself renames the running file, which must
    // not rename its settings and log midway. Never destroyed: the log may still ask while
    // the process ends.
    static const std::string* const path = new std::string(ModuleFileName());
    return *path;
}

std::string SetProgramPathOverride(std::string path) {
    std::lock_guard lock(programMutex);
    std::swap(PathOverride(), path);
    return path;
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args) return {};
    std::vector<std::string> params;
    for (int i = 1; i < count; ++i) params.push_back(win::Narrow(args[i]));
    ::LocalFree(args);
    return params;
}

void SetCommandLineParams(std::vector<std::string> params) {
    Params() = std::move(params);
}

const std::vector<std::string>& CommandLineParams() {
    return Params();
}

}  // namespace tresk::platform
