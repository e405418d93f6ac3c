#include "core/locks/LocaleDateTime.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace tresk {

namespace {

// Day 0 of the date-time double, counted from 1 January 1970.
constexpr int64_t kDayZeroFromUnixEpoch = -25569;
constexpr int64_t kMsPerDay = 86400000;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

double Encode(int64_t year, unsigned month, unsigned day, int hour, int minute, int second,
              int64_t ms) {
    const int64_t days = DaysFromCivil(year, month, day) - kDayZeroFromUnixEpoch;
    const int64_t timeMs = ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
    return static_cast<double>(days) + static_cast<double>(timeMs) / kMsPerDay;
}

// The broken-down local time of a date-time value; false when the time part is midnight.
bool Decode(double value, std::tm& tm) {
    auto days = static_cast<int64_t>(std::trunc(value));
    int64_t ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ++days;
        ms -= kMsPerDay;
    }
    const int64_t unixDays = days + kDayZeroFromUnixEpoch;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(unixDays, year, month, day);
    tm = {};
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month) - 1;
    tm.tm_mday = static_cast<int>(day);
    tm.tm_hour = static_cast<int>(ms / 3600000);
    tm.tm_min = static_cast<int>(ms / 60000 % 60);
    tm.tm_sec = static_cast<int>(ms / 1000 % 60);
    tm.tm_wday = static_cast<int>(((unixDays % 7) + 11) % 7);  // 1 January 1970 was a Thursday
    tm.tm_yday = static_cast<int>(unixDays - DaysFromCivil(year, 1, 1));
    return ms != 0;
}

class TimeLocale {
public:
    // The environment's LC_TIME; the C locale when that one is not installed.
    TimeLocale() : loc_(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) {
        if (loc_ == static_cast<locale_t>(nullptr)) {
            loc_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
        }
    }
    ~TimeLocale() {
        if (loc_ != static_cast<locale_t>(nullptr)) freelocale(loc_);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    locale_t get() const { return loc_; }

    // The short date with a four-digit year: a two-digit year would read 1899 back as 1999.
    std::string DateFormat() const {
        const std::string format = nl_langinfo_l(D_FMT, loc_);
        std::string out;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%' || i + 1 == format.size()) {
                out += format[i];
                continue;
            }
            const char conversion = format[++i];
            if (conversion == 'y') {
                out += "%Y";
            } else if (conversion == 'D') {
                out += "%m/%d/%Y";
            } else {
                out += '%';
                out += conversion;
            }
        }
        return out.empty() ? "%m/%d/%Y" : out;
    }

    std::string TimeFormat() const {
        const std::string format = nl_langinfo_l(T_FMT, loc_);
        return format.empty() ? "%H:%M:%S" : format;
    }

private:
    locale_t loc_;
};

bool ParseWhole(const std::string& text, const std::string& format, locale_t loc, std::tm& tm) {
    tm = {};
    const char* end = strptime_l(text.c_str(), format.c_str(), &tm, loc);
    if (!end) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

}  // namespace

double DateTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return Encode(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                  static_cast<unsigned>(local.tm_mday), local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
}

std::string DateTimeToLocaleText(double value) {
    const TimeLocale locale;
    std::tm tm{};
    const bool withTime = Decode(value, tm);
    std::string format = locale.DateFormat();
    if (withTime) format += " " + locale.TimeFormat();
    char buffer[256];
    const size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &tm, locale.get());
    return std::string(buffer, length);
}

bool TryLocaleTextToDateTime(const std::string& text, double& value) {
    const TimeLocale locale;
    std::tm tm{};
    if (!ParseWhole(text, locale.DateFormat() + " " + locale.TimeFormat(), locale.get(), tm) &&
        !ParseWhole(text, locale.DateFormat(), locale.get(), tm)) {
        return false;
    }
    value = Encode(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                   static_cast<unsigned>(tm.tm_mday), tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
    return true;
}

}  // namespace tresk
