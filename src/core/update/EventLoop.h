// What the session sees of time: posted messages, a one-second timer, handling pending
// messages inside waits, sleeping. Each front-end implements it; tests use a manual clock.
#pragma once

#include <functional>

namespace tresk {

class IEventLoop {
public:
    virtual ~IEventLoop() = default;

    // Runs the function later, from the loop, after the messages already queued.
    virtual void PostMessage(std::function<void()> message) = 0;
    // One timer at a time: every interval until stopped.
    virtual void StartTimer(int intervalMs, std::function<void()> tick) = 0;
    virtual void StopTimer() = 0;
    virtual bool TimerEnabled() const = 0;
    // Delivers what is pending (messages, due ticks, clicks) and returns.
    virtual void ProcessMessages() = 0;
    virtual void Sleep(int milliseconds) = 0;
};

}  // namespace tresk
