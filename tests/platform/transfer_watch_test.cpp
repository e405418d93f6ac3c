// When a transfer counts as stalled, on made-up time lines: silence for the stall time.
#include "platform/TransferWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace tresk::platform {
namespace {

using std::chrono::milliseconds;
using Verdict = TransferWatch::Verdict;

struct Step {
    int atMs;
    uint64_t moved;
    Verdict expected;
};

// 60 s of silence are a stall.
void Replay(const std::vector<Step>& steps) {
    const auto start = TransferWatch::Clock::time_point{} + std::chrono::hours(1);
    TransferWatch watch(milliseconds(60000), start);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.atMs);
        EXPECT_EQ(watch.Observe(step.moved, start + milliseconds(step.atMs)), step.expected);
    }
}

TEST(TransferWatch, SilenceForTheStallTimeIsAStall) {
    Replay({{1000, 500, Verdict::Moving},
            {60999, 500, Verdict::Moving},
            {61000, 500, Verdict::Silent}});
    // Every byte starts the count again.
    Replay(
        {{59000, 1, Verdict::Moving}, {100000, 2, Verdict::Moving}, {160000, 2, Verdict::Silent}});
}

}  // namespace
}  // namespace tresk::platform
