// Tells when a running transfer counts as stalled: no byte moved for the stall time, or
// fewer bytes than a floor rate over the floor's window (a server that sends one byte now
// and then is as dead as a silent one).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace tresk::platform {

class TransferWatch {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Moving, Silent, TooSlow };

    // floorBytesPerSecond 0: no floor.
    TransferWatch(std::chrono::milliseconds stallTimeout, uint64_t floorBytesPerSecond,
                  std::chrono::milliseconds floorWindow, Clock::time_point start);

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
    Clock::time_point start_;
    Clock::time_point lastMove_;
    uint64_t lastMoved_ = 0;
    // Coarse history over a little more than one window: a sample at most every 1/64 of
    // it, so the memory stays small however fast the bytes come.
    std::deque<Sample> samples_;
};

}  // namespace tresk::platform
