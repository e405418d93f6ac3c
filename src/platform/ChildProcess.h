// A program this process started and owns: however the owner leaves it (a wait that timed
// out, an exception, a destructor), the child is ended when still running and always reaped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tresk::platform {

class ChildProcess {
public:
    // Time a child gets between the request to end (SIGTERM; on Windows WM_CLOSE to its
    // windows) and being killed.
    static constexpr std::chrono::milliseconds kDefaultEndGrace{2000};

    // Starts argv[0] (searched in PATH when it has no "/"; on Windows also in the program's
    // and the system's folders, ".exe" added) in workingDir (empty: ours). Raises EOSError
    // with the system's error code (errno; GetLastError on Windows) when it cannot start.
    static ChildProcess Start(const std::vector<std::string>& argv,
                              const std::string& workingDir = {});

    ChildProcess() = default;
    // A child still running is ended as End does; never throws.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The system's process id; -1 when there is no child (default-made, moved from, detached).
    int64_t Pid() const;
    // The exit code once reaped: the program's own, or 128 + the signal that ended it (on
    // Windows, a child killed here ends with 128 + 9 as well).
    std::optional<int> ExitCode() const { return exitCode_; }

    // Waits at most timeout (none: until it ends), looking every slice and running
    // betweenSlices after each look that found it running. Returns the exit code, or
    // nothing when it still runs at the time-out. Raises EOSError when the wait fails;
    // an exception from betweenSlices passes through, and the child stays owned.
    std::optional<int> Wait(std::optional<std::chrono::milliseconds> timeout,
                            std::chrono::milliseconds slice = std::chrono::milliseconds(5),
                            const std::function<void()>& betweenSlices = {});
    // SIGKILL (TerminateProcess), then reaped. Returns the exit code.
    int Kill();
    // SIGTERM (WM_CLOSE to its windows); Kill when it has not ended after the end grace.
    int End();
    void SetEndGrace(std::chrono::milliseconds grace) { endGrace_ = grace; }

    // Gives the child up without ending it: it runs on and is reaped in the background
    // when it ends, so a program nobody waits for leaves no zombie behind.
    void Detach();

private:
    explicit ChildProcess(int64_t process) : process_(process) {}
    // One non-blocking or blocking look; true once the child is reaped.
    bool Reap(bool block);

    // The pid; on Windows the process handle's value. -1: none.
    int64_t process_ = -1;
    std::optional<int> exitCode_;
    std::chrono::milliseconds endGrace_ = kDefaultEndGrace;
};

}  // namespace tresk::platform
