// Process operations of TUtility: start and wait, the process list, rights and switches.
#include <chrono>
#include <filesystem>
#include <optional>

#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "platform/ChildProcess.h"
#include "platform/Exception.h"
#include "platform/Process.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "platform/User.h"

namespace tresk {

namespace {

// Turns the caller's millisecond timeout into the optional limit that ChildProcess::Wait takes.
// kInfiniteWait becomes no limit (nullopt). Any other value, zero included, becomes that many
// milliseconds.
std::optional<std::chrono::milliseconds> WaitLimit(uint32_t timeoutMs) {
    if (timeoutMs == kInfiniteWait) return std::nullopt;
    return std::chrono::milliseconds(timeoutMs);
}

}  // namespace

int TUtility::ExecAndWait(const std::string& commandLine, TShowWindow /*show*/,
                          uint32_t timeoutMs) {
    // Command lines are limited to 511 characters, as the callers were told.
    const std::string limited = commandLine.substr(0, 511);
    // The command line is split after it is cut to 511 characters, so a quoted argument that
    // crosses the cut is split as shortened text. Only argv[0] is turned into a native path; the
    // arguments are passed as written.
    std::vector<std::string> argv = platform::SplitCommandLine(limited);
    if (!argv.empty()) argv[0] = ToNativePath(argv[0]);
    platform::ChildProcess child;
    try {
        child = platform::ChildProcess::Start(argv);
    } catch (const EOSError& e) {
        // A start failure returns the OS error code through the same int that otherwise carries
        // the child's exit code.
        return e.ErrorCode();
    }
    if (const auto exitCode = child.Wait(WaitLimit(timeoutMs))) return *exitCode;
    // Wait gave no exit code, so the limit ran out. The child is killed rather than left running,
    // and kStillActive tells the caller it timed out.
    child.Kill();
    return kStillActive;
}

void TUtility::ShellExecuteAndWait(const std::string& fileName, const std::string& params,
                                   const std::function<void()>& handlePendingMessages) {
    // The program starts in its own folder, so a relative name must not be read from there.
    std::string file = ToNativePath(fileName);
    // Only names that have a folder part but no leading "/" are made absolute, against this
    // process's current folder. A bare name such as "setup" is kept as it is. If absolute() fails,
    // its error is ignored and file becomes the empty path it returns.
    if (!file.empty() && file.front() != '/' && file.find('/') != std::string::npos) {
        std::error_code ignored;
        file = std::filesystem::absolute(file, ignored).string();
    }
    std::vector<std::string> argv{file};
    for (auto& param : platform::SplitCommandLine(params)) argv.push_back(param);
    platform::ChildProcess child;
    try {
        // The second argument is the working folder, the folder part of file. That is why relative
        // names had to be made absolute first.
        child = platform::ChildProcess::Start(argv, ExtractFilePath(file));
    } catch (const EOSError& e) {
        TDebug::LogFmt("ShellExecute of %s failed: %d", "", fileName, e.ErrorCode());
        return;
    }
    // Waits with no limit and drops the exit code. A start failure above is only logged, so the
    // caller learns of neither outcome.
    child.Wait(std::nullopt, std::chrono::milliseconds(50), handlePendingMessages);
}

void TUtility::GetProcessList(std::vector<std::string>& list) {
    list = platform::RunningProcessNames();
}

bool TUtility::IsUserAdmin() {
    return platform::IsAdministrator();
}

bool TUtility::HasSwitch(const std::string& name) {
    std::string joined;
    for (const auto& param : platform::CommandLineParams()) joined += param + " ";
    // Trim removes the space added after the last parameter before the text is upper-cased.
    joined = platform::UpperCase(platform::Trim(joined));
    std::string wanted = "/";
    wanted += platform::UpperCase(platform::Trim(name));
    // This is a substring test, not a match of whole parameters. For name "log" and parameter
    // "/Logfile x", joined is "/LOGFILE X", which contains "/LOG", so the result is true.
    return joined.find(wanted) != std::string::npos;
}

}  // namespace tresk
