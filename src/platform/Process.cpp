/*
 * Splits command lines, starts child processes with posix_spawnp, waits for them with waitpid,
 * kills them, and lists running process names from /proc. StartProcess returns a pid, or a negated
 * error number on failure. WaitForProcess polls without blocking in slices of sliceMs, calling
 * betweenSlices between polls, until the child ends or the timeout passes.
 */
#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace tresk::platform {

// Quotes only toggle grouping and are dropped; there are no escapes. A quote marks an argument
// even when empty, so x "" y gives three arguments, the middle one empty, and a"b c"d gives the
// single argument ab cd.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false, inArg = false;
    for (char c : commandLine) {
        if (c == '"') {
            inQuotes = !inQuotes;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::string& workingDir) {
    // An empty argv fails in the same negated-error form as a spawn failure.
    if (argv.empty()) return -ENOENT;
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than setting errno; it searches PATH for args[0]
    // when that holds no "/".
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -rc;
    return pid;
}

WaitResult WaitForProcess(pid_t pid, uint32_t timeoutMs, uint32_t sliceMs,
                          const std::function<void()>& betweenSlices) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            WaitResult result{true, 0};
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
            // A child ended by a signal reports 128 plus the signal number, as shells do: SIGKILL
            // (9) gives 137.
            if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
            return result;
        }
        // A waitpid failure other than an interruption, such as ECHILD, is reported as finished
        // with exit code -1.
        if (done < 0 && errno != EINTR) return {true, -1};
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // 0xFFFFFFFF means no limit. The poll comes before this check, so a timeout of 0 still
        // reports a child that has already ended.
        if (timeoutMs != 0xFFFFFFFF && elapsed.count() >= timeoutMs) return {false, 0};
        if (betweenSlices) betweenSlices();
        std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
    }
}

void KillProcess(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    // The blocking wait reaps the killed child so that no zombie entry stays behind.
    waitpid(pid, &status, 0);
}

std::vector<std::string> RunningProcessNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string exeName;
        std::error_code gone;  // a process may end while we look
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", gone);
        if (!gone) exeName = exe.filename().string();
        std::string comm;
        std::getline(std::ifstream(entry.path() / "comm"), comm);
        if (!exeName.empty()) names.push_back(exeName);
        // A process can add two names, its executable's base name and its comm when they differ.
        if (!comm.empty() && comm != exeName) names.push_back(comm);
    }
    return names;
}

}  // namespace tresk::platform
