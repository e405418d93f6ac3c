#include "platform/DetachedProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"

extern char** environ;

namespace tresk::platform {

int StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return ENOENT;
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The program runs as a grandchild, adopted by init once the child ends; a pipe that
    // closes on exec tells whether the exec itself worked. Between fork and exec only
    // async-signal-safe calls are made.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);
    const pid_t child = ::fork();
    if (child < 0) return errno;
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild > 0) ::_exit(0);
        if (grandchild == 0) {
            ::setsid();
            ::execve(args[0], args.data(), environ);
        }
        const int error = errno;  // of the failed fork or exec
        ssize_t ignored = ::write(writeEnd.get(), &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    writeEnd.Close();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(readEnd.get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace tresk::platform
