#include "platform/Interrupt.h"

#include <windows.h>

#include <atomic>

namespace tresk::platform {

namespace {

// Manual reset: a wait sees a pending interruption until ConsumeInterrupt takes it.
HANDLE pendingEvent = nullptr;
std::atomic<int> pending{0};
std::atomic<bool> interrupted{false};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    interrupted = true;
    pending.fetch_add(1);
    ::SetEvent(pendingEvent);
    // A closed console window, a logoff and a shutdown end the process as soon as the
    // handler returns: it holds the system off until the program has wound up and left
    // (leaving ends this thread too) or the system's own time limit passes.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        ::Sleep(INFINITE);
    }
    return TRUE;
}

DWORD Milliseconds(int maxWaitMs) {
    return maxWaitMs < 0 ? INFINITE : static_cast<DWORD>(maxWaitMs);
}

}  // namespace

int InstallInterruptPipe() {
    // The event is process-wide: every source names it.
    static const int source = [] {
        pendingEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!pendingEvent) return -1;
        return ::SetConsoleCtrlHandler(OnControl, TRUE) ? 0 : -1;
    }();
    return source;
}

void WaitForInterrupt(int source, int maxWaitMs) {
    if (source < 0 || !pendingEvent) {
        ::Sleep(Milliseconds(maxWaitMs));
        return;
    }
    ::WaitForSingleObject(pendingEvent, Milliseconds(maxWaitMs));
}

bool InterruptRequested() {
    return interrupted;
}

bool ConsumeInterrupt(int source) {
    if (source < 0 || !pendingEvent) return false;
    // Reset before taking the count: an interruption between the two sets the event again
    // and is seen by the next wait rather than lost.
    ::ResetEvent(pendingEvent);
    return pending.exchange(0) > 0;
}

}  // namespace tresk::platform
