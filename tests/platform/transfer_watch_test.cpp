// When a transfer counts as stalled, on made-up time lines: silence for the stall time, or
// less than the floor rate over the floor's window.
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

// Limits of the slow-transfer rule scaled down: 60 s of silence, 1000 bytes per second
// over 10 s.
void Replay(const std::vector<Step>& steps, uint64_t floor = 1000) {
    const auto start = TransferWatch::Clock::time_point{} + std::chrono::hours(1);
    TransferWatch watch(milliseconds(60000), floor, milliseconds(10000), start);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.atMs);
        EXPECT_EQ(watch.Observe(step.moved, start + milliseconds(step.atMs)), step.expected);
    }
}

// A step every 200 ms up to endMs, moving bytesPerSecond.
std::vector<Step> Steady(int endMs, uint64_t bytesPerSecond, uint64_t from = 0, int fromMs = 0) {
    std::vector<Step> steps;
    for (int at = fromMs + 200; at <= endMs; at += 200) {
        steps.push_back({at, from + bytesPerSecond * static_cast<uint64_t>(at - fromMs) / 1000,
                         Verdict::Moving});
    }
    return steps;
}

TEST(TransferWatch, SilenceForTheStallTimeIsAStall) {
    Replay({{1000, 500, Verdict::Moving},
            {60999, 500, Verdict::Moving},
            {61000, 500, Verdict::Silent}},
           0);
    // Every byte starts the count again.
    Replay(
        {{59000, 1, Verdict::Moving}, {100000, 2, Verdict::Moving}, {160000, 2, Verdict::Silent}},
        0);
}

TEST(TransferWatch, ASteadyRateAtTheFloorPassesAndJustBelowItFails) {
    Replay(Steady(30000, 1000));
    auto slow = Steady(10000, 999);
    slow.back().expected = Verdict::TooSlow;
    Replay(slow);
}

TEST(TransferWatch, TheFloorCountsOnlyTheLastWindowAndOnlyAfterAFullOne) {
    // Nothing for 9 s, then a burst: the first window is still judged as a whole.
    Replay({{9000, 0, Verdict::Moving},
            {9800, 10000, Verdict::Moving},
            {10000, 10000, Verdict::Moving}});
    // A fast start does not carry a later trickle: 50 bytes a second after 20 KB fail once
    // the window holds less than 10 KB, though the average since the start is far higher.
    auto steps = Steady(5000, 4000);
    for (auto trickle : Steady(16000, 50, 20000, 5000)) {
        trickle.expected = trickle.atMs < 12600 ? Verdict::Moving : Verdict::TooSlow;
        steps.push_back(trickle);
    }
    Replay(steps);
}

TEST(TransferWatch, AFloorOfZeroIsNoFloor) {
    Replay({{30000, 1, Verdict::Moving}, {80000, 2, Verdict::Moving}}, 0);
}

}  // namespace
}  // namespace tresk::platform
