#include "platform/TransferWatch.h"

namespace tresk::platform {

TransferWatch::TransferWatch(std::chrono::milliseconds stallTimeout, Clock::time_point start)
    : stallTimeout_(stallTimeout), lastMove_(start) {}

TransferWatch::Verdict TransferWatch::Observe(uint64_t movedBytes, Clock::time_point now) {
    if (movedBytes != lastMoved_) {
        lastMoved_ = movedBytes;
        lastMove_ = now;
    }
    return now - lastMove_ >= stallTimeout_ ? Verdict::Silent : Verdict::Moving;
}

}  // namespace tresk::platform
