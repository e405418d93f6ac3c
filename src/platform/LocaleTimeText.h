// Dates and times as text in the user's locale, without changing the process's global
// locale: the short date (its year always with four digits), then the long time.
#pragma once

#include <ctime>
#include <string>

namespace tresk::platform {

// The date of parts, followed by its time when withTime. Reads tm_year, tm_mon, tm_mday,
// tm_wday, tm_yday and the time fields.
std::string LocaleDateTimeText(const std::tm& parts, bool withTime);

// Reads what LocaleDateTimeText writes, with or without the time (then midnight), white
// space around it allowed; false when the text does not fit the locale's forms. Fills
// tm_year, tm_mon, tm_mday and the time fields.
bool ParseLocaleDateTime(const std::string& text, std::tm& parts);

// The separator of the locale's short date ("-" for Dutch, "/" for the C locale).
std::string LocaleDateSeparator();

}  // namespace tresk::platform
