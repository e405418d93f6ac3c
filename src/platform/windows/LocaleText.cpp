// The user's regional settings (GetLocaleInfoEx), read afresh on every call, as Windows
// programs see a change in the control panel at once.
#include <windows.h>

#include <string>

#include "platform/Clock.h"
#include "platform/LocaleTimeText.h"
#include "platform/Text.h"
#include "platform/windows/LocalePicture.h"

namespace tresk::platform {

namespace {

// GetLocaleInfoEx counts the terminating zero and returns 0 on failure. A length of 1 or less
// covers both a failure and an empty value, and in either case the fallback is used. A value
// longer than 128 units also fails.
std::string LocaleInfo(LCTYPE type, const char* fallback) {
    wchar_t text[128];
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 128);
    if (length <= 1) return fallback;
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text),
                                           static_cast<size_t>(length - 1)));
}

LocaleNames UserLocaleNames() {
    LocaleNames names;
    // The month and day constants follow one another, so adding i walks through them. Day 1 is
    // Monday, which matches the order of LocaleNames.
    for (LCTYPE i = 0; i < 12; ++i) {
        names.months[i] = LocaleInfo(LOCALE_SMONTHNAME1 + i, "");
        names.shortMonths[i] = LocaleInfo(LOCALE_SABBREVMONTHNAME1 + i, "");
    }
    for (LCTYPE i = 0; i < 7; ++i) {
        names.days[i] = LocaleInfo(LOCALE_SDAYNAME1 + i, "");
        names.shortDays[i] = LocaleInfo(LOCALE_SABBREVDAYNAME1 + i, "");
    }
    names.am = LocaleInfo(LOCALE_S1159, "");
    names.pm = LocaleInfo(LOCALE_S2359, "");
    return names;
}

// The short date with a four-digit year: a two-digit year would read 1899 back as 1999.
std::string DatePicture() {
    return FourDigitYears(LocaleInfo(LOCALE_SSHORTDATE, "M/d/yyyy"));
}

std::string TimePicture() {
    return LocaleInfo(LOCALE_STIMEFORMAT, "HH:mm:ss");
}

bool ParseWhole(const std::string& text, const std::string& picture, const LocaleNames& names,
                std::tm& parts) {
    // parts is cleared so that fields missing from the picture are zero, and a failed first
    // attempt leaves nothing behind for the second.
    parts = {};
    // Spaces and tabs may stand before and after the text, but everything between them must match
    // the picture.
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (!ParsePicture(picture, text, pos, parts, names)) return false;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos == text.size();
}

}  // namespace

std::string LocaleDecimalSeparator() {
    return LocaleInfo(LOCALE_SDECIMAL, ".");
}

std::string LocaleDateTimeText(const std::tm& parts, bool withTime) {
    std::string picture = DatePicture();
    // The joining space in the picture accepts any run of white space when the text is read back.
    if (withTime) picture += " " + TimePicture();
    return FormatPicture(picture, parts, UserLocaleNames());
}

bool ParseLocaleDateTime(const std::string& text, std::tm& parts) {
    const LocaleNames names = UserLocaleNames();
    const std::string date = DatePicture();
    // Date and time are tried first. Text that holds only a date falls through to the date picture
    // alone.
    return ParseWhole(text, date + " " + TimePicture(), names, parts) ||
           ParseWhole(text, date, names, parts);
}

std::string LocaleDateSeparator() {
    return PictureSeparator(DatePicture());
}

}  // namespace tresk::platform
