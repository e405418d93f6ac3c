// When the bytes of a capped transfer may have arrived, on made-up time lines: a burst at
// once, the rest at the ceiling, and no overflow at large totals.
#include "platform/RateGate.h"

#include <gtest/gtest.h>

namespace tresk::platform {
namespace {

using std::chrono::milliseconds;

TEST(RateGate, TheBytesBeyondTheBurstComeAtTheCeiling) {
    const auto start = RateGate::Clock::time_point{} + std::chrono::hours(1);
    const RateGate gate(1000, 100, start);  // 1000 bytes a second, 100 at once
    struct Case {
        uint64_t total;
        milliseconds at;
    };
    const Case cases[] = {
        {0, milliseconds(0)},     {100, milliseconds(0)},     {101, milliseconds(1)},
        {600, milliseconds(500)}, {1100, milliseconds(1000)}, {10'100, milliseconds(10'000)},
    };
    for (const Case& c : cases) EXPECT_EQ(gate.AllowedAt(c.total) - start, c.at) << c.total;
}

// Held over ten seconds within a tenth of a second's bytes, however large the ceiling.
TEST(RateGate, LargeRatesAndTotalsKeepTheirTime) {
    const auto start = RateGate::Clock::time_point{};
    const uint64_t rate = uint64_t{1} << 40;
    const RateGate gate(rate, rate / 10, start);
    EXPECT_EQ(gate.AllowedAt(10 * rate + rate / 10) - start, std::chrono::seconds(10));
    EXPECT_EQ(gate.AllowedAt(rate / 10), start);
}

}  // namespace
}  // namespace tresk::platform
