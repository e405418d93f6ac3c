#include "platform/RateGate.h"

namespace tresk::platform {

RateGate::Clock::time_point RateGate::AllowedAt(uint64_t total) const {
    if (total <= burst_) return start_;
    const uint64_t owed = total - burst_;
    // Whole seconds and the rest apart, so that no product overflows.
    const auto seconds = std::chrono::seconds(owed / rate_);
    const auto rest = std::chrono::nanoseconds((owed % rate_) * 1'000'000'000 / rate_);
    return start_ + std::chrono::duration_cast<Clock::duration>(seconds + rest);
}

}  // namespace tresk::platform
