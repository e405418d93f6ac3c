// Tells when a running transfer is to be given up: no byte moved for the stall time, fewer
// bytes than a floor rate over the floor's window (a server that sends one byte now and then
// is as dead as a silent one), or longer in all than its size allows at the floor rate (a
// server that keeps just above the floor, or sends headers without end, holds it no longer).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace tresk::platform {

// The longest a transfer may run: its connect time, its largest body at the floor rate, and
// the grace (the server's time to prepare the answer, the headers, a slow first window).
// None without a floor, or when it lies beyond what the clock can tell.
std::optional<std::chrono::milliseconds> TransferTimeLimit(std::chrono::milliseconds connectTimeout,
                                                           uint64_t maxBodyBytes,
                                                           uint64_t floorBytesPerSecond,
                                                           std::chrono::milliseconds grace);

class TransferWatch {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Moving, Silent, TooSlow, Overdue };

    // floorBytesPerSecond 0: no floor. timeLimit: from start (TransferTimeLimit); none: the
    // transfer may run as long as it moves.
    TransferWatch(std::chrono::milliseconds stallTimeout, uint64_t floorBytesPerSecond,
                  std::chrono::milliseconds floorWindow,
                  std::optional<std::chrono::milliseconds> timeLimit, Clock::time_point start);

    // movedBytes: all bytes moved so far, both ways; never falls.
    Verdict Observe(uint64_t movedBytes, Clock::time_point now);

private:
    struct Sample {
        Clock::time_point at;
        uint64_t moved;
    };

    std::chrono::milliseconds stallTimeout_;
    uint64_t floorBytes_;  // what the floor asks for over one window
    std::chrono::milliseconds floorWindow_;
    std::optional<std::chrono::milliseconds> timeLimit_;
    Clock::time_point start_;
    Clock::time_point lastMove_;
    uint64_t lastMoved_ = 0;
    // Coarse history over a little more than one window: a sample at most every 1/64 of
    // it, so the memory stays small however fast the bytes come.
    std::deque<Sample> samples_;
};

}  // namespace tresk::platform
