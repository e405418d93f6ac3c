#include "platform/Interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace tresk::platform {

namespace {

int writeEnd = -1;
volatile sig_atomic_t interrupted = 0;

void OnSignal(int) {
    interrupted = 1;
    const int saved = errno;
    const char byte = 1;
    ssize_t ignored = ::write(writeEnd, &byte, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

int InstallInterruptPipe() {
    static int readEnd = -1;
    if (readEnd >= 0) return readEnd;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    readEnd = fds[0];
    writeEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal is the user going away: an interruption like the others.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // A closed output must never end the program: its writes fail instead. A handler that
    // does nothing rather than ignoring the signal, so programs it starts get the default.
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &quiet, nullptr);
    return readEnd;
}

bool InterruptRequested() {
    return interrupted != 0;
}

void WaitForInterrupt(int source, int maxWaitMs) {
    pollfd fd{source, POLLIN, 0};
    ::poll(&fd, source >= 0 ? 1 : 0, maxWaitMs);
}

bool ConsumeInterrupt(int fd) {
    bool any = false;
    char buffer[16];
    while (::read(fd, buffer, sizeof buffer) > 0) any = true;
    return any;
}

}  // namespace tresk::platform
