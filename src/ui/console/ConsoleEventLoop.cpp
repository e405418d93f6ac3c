/*
 * Runs the console's single-threaded loop: each pass of Run hands a pending interruption to its
 * handler, runs the messages queued so far, fires the timer once if it is due, and then waits on
 * the interrupt source for at most the time left to the next tick. Messages and ticks may post
 * more messages, stop the timer or call Quit, because each pass reads that state afresh.
 */
#include "ui/console/ConsoleEventLoop.h"

#include <thread>

#include "platform/Interrupt.h"

namespace tresk::console {

ConsoleEventLoop::ConsoleEventLoop(int interruptSource, std::function<void()> onInterrupt)
    : interruptSource_(interruptSource), onInterrupt_(std::move(onInterrupt)) {}

void ConsoleEventLoop::PostMessage(std::function<void()> message) {
    messages_.push_back(std::move(message));
}

void ConsoleEventLoop::StartTimer(int intervalMs, std::function<void()> tick) {
    intervalMs_ = intervalMs;
    tick_ = std::move(tick);
    nextTick_ = Clock::now() + std::chrono::milliseconds(intervalMs);
    timerEnabled_ = true;
}

void ConsoleEventLoop::StopTimer() {
    timerEnabled_ = false;
}

void ConsoleEventLoop::ProcessMessages() {
    if (interruptSource_ >= 0 && platform::ConsumeInterrupt(interruptSource_) && onInterrupt_)
        onInterrupt_();
    // Only the messages queued before this pass run now. Any that a message posts wait for the
    // next pass, which Run starts without waiting because the queue is not empty.
    for (size_t pending = messages_.size(); pending > 0 && !messages_.empty(); --pending) {
        auto message = std::move(messages_.front());
        messages_.pop_front();
        message();
    }
    if (timerEnabled_ && Clock::now() >= nextTick_) {
        // Advancing from the planned time rather than from now keeps the ticks on their grid.
        // After a stall, each pass fires one overdue tick until nextTick_ passes now again.
        nextTick_ += std::chrono::milliseconds(intervalMs_);
        // This is a copy, so a tick that calls StartTimer and replaces tick_ does not destroy the
        // function while it runs.
        auto tick = tick_;
        tick();
    }
}

void ConsoleEventLoop::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ConsoleEventLoop::WaitForWork(int maxWaitMs) {
    platform::WaitForInterrupt(interruptSource_, maxWaitMs);
}

void ConsoleEventLoop::Run() {
    while (!quit_) {
        ProcessMessages();
        if (quit_ || !messages_.empty()) continue;
        // This is -1 when no timer runs. With a timer it is the milliseconds left to the next
        // tick, clamped to 0; for example, a tick due 300 ms ago gives 0.
        int wait = -1;
        if (timerEnabled_) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTick_ - Clock::now());
            wait = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        WaitForWork(wait);
    }
}

}  // namespace tresk::console
