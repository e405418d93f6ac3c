// The user's locale from the environment (LC_NUMERIC, LC_TIME), read through locale
// objects of its own so that the process's global locale never changes.
#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/LocaleTimeText.h"
#include "platform/posix/LocaleHandle.h"

namespace tresk::platform {

namespace {

std::string ReadDecimalSeparator() {
    const LocaleHandle loc(LC_NUMERIC_MASK, "");
    if (!loc.valid()) return ".";
    const std::string separator = nl_langinfo_l(RADIXCHAR, loc.get());
    return separator.empty() ? "." : separator;
}

class TimeLocale {
public:
    // The environment's LC_TIME; the C locale when that one is not installed.
    TimeLocale()
        : user_(LC_TIME_MASK, ""),
          fallback_(LC_TIME_MASK, "C"),
          loc_(user_.valid() ? user_.get() : fallback_.get()) {}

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
    LocaleHandle user_;
    LocaleHandle fallback_;
    locale_t loc_;
};

// Making a locale maps its files in and out again, and every look at a folder's lock reads
// a date: each thread keeps the locale for as long as the environment names the same one.
const TimeLocale& CurrentTimeLocale() {
    thread_local std::unique_ptr<TimeLocale> kept;
    thread_local std::string keptFor;
    std::string names = LocaleEnvironment("LC_TIME");
    if (!kept || names != keptFor) {
        kept = std::make_unique<TimeLocale>();
        keptFor = std::move(names);
    }
    return *kept;
}

bool ParseWhole(const std::string& text, const std::string& format, locale_t loc, std::tm& tm) {
    tm = {};
    const char* end = strptime_l(text.c_str(), format.c_str(), &tm, loc);
    if (!end) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

}  // namespace

std::string LocaleDecimalSeparator() {
    // Making a locale maps its files in and out again; sizes and times are formatted for
    // every file of a run, so the answer is kept for as long as the environment's names.
    static std::mutex cacheMutex;
    static std::string cachedNames;
    static std::string cachedSeparator;
    std::string names = LocaleEnvironment("LC_NUMERIC");
    std::lock_guard lock(cacheMutex);
    if (cachedSeparator.empty() || names != cachedNames) {
        cachedSeparator = ReadDecimalSeparator();
        cachedNames = std::move(names);
    }
    return cachedSeparator;
}

std::string LocaleDateTimeText(const std::tm& parts, bool withTime) {
    const TimeLocale& locale = CurrentTimeLocale();
    std::string format = locale.DateFormat();
    if (withTime) format += " " + locale.TimeFormat();
    char buffer[256];
    const size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &parts, locale.get());
    return std::string(buffer, length);
}

bool ParseLocaleDateTime(const std::string& text, std::tm& parts) {
    const TimeLocale& locale = CurrentTimeLocale();
    return ParseWhole(text, locale.DateFormat() + " " + locale.TimeFormat(), locale.get(), parts) ||
           ParseWhole(text, locale.DateFormat(), locale.get(), parts);
}

std::string LocaleDateSeparator() {
    const std::string format = CurrentTimeLocale().DateFormat();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            ++i;
            continue;
        }
        return std::string(1, format[i]);
    }
    return "/";
}

}  // namespace tresk::platform
