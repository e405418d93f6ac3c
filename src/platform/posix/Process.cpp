/*
 * Lists the names of running processes by scanning /proc, taking each process's executable file
 * name and its comm name.
 */
#include "platform/Process.h"

#include <filesystem>
#include <fstream>

namespace tresk::platform {

std::vector<std::string> RunningProcessNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        // Only entries named by digits alone are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string exeName;
        std::error_code gone;  // a process may end while we look
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", gone);
        if (!gone) exeName = exe.filename().string();
        std::string comm;
        std::getline(std::ifstream(entry.path() / "comm"), comm);
        if (!exeName.empty()) names.push_back(exeName);
        // comm is added only when it differs from the executable's name, and a process whose exe
        // link cannot be read appears by comm alone.
        if (!comm.empty() && comm != exeName) names.push_back(comm);
    }
    return names;
}

}  // namespace tresk::platform
