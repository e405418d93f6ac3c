// Date-time values as the system stores them: a double counting days since 30 December
// 1899 (local time), the time of day as its fraction.
#pragma once

namespace tresk {

struct TDateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Raise EConvertError for a date or time that does not exist.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond = 0);
// Before day 0 the time of day counts away from zero, as date-time values do.
double CombineDateTime(double date, double time);

// Whether the value stands for a moment of the years 1 to 9999, the range Decode takes.
bool IsValidDateTime(double value);
TDateTimeParts DecodeDateTime(double value);
// Local time now, to the millisecond.
double DateTimeNow();

}  // namespace tresk
