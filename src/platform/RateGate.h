// A ceiling on a transfer's receiving rate as pure logic: when the bytes received so far
// may have arrived, so that over any stretch of the transfer the rate stays at the ceiling
// but for one burst.
#pragma once

#include <chrono>
#include <cstdint>

namespace tresk::platform {

class RateGate {
public:
    using Clock = std::chrono::steady_clock;

    // bytesPerSecond > 0; burstBytes may come at once at the start.
    RateGate(uint64_t bytesPerSecond, uint64_t burstBytes, Clock::time_point start)
        : rate_(bytesPerSecond), burst_(burstBytes), start_(start) {}

    // The earliest moment at which total bytes since the start may have been taken.
    Clock::time_point AllowedAt(uint64_t total) const;

private:
    uint64_t rate_;
    uint64_t burst_;
    Clock::time_point start_;
};

}  // namespace tresk::platform
