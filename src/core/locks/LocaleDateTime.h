// Date-times as the lock file keeps them: a double of days since 30 December 1899 (local
// time), written and read as text in the user's locale (platform/LocaleTimeText.h).
#pragma once

#include <string>

#include "core/common/u_DateTime.h"

namespace tresk {

// The locale's short date, then its long time; the time is left out at exactly midnight.
// The year is always written with four digits so that the text reads back as it was meant.
std::string DateTimeToLocaleText(double value);

// Reads what DateTimeToLocaleText writes (date and time, or the date alone); false when the
// text does not fit the locale's forms.
bool TryLocaleTextToDateTime(const std::string& text, double& value);

// The separator of the locale's short date ("-" for Dutch, "/" for the C locale).
std::string LocaleDateSeparator();

}  // namespace tresk
