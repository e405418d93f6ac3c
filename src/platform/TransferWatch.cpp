#include "platform/TransferWatch.h"

namespace tresk::platform {

namespace {
constexpr int kSamplesPerWindow = 64;
}

TransferWatch::TransferWatch(std::chrono::milliseconds stallTimeout, uint64_t floorBytesPerSecond,
                             std::chrono::milliseconds floorWindow, Clock::time_point start)
    : stallTimeout_(stallTimeout),
      floorBytes_(floorBytesPerSecond * static_cast<uint64_t>(floorWindow.count()) / 1000),
      floorWindow_(floorWindow),
      start_(start),
      lastMove_(start) {
    samples_.push_back({start, 0});
}

TransferWatch::Verdict TransferWatch::Observe(uint64_t movedBytes, Clock::time_point now) {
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
