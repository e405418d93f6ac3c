#include <gtest/gtest.h>

#include "core/common/u_Utility.h"
#include "support/TestLocales.h"

namespace tresk {
namespace {

TEST(Format, SizesUseStrictThresholdsAndTheLocaleSeparator) {
    const test::ScopedLocale locale("C");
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

TEST(Format, Durations) {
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
    EXPECT_EQ(TUtility::PadLeft("abc", 2), "abc");
    EXPECT_EQ(TUtility::PadLeft("abc", 5, '0'), "00abc");
    EXPECT_EQ(TUtility::PadLeft("", 4, '='), "====");
    EXPECT_EQ(TUtility::PadRight(" abc ", 6, '.'), "abc...");
    EXPECT_EQ(TUtility::PadRight("abcdefgh", 4, '.'), "abcd");
    // Widths count UTF-16 code units, so an accented letter is one.
    EXPECT_EQ(TUtility::PadLeft("\xC3\xA9t\xC3\xA9", 4), " \xC3\xA9t\xC3\xA9");
}

}  // namespace
}  // namespace tresk
