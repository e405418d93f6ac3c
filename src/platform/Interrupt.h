// The user's interruptions turned into something an event loop can watch: on Linux SIGINT,
// SIGTERM and SIGHUP (SIGPIPE ends nothing), on Windows the console's control events.
#pragma once

namespace tresk::platform {

// Installs the handlers once; returns the source that WaitForInterrupt and ConsumeInterrupt
// take, -1 on failure. On Linux it is the read end (non-blocking) of the pipe the handler
// writes into, which a front-end's own loop may watch for reading; on Windows a token for
// the event object the console control handler signals.
int InstallInterruptPipe();
// Waits up to maxWaitMs milliseconds (-1: without limit) for an interruption that the
// source holds; returns at once when one is pending. Consumes nothing. A source below 0
// has nothing to watch: the wait lasts its whole time.
void WaitForInterrupt(int source, int maxWaitMs);
// Takes what the handler left; true when an interruption arrived.
bool ConsumeInterrupt(int source);
// True from the first interruption on, for work that cannot wait for the loop to see it
// (a transfer that must stop within a second).
bool InterruptRequested();

}  // namespace tresk::platform
