/*
 * Starts a program with posix_spawnp and tracks it by pid until Reap collects its exit status with
 * waitpid; the other calls all go through Reap. Wait polls Reap in slices. End sends SIGTERM, then
 * SIGKILL once the grace period runs out, and the destructor ends any child that is still running.
 * A pid of -1 means no process is held, as after a move, a detach or a failed wait.
 */
#include "platform/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/Exception.h"

extern char** environ;

namespace tresk::platform {

namespace {

int ExitCodeOf(int status) {
    // Death by a signal is reported as 128 plus the signal number, as shells report it: SIGKILL
    // (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

// posix_spawn_file_actions_t released on every way out.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess ChildProcess::Start(const std::vector<std::string>& argv,
                                 const std::string& workingDir) {
    if (argv.empty()) throw EOSError(ENOENT, "Cannot start a program without a name");
    std::vector<char*> args;
    // The strings stay owned by argv, which outlives the spawn call.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    SpawnActions actions;
    if (!workingDir.empty()) {
        // This extension makes the child change into workingDir before the program runs.
        posix_spawn_file_actions_addchdir_np(actions.get(), workingDir.c_str());
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    if (rc != 0) throw EOSError(rc, "Cannot start \"" + argv[0] + "\"");
    return ChildProcess(pid);
}

ChildProcess::~ChildProcess() {
    try {
        End();
    } catch (...) {
        // A child that cannot be waited for is no longer ours to end.
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, -1)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)),
      endGrace_(other.endGrace_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Moving the current child into a local hands it to that local's destructor, which ends
        // the old child when the block closes.
        ChildProcess previous(std::move(*this));
        process_ = std::exchange(other.process_, -1);
        exitCode_ = std::exchange(other.exitCode_, std::nullopt);
        endGrace_ = other.endGrace_;
    }
    return *this;
}

int64_t ChildProcess::Pid() const {
    return process_;
}

bool ChildProcess::Reap(bool block) {
    // When nothing is held or the child is already reaped, this reports done without calling
    // waitpid again, since a reaped pid may be reused.
    if (process_ < 0 || exitCode_) return true;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(static_cast<pid_t>(process_), &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // With WNOHANG, a result of 0 means the child is still running.
    if (done == 0) return false;
    if (done < 0) {
        // Whatever the process is now, it is not a child we can reap: never signal its pid.
        const int error = errno;
        const int64_t pid = std::exchange(process_, -1);
        throw EOSError(error, "Cannot wait for process " + std::to_string(pid));
    }
    exitCode_ = ExitCodeOf(status);
    return true;
}

std::optional<int> ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout,
                                      std::chrono::milliseconds slice,
                                      const std::function<void()>& betweenSlices) {
    // Without a timeout or a callback, one blocking wait is enough.
    if (!timeout && !betweenSlices) {
        Reap(true);
        return exitCode_;
    }
    const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                                  : std::chrono::steady_clock::time_point::max();
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        if (betweenSlices) betweenSlices();
        std::this_thread::sleep_for(slice);
    }
    return exitCode_;
}

int ChildProcess::Kill() {
    if (!Reap(false)) {
        ::kill(static_cast<pid_t>(process_), SIGKILL);
        Reap(true);
    }
    return exitCode_.value_or(-1);
}

int ChildProcess::End() {
    if (!Reap(false)) {
        ::kill(static_cast<pid_t>(process_), SIGTERM);
        // Wait returns nullopt when the grace period runs out, and the child is then killed.
        if (!Wait(endGrace_)) return Kill();
    }
    return exitCode_.value_or(-1);
}

void ChildProcess::Detach() {
    // A child that is still running is waited for by a detached thread, so it does not linger as a
    // zombie, and this object no longer holds it.
    if (Reap(false)) {
        process_ = -1;
        return;
    }
    const auto pid = static_cast<pid_t>(std::exchange(process_, -1));
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace tresk::platform
