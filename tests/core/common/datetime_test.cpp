/*
 * Checks conversion between calendar dates and day counts from 30 December 1899, whose fraction is
 * the time of day. It covers encoding and decoding on both sides of day zero, rounding up to the
 * next day, refusal of impossible dates and times, the range of valid values and the current local
 * time.
 */
#include "core/common/u_DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "platform/Exception.h"

namespace tresk {
namespace {

TEST(DateTime, EncodesAndDecodesAroundDayZero) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
        double value;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1899, 12, 31, 12, 0, 0, 0, 1.5},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},  // before day 0 the time counts away from zero
        {2024, 1, 31, 23, 59, 59, 0, 45322 + 86399.0 / 86400},
        {2000, 2, 29, 0, 0, 0, 500, 36585 + 0.5 / 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const double value =
            CombineDateTime(EncodeDate(c.y, c.mo, c.d), EncodeTime(c.h, c.mi, c.s, c.ms));
        EXPECT_DOUBLE_EQ(value, c.value);
        const TDateTimeParts parts = DecodeDateTime(value);
        EXPECT_EQ(parts.year, c.y);
        EXPECT_EQ(parts.month, c.mo);
        EXPECT_EQ(parts.day, c.d);
        // Compares the time of day as one millisecond total, e.g. 23:59:59 gives 86399000.
        EXPECT_EQ(
            parts.hour * 3600000 + parts.minute * 60000 + parts.second * 1000 + parts.millisecond,
            ((c.h * 60 + c.mi) * 60 + c.s) * 1000 + c.ms);
    }
}

TEST(DateTime, RoundingUpToTheNextDayStepsAwayFromDayZero) {
    // -1.9999999999 lies within a millisecond of -2, so it rounds to day -2, which is 28 December
    // 1899.
    EXPECT_EQ(DecodeDateTime(-1.9999999999).day, 28);
    // 1.9999999999 rounds up to 2.0: 1 January 1900 at 00:00, not 31 December at 23:59:59.999.
    EXPECT_EQ(DecodeDateTime(1.9999999999).day, 1);
    EXPECT_EQ(DecodeDateTime(1.9999999999).hour, 0);
}

// 2023 is no leap year, month 13 and year 0 do not exist, and hour 24 and minute 60 are out of
// range.
TEST(DateTime, DatesAndTimesThatDoNotExistAreRefused) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(12, 60, 0), EConvertError);
}

TEST(DateTime, ValidValuesAreTheMomentsOfTheYearsOneTo9999) {
    const double first = EncodeDate(1, 1, 1);
    const double last = CombineDateTime(EncodeDate(9999, 12, 31), EncodeTime(23, 59, 59, 999));
    struct Case {
        double value;
        bool valid;
    };
    // first - 1 is a whole day before year 1, last + 0.001 is past the last millisecond, and NaN
    // and the infinities are refused.
    const Case cases[] = {
        {0.0, true},        {first, true},         {first - 0.5, true},  // 1-1-0001 12:00
        {first - 1, false}, {last, true},          {last + 0.001, false}, {1e300, false},
        {-1e300, false},    {std::nan(""), false}, {HUGE_VAL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IsValidDateTime(c.value), c.valid);
    }
    const TDateTimeParts noon = DecodeDateTime(first - 0.5);
    EXPECT_EQ(noon.year, 1);
    EXPECT_EQ(noon.hour, 12);
}

TEST(DateTime, NowIsTheLocalTime) {
    const double now = DateTimeNow();
    const time_t seconds = time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    // EncodeTime is given no milliseconds here, so expected is cut to the whole second.
    const double expected = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                            EncodeTime(local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_NEAR(now, expected, 2.0 / 86400);  // the two readings lie within a second or two
}

}  // namespace
}  // namespace tresk
