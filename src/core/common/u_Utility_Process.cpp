// Process operations of TUtility: start and wait, the process list, rights and switches.
#include <filesystem>

#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "platform/Process.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "platform/User.h"

namespace tresk {

int TUtility::ExecAndWait(const std::string& commandLine, TShowWindow /*show*/,
                          uint32_t timeoutMs) {
    // Command lines are limited to 511 characters, as the callers were told.
    const std::string limited = commandLine.substr(0, 511);
    std::vector<std::string> argv = platform::SplitCommandLine(limited);
    if (!argv.empty()) argv[0] = ToNativePath(argv[0]);
    pid_t pid = platform::StartProcess(argv);
    if (pid < 0) return -pid;
    platform::WaitResult result = platform::WaitForProcess(pid, timeoutMs);
    if (!result.exited) {
        platform::KillProcess(pid);
        return kStillActive;
    }
    return result.exitCode;
}

void TUtility::ShellExecuteAndWait(const std::string& fileName, const std::string& params,
                                   const std::function<void()>& handlePendingMessages) {
    // The program starts in its own folder, so a relative name must not be read from there.
    std::string file = ToNativePath(fileName);
    if (!file.empty() && file.front() != '/' && file.find('/') != std::string::npos) {
        std::error_code ignored;
        file = std::filesystem::absolute(file, ignored).string();
    }
    std::vector<std::string> argv{file};
    for (auto& param : platform::SplitCommandLine(params)) argv.push_back(param);
    pid_t pid = platform::StartProcess(argv, ExtractFilePath(file));
    if (pid < 0) {
        TDebug::LogFmt("ShellExecute of %s failed: %d", "", fileName, -pid);
        return;
    }
    platform::WaitForProcess(pid, kInfiniteWait, 50, handlePendingMessages);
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
    joined = platform::UpperCase(platform::Trim(joined));
    std::string wanted = "/";
    wanted += platform::UpperCase(platform::Trim(name));
    return joined.find(wanted) != std::string::npos;
}

}  // namespace tresk
