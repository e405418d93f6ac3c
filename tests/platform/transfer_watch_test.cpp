// When a transfer is given up, on made-up time lines: silence for the stall time, less than
// the floor rate over the floor's window, or more time in all than its size allows.
#include "platform/TransferWatch.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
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
// over 10 s; no time limit unless given.
void Replay(const std::vector<Step>& steps, uint64_t floor = 1000,
            std::optional<milliseconds> timeLimit = std::nullopt) {
    const auto start = TransferWatch::Clock::time_point{} + std::chrono::hours(1);
    TransferWatch watch(milliseconds(60000), floor, milliseconds(10000), timeLimit, start);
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

// A trickle a little above 1 KiB/s (1,200 bytes a second) is cut at the end of its first
// full window by a floor of 4 KiB/s over 60 s, however large the file it claims to send.
TEST(TransferWatch, ATrickleBelowTheFloorIsCutAtTheFirstFullWindow) {
    const auto start = TransferWatch::Clock::time_point{} + std::chrono::hours(1);
    const uint64_t signedSize = uint64_t{200} << 20;
    TransferWatch watch(
        milliseconds(10000), 4096, milliseconds(60000),
        TransferTimeLimit(milliseconds(10000), signedSize, 4096, milliseconds(30000)), start);
    int cutAtMs = -1;
    for (int at = 200; at <= 600000 && cutAtMs < 0; at += 200) {
        const Verdict verdict = watch.Observe(uint64_t{1200} * at / 1000, start + milliseconds(at));
        if (verdict != Verdict::Moving) {
            EXPECT_EQ(verdict, Verdict::TooSlow);
            cutAtMs = at;
        }
    }
    EXPECT_EQ(cutAtMs, 60000);
}

TEST(TransferWatch, TheTimeLimitIsTheConnectTimeTheBodyAtTheFloorAndTheGrace) {
    struct Case {
        const char* name;
        int connectMs;
        uint64_t bodyBytes;
        uint64_t floor;
        int graceMs;
        std::optional<int64_t> limitMs;
    };
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        {"no body", 30000, 0, 1024, 30000, 60000},
        {"whole seconds", 10000, 1024 * 60, 1024, 30000, 100000},
        {"a part of a second is rounded up", 0, 1001, 1000, 0, 1001},
        {"a third of a second", 0, 1, 3, 0, 334},
        {"a signed 200 MiB at 4 KiB/s", 10000, uint64_t{200} << 20, 4096, 30000,
         int64_t{51200} * 1000 + 40000},
        {"no floor", 10000, 1000, 0, 30000, std::nullopt},
        {"beyond what the clock can tell", 0, most, 1, 0, std::nullopt},
        {"a remainder too large for integer milliseconds", 0, most, most / 2 + 1, 0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto limit = TransferTimeLimit(milliseconds(c.connectMs), c.bodyBytes, c.floor,
                                             milliseconds(c.graceMs));
        ASSERT_EQ(limit.has_value(), c.limitMs.has_value());
        if (limit) {
            EXPECT_EQ(limit->count(), *c.limitMs);
        }
    }
}

// Bytes that keep above the floor do not keep a transfer beyond its time limit: headers
// without end, or a body far larger than the cap it was given the time for.
TEST(TransferWatch, ATransferPastItsTimeLimitIsOverdueHoweverFastItMoves) {
    auto steps = Steady(6000, 2000);
    steps.back().expected = Verdict::Overdue;
    Replay(steps, 1000, milliseconds(6000));
    // Just before the limit it still moves; silence is judged only within it.
    Replay({{5999, 12000, Verdict::Moving}, {6000, 12000, Verdict::Overdue}}, 1000,
           milliseconds(6000));
    // Without a limit the same transfer goes on.
    Replay(Steady(30000, 2000), 1000, std::nullopt);
}

}  // namespace
}  // namespace tresk::platform
