#include "ui/qt/QtDisplayProbe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include "core/common/u_Debug.h"

namespace tresk::qt {

namespace {

// A display on another machine may keep the connection attempt waiting for minutes.
constexpr int kProbeTimeoutMs = 5000;
constexpr int kPollMs = 10;

[[noreturn]] void Probe(int argc, char** argv) {
    // Qt's complaint about a display it cannot open would only confuse: the console runs.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    QGuiApplication probe(argc, argv);
    ::_exit(0);
}

bool ProbeSucceeds(int argc, char** argv) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) Probe(argc, argv);
    for (int waited = 0; waited < kProbeTimeoutMs; waited += kPollMs) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        ::usleep(kPollMs * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace

bool CanOpenDisplay(int argc, char** argv) {
    if (ProbeSucceeds(argc, argv)) return true;
    TDebug::Log("The display cannot be opened; the session runs on the console");
    return false;
}

}  // namespace tresk::qt
