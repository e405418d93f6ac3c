// Tells when a running transfer counts as stalled: no byte moved for the stall time.
#pragma once

#include <chrono>
#include <cstdint>

namespace tresk::platform {

class TransferWatch {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Moving, Silent };

    TransferWatch(std::chrono::milliseconds stallTimeout, Clock::time_point start);

    // movedBytes: all bytes moved so far, both ways; never falls.
    Verdict Observe(uint64_t movedBytes, Clock::time_point now);

private:
    std::chrono::milliseconds stallTimeout_;
    Clock::time_point lastMove_;
    uint64_t lastMoved_ = 0;
};

}  // namespace tresk::platform
