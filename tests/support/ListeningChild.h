// A server program run by a test as a child process on a loopback port: started with its
// output in a log file, waited for until it listens, stopped with SIGTERM and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace tresk::test {

// Forks; the child sends its standard output and error to logFile, reads from /dev/null and
// calls exec (which replaces it; should exec return, the child exits with 127). True once
// the port accepts connections; false (pid -1) when the child ended first or the time ran
// out (it is then stopped).
bool StartListeningChild(pid_t& pid, int port, const std::string& logFile,
                         const std::function<void()>& exec, std::chrono::seconds wait);
// SIGTERM and reap; nothing when pid is not a child.
void StopChild(pid_t& pid);

}  // namespace tresk::test
