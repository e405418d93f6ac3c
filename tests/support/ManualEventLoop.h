// An event loop on a manual clock: posted messages, the one-second timer and sleeps move
// only when the test says so, so no test waits real seconds. It is also the tick source.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "core/update/EventLoop.h"

namespace tresk::test {

class ManualEventLoop : public IEventLoop {
public:
    ManualEventLoop();
    ~ManualEventLoop() override;
    ManualEventLoop(const ManualEventLoop&) = delete;
    ManualEventLoop& operator=(const ManualEventLoop&) = delete;

    void PostMessage(std::function<void()> message) override;
    void StartTimer(int intervalMs, std::function<void()> tick) override;
    void StopTimer() override;
    bool TimerEnabled() const override { return timerEnabled_; }
    // Runs the messages posted so far and the timer ticks that are due.
    void ProcessMessages() override;
    // Moves the clock (at least one millisecond); what falls due runs at the next
    // ProcessMessages, as on screen.
    void Sleep(int milliseconds) override;

    // Readable from any thread, so a test peer can hold an answer for manual time.
    uint64_t NowMs() const { return nowMs_.load(); }
    // Runs fn when the clock reaches atMs (from ProcessMessages or RunFor).
    void At(uint64_t atMs, std::function<void()> fn);
    // Moves the clock by ms in steps, delivering messages, ticks and scheduled actions
    // at their times. Stops early when stop() becomes true.
    void RunFor(uint64_t ms, const std::function<bool()>& stop = {});
    // Delivers until no message is pending (ticks only when due).
    void RunPending();

private:
    void RunDue();

    std::atomic<uint64_t> nowMs_{1'000'000};
    std::deque<std::function<void()>> messages_;
    std::multimap<uint64_t, std::function<void()>> scheduled_;
    bool timerEnabled_ = false;
    int intervalMs_ = 0;
    uint64_t nextTickMs_ = 0;
    std::function<void()> tick_;
    int depth_ = 0;
};

}  // namespace tresk::test
