#include "support/ManualEventLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace tresk::test {

ManualEventLoop::ManualEventLoop() {
    platform::SetTickSourceOverride([this] { return static_cast<uint32_t>(nowMs_.load()); });
}

ManualEventLoop::~ManualEventLoop() {
    platform::SetTickSourceOverride({});
}

void ManualEventLoop::PostMessage(std::function<void()> message) {
    messages_.push_back(std::move(message));
}

void ManualEventLoop::StartTimer(int intervalMs, std::function<void()> tick) {
    intervalMs_ = intervalMs;
    tick_ = std::move(tick);
    nextTickMs_ = nowMs_ + static_cast<uint64_t>(intervalMs);
    timerEnabled_ = true;
}

void ManualEventLoop::StopTimer() {
    timerEnabled_ = false;
}

void ManualEventLoop::ProcessMessages() {
    // Messages posted while these run wait for the next round, as in a window's queue.
    std::deque<std::function<void()>> batch;
    batch.swap(messages_);
    ++depth_;
    while (!batch.empty()) {
        auto message = std::move(batch.front());
        batch.pop_front();
        message();
    }
    RunDue();
    --depth_;
}

void ManualEventLoop::RunDue() {
    while (!scheduled_.empty() && scheduled_.begin()->first <= nowMs_) {
        auto fn = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        fn();
    }
    if (timerEnabled_ && nextTickMs_ <= nowMs_) {
        nextTickMs_ = nowMs_ + static_cast<uint64_t>(intervalMs_);
        auto tick = tick_;  // the tick may re-arm the timer with another handler
        tick();
    }
}

void ManualEventLoop::Sleep(int milliseconds) {
    // A zero sleep gives up the time slice: one manual millisecond, and a moment of real
    // time so that a worker thread the caller polls gets on.
    nowMs_ += static_cast<uint64_t>(std::max(milliseconds, 1));
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void ManualEventLoop::At(uint64_t atMs, std::function<void()> fn) {
    scheduled_.emplace(atMs, std::move(fn));
}

void ManualEventLoop::RunFor(uint64_t ms, const std::function<bool()>& stop) {
    const uint64_t end = nowMs_ + ms;
    constexpr uint64_t kStep = 5;
    while (nowMs_ < end) {
        ProcessMessages();
        if (stop && stop()) return;
        nowMs_ += std::min(kStep, end - nowMs_.load());
    }
    ProcessMessages();
}

void ManualEventLoop::RunPending() {
    for (int round = 0; round < 1000 && !messages_.empty(); ++round) ProcessMessages();
}

}  // namespace tresk::test
