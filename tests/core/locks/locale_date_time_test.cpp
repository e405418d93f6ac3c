/*
 * Checks DateTimeToLocaleText and TryLocaleTextToDateTime on day counts, where the whole part
 * counts days and the fraction is the time of day. It covers the text each locale produces, the
 * round trip back to within a hundredth of a second, and which texts written under other settings
 * are accepted or refused.
 */
#include "core/locks/LocaleDateTime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/TestLocales.h"

namespace tresk {
namespace {

using test::ScopedLocale;

// Values are in days, so one second is 1/86400 of a day.
constexpr double kSecond = 1.0 / 86400;

TEST(LocaleDateTime, WritesTheShortDateAndLongTimeOfTheLocaleWithAFourDigitYear) {
    struct Case {
        const char* locale;
        double value;
        const char* text;
    };
    // Whole numbers are midnight and print the date alone. 45000.5 is noon, and C's 36526.25 is a
    // quarter day, 06:00:00.
    const Case cases[] = {
        // Day zero is midnight: the date alone, and 1899 must not come back as 1999.
        {"nl_NL", 0, "30-12-1899"},
        {"nl_NL", 45000.5, "15-03-2023 12:00:00"},
        {"nl_NL", 45000 + (13 * 3600 + 5 * 60 + 9) * kSecond, "15-03-2023 13:05:09"},
        {"nl_NL", 45001, "16-03-2023"},
        {"en_US", 0, "12/30/1899"},
        {"en_US", 45000 + (13 * 3600 + 5 * 60 + 9) * kSecond, "03/15/2023 01:05:09 PM"},
        {"C", 36526.25, "01/01/2000 06:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        ScopedLocale locale(c.locale);
        EXPECT_EQ(DateTimeToLocaleText(c.value), c.text);
        double back = -1;
        // Every written text must parse back to within a hundredth of a second.
        ASSERT_TRUE(TryLocaleTextToDateTime(c.text, back));
        EXPECT_NEAR(back, c.value, kSecond / 100);
    }
}

TEST(LocaleDateTime, ReadsTextsOfTheLocaleWrittenElsewhereAndRefusesOthers) {
    ScopedLocale locale("nl_NL");
    double value = 0;
    // A Windows updater on Dutch settings writes day and month without leading zeros.
    ASSERT_TRUE(TryLocaleTextToDateTime("15-3-2023 9:05:00", value));
    EXPECT_NEAR(value, 45000 + (9 * 3600 + 5 * 60) * kSecond, kSecond / 100);
    // Refused: an empty text, a word, US form under Dutch settings, day 32 and trailing junk.
    for (const char* bad :
         {"", "gisteren", "03/15/2023 01:05:09 PM", "32-01-2023", "15-03-2023 x"}) {
        SCOPED_TRACE(bad);
        value = 7;
        EXPECT_FALSE(TryLocaleTextToDateTime(bad, value));
    }
}

}  // namespace
}  // namespace tresk
