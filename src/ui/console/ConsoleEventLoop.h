// The console's event loop: posted messages, the one-second timer and the user's
// interruptions, served on the main thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

#include "core/update/EventLoop.h"

namespace tresk::console {

class ConsoleEventLoop : public IEventLoop {
public:
    explicit ConsoleEventLoop(int interruptSource, std::function<void()> onInterrupt = {});
    void SetInterruptHandler(std::function<void()> onInterrupt) {
        onInterrupt_ = std::move(onInterrupt);
    }

    void PostMessage(std::function<void()> message) override;
    void StartTimer(int intervalMs, std::function<void()> tick) override;
    void StopTimer() override;
    bool TimerEnabled() const override { return timerEnabled_; }
    void ProcessMessages() override;
    void Sleep(int milliseconds) override;

    // Serves messages until Quit.
    void Run();
    void Quit() { quit_ = true; }

private:
    using Clock = std::chrono::steady_clock;
    void WaitForWork(int maxWaitMs);

    int interruptSource_;
    std::function<void()> onInterrupt_;
    std::deque<std::function<void()>> messages_;
    bool timerEnabled_ = false;
    int intervalMs_ = 0;
    Clock::time_point nextTick_;
    std::function<void()> tick_;
    bool quit_ = false;
};

}  // namespace tresk::console
