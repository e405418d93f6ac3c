// Dates and times written and read by a Windows date or time picture ("d-M-yyyy",
// "h:mm:ss tt"): the forms the user's regional settings give for short dates and times.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>

namespace tresk::platform {

// The locale's words a picture may use (UTF-8).
struct LocaleNames {
    std::array<std::string, 12> months, shortMonths;
    std::array<std::string, 7> days, shortDays;  // Monday first, as Windows counts them
    std::string am, pm;
};

// The picture with every year of one or two digits ("y", "yy") written with four.
std::string FourDigitYears(std::string_view picture);

std::string FormatPicture(std::string_view picture, const std::tm& parts, const LocaleNames& names);

// Reads text from pos on by the picture and advances pos past it; fills the fields the
// picture holds. A space in the picture stands for any run of white space, also none.
bool ParsePicture(std::string_view picture, std::string_view text, size_t& pos, std::tm& parts,
                  const LocaleNames& names);

// The first character of the picture that is not part of a field ("/" when none is).
std::string PictureSeparator(std::string_view picture);

}  // namespace tresk::platform
