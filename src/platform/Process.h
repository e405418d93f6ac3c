// Starting programs and waiting for them (posix_spawn, waitpid), and the process list.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tresk::platform {

// Splits a Windows-style command line: white space separates, double quotes group.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts argv[0] (searched in PATH when it has no "/") in workingDir (empty: ours).
// Returns the pid, or -errno when the start failed.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& workingDir = {});

struct WaitResult {
    bool exited = false;  // false: the time-out came first
    int exitCode = 0;
};
// Waits up to timeoutMs (0xFFFFFFFF: no limit), checking every sliceMs and running
// betweenSlices each time.
WaitResult WaitForProcess(pid_t pid, uint32_t timeoutMs, uint32_t sliceMs = 5,
                          const std::function<void()>& betweenSlices = {});
void KillProcess(pid_t pid);

// For each running process: its executable's base name, and its command name when that
// differs.
std::vector<std::string> RunningProcessNames();

}  // namespace tresk::platform
