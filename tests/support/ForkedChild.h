// A forked copy of the test program that does one thing and keeps it up until the test
// lets it go: another process holding a file open, or a step that must run apart.
#pragma once

#include <sys/types.h>

#include <functional>

namespace tresk::test {

class ForkedChild {
public:
    // Returns once the child has run job. The child then waits until Release and ends
    // with job's result as its exit code (100 when job threw), keeping whatever job
    // opened until then. It ends without running the program's exit handlers.
    explicit ForkedChild(const std::function<int()>& job);
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // Lets the child end and waits for it: its exit code, or -1 when it did not exit.
    int Release();

private:
    pid_t pid_ = -1;
    int release_ = -1;  // the parent's end of the pipe that lets the child end
    int exitCode_ = -1;
};

}  // namespace tresk::test
