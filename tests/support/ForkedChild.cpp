#include "support/ForkedChild.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tresk::test {

namespace {

constexpr int kJobThrew = 100;

// Waits for one byte or for the other end to close.
void WaitForWord(int fd) {
    char byte;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void RunChild(const std::function<int()>& job, int ready, int release) {
    int code = kJobThrew;
    try {
        code = job();
    } catch (...) {
    }
    const char done = 'r';
    (void)!::write(ready, &done, 1);
    ::close(ready);
    WaitForWord(release);
    ::_exit(code);
}

}  // namespace

ForkedChild::ForkedChild(const std::function<int()>& job) {
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        RunChild(job, ready[1], release[0]);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    if (pid_ < 0) {
        ::close(ready[0]);
        throw std::runtime_error("fork failed");
    }
    WaitForWord(ready[0]);  // the report, or the end of a child that died
    ::close(ready[0]);
}

ForkedChild::~ForkedChild() {
    Release();
}

int ForkedChild::Release() {
    if (release_ >= 0) {
        // A word rather than the closed pipe: a later child may hold a copy of this end.
        const char go = 'g';
        (void)!::write(release_, &go, 1);
        ::close(release_);
        release_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
    return exitCode_;
}

}  // namespace tresk::test
