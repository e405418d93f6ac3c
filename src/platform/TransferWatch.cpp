#include "platform/TransferWatch.h"

#include <cmath>

namespace tresk::platform {

namespace {
constexpr int kSamplesPerWindow = 64;
}

std::optional<std::chrono::milliseconds> TransferTimeLimit(std::chrono::milliseconds connectTimeout,
                                                           uint64_t maxBodyBytes,
                                                           uint64_t floorBytesPerSecond,
                                                           std::chrono::milliseconds grace) {
    using std::chrono::milliseconds;
    if (floorBytesPerSecond == 0) return std::nullopt;
    // Half of what the clock holds, so that the limit turns into the clock's unit and is
    // compared with a time it has run without overflow.
    constexpr int64_t kLongestMs =
        std::chrono::duration_cast<milliseconds>(TransferWatch::Clock::duration::max()).count() / 2;
    const uint64_t wholeSeconds = maxBodyBytes / floorBytesPerSecond;
    if (wholeSeconds > static_cast<uint64_t>(kLongestMs / 1000)) return std::nullopt;
    // The remainder is less than one second's bytes: its milliseconds are at most 1000, and
    // rounded up so that the limit never falls short of the body's time.
    const auto restMs =
        static_cast<int64_t>(std::ceil(static_cast<double>(maxBodyBytes % floorBytesPerSecond) *
                                       1000.0 / static_cast<double>(floorBytesPerSecond)));
    const int64_t bodyMs = static_cast<int64_t>(wholeSeconds) * 1000 + restMs;
    const int64_t fixedMs = connectTimeout.count() + grace.count();
    if (fixedMs < 0 || bodyMs > kLongestMs - fixedMs) return std::nullopt;
    return milliseconds(bodyMs + fixedMs);
}

TransferWatch::TransferWatch(std::chrono::milliseconds stallTimeout, uint64_t floorBytesPerSecond,
                             std::chrono::milliseconds floorWindow,
                             std::optional<std::chrono::milliseconds> timeLimit,
                             Clock::time_point start)
    : stallTimeout_(stallTimeout),
      floorBytes_(floorBytesPerSecond * static_cast<uint64_t>(floorWindow.count()) / 1000),
      floorWindow_(floorWindow),
      timeLimit_(timeLimit),
      start_(start),
      lastMove_(start) {
    samples_.push_back({start, 0});
}

TransferWatch::Verdict TransferWatch::Observe(uint64_t movedBytes, Clock::time_point now) {
    if (timeLimit_ && now - start_ >= *timeLimit_) return Verdict::Overdue;
    if (movedBytes != lastMoved_) {
        lastMoved_ = movedBytes;
        lastMove_ = now;
    }
    if (now - lastMove_ >= stallTimeout_) return Verdict::Silent;
    if (floorBytes_ == 0) return Verdict::Moving;

    if (now - samples_.back().at >= floorWindow_ / kSamplesPerWindow) {
        samples_.push_back({now, movedBytes});
    }
    // The front stays the last sample at or before the start of the window.
    const Clock::time_point windowStart = now - floorWindow_;
    while (samples_.size() > 1 && samples_[1].at <= windowStart) samples_.pop_front();
    if (now - start_ < floorWindow_) return Verdict::Moving;
    return movedBytes - samples_.front().moved < floorBytes_ ? Verdict::TooSlow : Verdict::Moving;
}

}  // namespace tresk::platform
