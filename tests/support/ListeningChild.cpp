/*
 * Starts a server program as a forked child whose output goes to a log file, and waits until its
 * loopback port accepts connections. It gives up if the child ends first or the wait runs out.
 * StopChild sends SIGTERM and reaps the child, and both functions set pid to -1 once the child is
 * gone.
 */
#include "support/ListeningChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/Loopback.h"

namespace tresk::test {

bool StartListeningChild(pid_t& pid, int port, const std::string& logFile,
                         const std::function<void()>& exec, std::chrono::seconds wait) {
    pid = fork();
    if (pid == 0) {
        // The redirections happen in the child before exec, so the program that exec starts
        // inherits them.
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        exec();
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG makes this check return at once. A child that has already exited is reaped here,
        // so the test fails early instead of waiting for the deadline.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        // Each round probes the port for up to 20 ms, so the exit check repeats often.
        if (WaitUntilListening(port, 20)) return true;
    }
    StopChild(pid);
    return false;
}

void StopChild(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace tresk::test
