// SIGINT, SIGTERM and SIGHUP turned into something an event loop can watch: the handler
// writes one byte into a pipe whose read end the front-end polls. SIGPIPE ends nothing.
#pragma once

namespace tresk::platform {

// Installs the handlers once; returns the pipe's read end (non-blocking), -1 on failure.
int InstallInterruptPipe();
// Reads what the handler wrote; true when an interruption arrived.
bool ConsumeInterrupt(int fd);
// True from the first interruption on, for work that cannot wait for the loop to see it
// (a transfer that must stop within a second).
bool InterruptRequested();

}  // namespace tresk::platform
