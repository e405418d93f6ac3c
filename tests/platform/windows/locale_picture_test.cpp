// Dates and times by the Windows regional settings' pictures: written, read back, and the
// forms the user's locale gives (whatever Wine's locale is) round-tripping.
#include "platform/windows/LocalePicture.h"

#include <gtest/gtest.h>

#include "platform/LocaleTimeText.h"

namespace tresk::platform {
namespace {

// The day list starts with Monday, while std::tm counts tm_wday from Sunday. The "Tuesday"
// expected below for tm_wday 2 therefore only holds if the lookup shifts the index by one. Each
// short name is the first three letters of its full name.
LocaleNames EnglishNames() {
    LocaleNames names;
    names.months = {"January", "February", "March",     "April",   "May",      "June",
                    "July",    "August",   "September", "October", "November", "December"};
    for (size_t i = 0; i < 12; ++i) names.shortMonths[i] = names.months[i].substr(0, 3);
    names.days = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (size_t i = 0; i < 7; ++i) names.shortDays[i] = names.days[i].substr(0, 3);
    names.am = "AM";
    names.pm = "PM";
    return names;
}

// 5 March 2024 (a Tuesday), 14:07:09.
std::tm Moment() {
    // std::tm counts tm_year from 1900 (124 gives 2024), tm_mon from 0 (2 gives March) and tm_wday
    // from Sunday (2 gives Tuesday).
    std::tm parts{};
    parts.tm_year = 124;
    parts.tm_mon = 2;
    parts.tm_mday = 5;
    parts.tm_wday = 2;
    parts.tm_hour = 14;
    parts.tm_min = 7;
    parts.tm_sec = 9;
    return parts;
}

// Each picture is written and then parsed back from the expected text. pos must end at the text's
// length, so the parse has to consume every character.
TEST(LocalePictureTest, WritesAndReadsBackEachForm) {
    const struct {
        const char* picture;
        const char* text;
    } cases[] = {
        {"d-M-yyyy", "5-3-2024"},
        {"dd/MM/yyyy", "05/03/2024"},
        {"yyyy'.'MM'.'dd", "2024.03.05"},
        {"dddd d MMMM yyyy", "Tuesday 5 March 2024"},
        {"ddd dd MMM yyyy", "Tue 05 Mar 2024"},
        {"H:mm:ss", "14:07:09"},
        {"hh:mm:ss tt", "02:07:09 PM"},
        {"h:mm t", "2:07 P"},
        {"'at' HH'h'mm", "at 14h07"},
    };
    const LocaleNames names = EnglishNames();
    const std::tm moment = Moment();
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPicture(c.picture, moment, names), c.text) << c.picture;
        // ParsePicture starts reading at pos and advances it, so both start fresh for every case.
        std::tm read{};
        size_t pos = 0;
        ASSERT_TRUE(ParsePicture(c.picture, c.text, pos, read, names)) << c.picture;
        EXPECT_EQ(pos, std::string(c.text).size()) << c.picture;
        const std::string picture = c.picture;
        // Pictures with a 'y' are checked on the date fields. The rest are checked only on hour
        // and minute, so "h:mm t" reading "2:07 P" must still yield hour 14.
        if (picture.find('y') != std::string::npos) {
            EXPECT_EQ(read.tm_year, moment.tm_year) << c.picture;
            EXPECT_EQ(read.tm_mon, moment.tm_mon) << c.picture;
            EXPECT_EQ(read.tm_mday, moment.tm_mday) << c.picture;
        } else {
            EXPECT_EQ(read.tm_hour, moment.tm_hour) << c.picture;
            EXPECT_EQ(read.tm_min, moment.tm_min) << c.picture;
        }
    }
}

TEST(LocalePictureTest, TwelveOClockAndMismatches) {
    const LocaleNames names = EnglishNames();
    std::tm read{};
    size_t pos = 0;
    // On the 12-hour clock, 12 AM maps to hour 0 and 12 PM stays 12.
    ASSERT_TRUE(ParsePicture("h:mm tt", "12:30 AM", pos, read, names));
    EXPECT_EQ(read.tm_hour, 0);
    pos = 0;
    ASSERT_TRUE(ParsePicture("h:mm tt", "12:30 PM", pos, read, names));
    EXPECT_EQ(read.tm_hour, 12);
    // Each of these fails in a different way: the wrong separator, a letter where the month digits
    // go, a missing day, and a month name where digits are expected. pos is reset each time
    // because a failed parse may have advanced it.
    for (const char* wrong : {"5/3/2024", "5-x-2024", "-3-2024", "5-Maart-2024"}) {
        pos = 0;
        EXPECT_FALSE(ParsePicture("d-M-yyyy", wrong, pos, read, names)) << wrong;
    }
}

TEST(LocalePictureTest, YearsGetFourDigitsAndTheSeparatorIsTheFirstLiteral) {
    // Any run of y becomes yyyy, and literal text is put in quotes. In the second case the quoted
    // 'y''s' keeps its doubled quote and stays literal.
    EXPECT_EQ(FourDigitYears("d-M-yy"), "d'-'M'-'yyyy");
    EXPECT_EQ(FourDigitYears("y 'y''s' yyyy"), "yyyy' y''s 'yyyy");
    EXPECT_EQ(PictureSeparator("dd.MM.yyyy"), ".");
    EXPECT_EQ(PictureSeparator("yyyy'-'MM'-'dd"), "-");
    // With no literal in the picture, the separator falls back to "/".
    EXPECT_EQ(PictureSeparator("ddMMyyyy"), "/");
}

// The result depends on the user's locale, so the test checks only what round-trips. A date-only
// text reads back with hour 0, surrounding spaces are accepted, and text with no date fails.
TEST(LocalePictureTest, TheUsersLocaleReadsBackWhatItWrote) {
    std::tm moment = Moment();
    const std::string withTime = LocaleDateTimeText(moment, true);
    const std::string dateOnly = LocaleDateTimeText(moment, false);
    EXPECT_NE(withTime.find("2024"), std::string::npos) << withTime;
    EXPECT_NE(dateOnly.find(LocaleDateSeparator()), std::string::npos) << dateOnly;
    std::tm read{};
    ASSERT_TRUE(ParseLocaleDateTime(withTime, read)) << withTime;
    EXPECT_EQ(read.tm_year, moment.tm_year);
    EXPECT_EQ(read.tm_mon, moment.tm_mon);
    EXPECT_EQ(read.tm_mday, moment.tm_mday);
    EXPECT_EQ(read.tm_hour, moment.tm_hour);
    EXPECT_EQ(read.tm_min, moment.tm_min);
    ASSERT_TRUE(ParseLocaleDateTime(" " + dateOnly + " ", read)) << dateOnly;
    EXPECT_EQ(read.tm_mday, moment.tm_mday);
    EXPECT_EQ(read.tm_hour, 0);
    EXPECT_FALSE(ParseLocaleDateTime("no date", read));
}

}  // namespace
}  // namespace tresk::platform
