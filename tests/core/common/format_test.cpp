/*
 * Checks text formatting. It covers file sizes with strict unit thresholds and the locale's
 * decimal separator, and that separator following locale changes between calls. It also covers
 * printf-style Format with a localized decimal point, durations, and padding measured in UTF-16
 * code units.
 */
#include <gtest/gtest.h>

#include "core/common/Format.h"
#include "core/common/u_Utility.h"
#include "platform/Exception.h"
#include "support/TestLocales.h"

namespace tresk {
namespace {

TEST(Format, SizesUseStrictThresholdsAndTheLocaleSeparator) {
    const test::ScopedLocale locale("C");
    // A unit is used only above 1024 of the one below: 1048576 is still 1024.0 KB, while one byte
    // more is 1.0 MB. Likewise 1025 / 1024 = 1.0009 shows as 1.0 KB.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 b"},
        {1024, "1024 b"},
        {1025, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048576, "1024.0 KB"},
        {1048577, "1.0 MB"},
        {1073741824, "1024.0 MB"},
        {1073741825, "1.0 GB"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(TUtility::FormatSize(size), text) << size;
}

TEST(Format, SizesFollowADutchLocale) {
    const test::ScopedLocale locale("nl_NL");
    EXPECT_EQ(TUtility::FormatSize(1536), "1,5 KB");
    EXPECT_EQ(TUtility::FormatSize(1025), "1,0 KB");
    EXPECT_EQ(TUtility::FormatSize(1048577), "1,0 MB");
}

// The separator is kept between calls, but never past a change of the locale's names.
TEST(Format, TheSeparatorFollowsTheLocaleFromOneCallToTheNext) {
    for (const auto& [name, text] :
         {std::pair{"nl_NL", "1,5 KB"}, std::pair{"C", "1.5 KB"}, std::pair{"nl_NL", "1,5 KB"}}) {
        const test::ScopedLocale locale(name);
        EXPECT_EQ(TUtility::FormatSize(1536), text) << name;
        // A second call under the same locale must give the same text as the first.
        EXPECT_EQ(TUtility::FormatSize(1536), text) << name;
    }
}

// The session's texts are formatted with the locale's decimal separator, by Format itself;
// nothing but the decimal point of a floating-point form changes.
TEST(Format, FloatingPointFormsTakeTheDecimalSeparatorOfTheLocale) {
    struct Case {
        std::string text, expected;
    };
    const test::ScopedLocale dutchLocale("nl_NL");
    // Only floating-point conversions change: "v1.2" and "%d.%d" keep their points, and %8.3f pads
    // 3,142 out to eight characters.
    const Case dutch[] = {
        {Format("%.1f KB", 1.5), "1,5 KB"},
        {Format("%s: %.2f%% van %d.%d", "v1.2", 12.25, 3, 4), "v1.2: 12,25% van 3.4"},
        {Format("[%8.3f] [%-6.1f]", 3.14159, -0.25), "[   3,142] [-0,2  ]"},
        {Format("%e %g %G", 1500.0, 0.5, 2.5e-7), "1,500000e+03 0,5 2,5E-07"},
        {Format("%.0f %d", 7.0, 8), "7 8"},
    };
    for (const auto& c : dutch) EXPECT_EQ(c.text, c.expected);
    // Two conversions but only one argument raises EConvertError.
    EXPECT_THROW(Format("%.1f en %.1f", 1.0), EConvertError);
    const test::ScopedLocale plainLocale("C");
    // Under C the same call keeps the period.
    EXPECT_EQ(Format("%s: %.2f%% van %d.%d", "v1.2", 12.25, 3, 4), "v1.2: 12.25% van 3.4");
}

TEST(Format, Durations) {
    // Hours are unpadded and may grow past two digits; minutes and seconds take two digits and
    // milliseconds three, so 3725004 ms is 1:02:05.004.
    const std::pair<uint32_t, const char*> msecs[] = {
        {0, "0:00:00.000"},         {1250, "0:00:01.250"},        {90000, "0:01:30.000"},
        {3599999, "0:59:59.999"},   {3600000, "1:00:00.000"},     {3725004, "1:02:05.004"},
        {36000000, "10:00:00.000"}, {360000000, "100:00:00.000"},
    };
    for (const auto& [ms, text] : msecs) EXPECT_EQ(TUtility::FormatMSecs(ms), text) << ms;
    EXPECT_EQ(TUtility::FormatSecs(59), "0:00:59");
    EXPECT_EQ(TUtility::FormatSecs(3725), "1:02:05");
    EXPECT_EQ(TUtility::FormatSecs(36000), "10:00:00");
}

TEST(Format, Padding) {
    // PadLeft never cuts: abc stays as it is when the width is shorter.
    EXPECT_EQ(TUtility::PadLeft("abc", 2), "abc");
    EXPECT_EQ(TUtility::PadLeft("abc", 5, '0'), "00abc");
    EXPECT_EQ(TUtility::PadLeft("", 4, '='), "====");
    // PadRight trims surrounding spaces before padding and cuts text longer than the width.
    EXPECT_EQ(TUtility::PadRight(" abc ", 6, '.'), "abc...");
    EXPECT_EQ(TUtility::PadRight("abcdefgh", 4, '.'), "abcd");
    // Widths count UTF-16 code units, so an accented letter is one.
    EXPECT_EQ(TUtility::PadLeft("\xC3\xA9t\xC3\xA9", 4), " \xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace tresk
