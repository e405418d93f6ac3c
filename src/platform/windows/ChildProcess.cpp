#include "platform/ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/Exception.h"
#include "platform/windows/WideText.h"

namespace tresk::platform {

namespace {

// What a child ended by Kill reports, as a SIGKILL would on Linux.
constexpr UINT kKilledExitCode = 128 + 9;

HANDLE AsHandle(int64_t process) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(process));
}

// One argument as the C runtime's and CommandLineToArgvW's parsers read it back: quotes
// only when needed, a backslash doubled only where a quote follows it.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The program's name is read up to the next quote, backslashes and all: it is always quoted
// and can hold no quote of its own.
std::wstring CommandLine(const std::vector<std::string>& argv) {
    std::wstring program = win::Widen(argv[0]);
    std::replace(program.begin(), program.end(), L'/', L'\\');
    std::wstring line = L"\"" + program + L"\"";
    for (size_t i = 1; i < argv.size(); ++i) {
        line += L' ';
        AppendQuoted(line, win::Widen(argv[i]));
    }
    return line;
}

// Asks a program to end as closing its windows would; false when it has no window to ask.
bool PostCloseToWindows(DWORD processId) {
    struct Search {
        DWORD processId;
        bool posted;
    } search{processId, false};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == wanted.processId && ::PostMessageW(window, WM_CLOSE, 0, 0)) {
                wanted.posted = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.posted;
}

}  // namespace

ChildProcess ChildProcess::Start(const std::vector<std::string>& argv,
                                 const std::string& workingDir) {
    if (argv.empty()) throw EOSError(ERROR_FILE_NOT_FOUND, "Cannot start a program without a name");
    std::wstring line = CommandLine(argv);
    const std::wstring folder = win::Widen(workingDir);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        // EOSError words the code as an errno value: the system's own words go with it.
        const DWORD error = ::GetLastError();
        throw EOSError(static_cast<int>(error),
                       "Cannot start \"" + argv[0] + "\" (" + win::ErrorText(error) + ")");
    }
    ::CloseHandle(info.hThread);
    return ChildProcess(static_cast<int64_t>(reinterpret_cast<intptr_t>(info.hProcess)));
}

ChildProcess::~ChildProcess() {
    try {
        End();
    } catch (...) {
        // A child that cannot be waited for is no longer ours to end.
    }
    if (process_ >= 0) ::CloseHandle(AsHandle(process_));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, -1)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)),
      endGrace_(other.endGrace_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        ChildProcess previous(std::move(*this));
        process_ = std::exchange(other.process_, -1);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
        endGrace_ = other.endGrace_;
    }
    return *this;
}

int64_t ChildProcess::Pid() const {
    return process_ < 0 ? -1 : static_cast<int64_t>(::GetProcessId(AsHandle(process_)));
}

bool ChildProcess::Reap(bool block) {
    if (process_ < 0 || exitCode_) return true;
    const DWORD result = ::WaitForSingleObject(AsHandle(process_), block ? INFINITE : 0);
    if (result == WAIT_TIMEOUT) return false;
    DWORD code = 0;
    if (result != WAIT_OBJECT_0 || !::GetExitCodeProcess(AsHandle(process_), &code)) {
        const DWORD error = ::GetLastError();
        const int64_t pid = Pid();
        ::CloseHandle(AsHandle(std::exchange(process_, -1)));
        throw EOSError(static_cast<int>(error), "Cannot wait for process " + std::to_string(pid));
    }
    exitCode_ = static_cast<int>(code);
    return true;
}

std::optional<int> ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout,
                                      std::chrono::milliseconds slice,
                                      const std::function<void()>& betweenSlices) {
    if (!timeout && !betweenSlices) {
        Reap(true);
        return exitCode_;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    while (!Reap(false)) {
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        if (betweenSlices) betweenSlices();
        // Waiting on the process rather than sleeping: its end cuts the slice short.
        auto wait = slice;
        if (deadline != Clock::time_point::max()) {
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
        ::WaitForSingleObject(AsHandle(process_), static_cast<DWORD>(wait.count()));
    }
    return exitCode_;
}

int ChildProcess::Kill() {
    if (!Reap(false)) {
        ::TerminateProcess(AsHandle(process_), kKilledExitCode);
        Reap(true);
    }
    return exitCode_.value_or(-1);
}

int ChildProcess::End() {
    if (!Reap(false)) {
        // A program without a window cannot be asked: waiting out its grace would gain
        // nothing.
        if (!PostCloseToWindows(static_cast<DWORD>(Pid())) || !Wait(endGrace_)) return Kill();
    }
    return exitCode_.value_or(-1);
}

void ChildProcess::Detach() {
    // Windows keeps no zombies: giving up the handle is all there is to do.
    if (process_ >= 0) ::CloseHandle(AsHandle(std::exchange(process_, -1)));
}

}  // namespace tresk::platform
