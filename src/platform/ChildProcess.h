// A program this process started and owns: however the owner leaves it (a wait that timed
// out, an exception, a destructor), the child is ended when still running and always reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tresk::platform {

class ChildProcess {
public:
    // Time a child gets between SIGTERM and SIGKILL.
    static constexpr std::chrono::milliseconds kDefaultEndGrace{2000};

    // Starts argv[0] (searched in PATH when it has no "/") in workingDir (empty: ours).
    // Raises EOSError with the system's error code when the program cannot be started.
    static ChildProcess Start(const std::vector<std::string>& argv,
                              const std::string& workingDir = {});

    ChildProcess() = default;
    // A child still running is ended as End does; never throws.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // -1 when there is no child (default-made, moved from, detached).
    pid_t Pid() const { return pid_; }
    // The exit code once reaped: the program's own, or 128 + the signal that ended it.
    std::optional<int> ExitCode() const { return exitCode_; }

    // Waits at most timeout (none: until it ends), looking every slice and running
    // betweenSlices after each look that found it running. Returns the exit code, or
    // nothing when it still runs at the time-out. Raises EOSError when the wait fails;
    // an exception from betweenSlices passes through, and the child stays owned.
    std::optional<int> Wait(std::optional<std::chrono::milliseconds> timeout,
                            std::chrono::milliseconds slice = std::chrono::milliseconds(5),
                            const std::function<void()>& betweenSlices = {});
    // SIGKILL, then reaped. Returns the exit code.
    int Kill();
    // SIGTERM; SIGKILL when it has not ended after the end grace; then reaped.
    int End();
    void SetEndGrace(std::chrono::milliseconds grace) { endGrace_ = grace; }

    // Gives the child up without ending it: it runs on and is reaped in the background
    // when it ends, so a program nobody waits for leaves no zombie behind.
    void Detach();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    // One non-blocking or blocking look; true once the child is reaped.
    bool Reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::chrono::milliseconds endGrace_ = kDefaultEndGrace;
};

}  // namespace tresk::platform
