// An owned locale object (newlocale/freelocale), for reading the user's locale without
// ever changing the process's global one.
#pragma once

#include <locale.h>

#include <cstdlib>
#include <string>

namespace tresk::platform {

// The environment variables newlocale reads for one category (e.g. "LC_TIME"): while they
// stay the same, so does the locale it makes, and a locale made earlier can be kept.
inline std::string LocaleEnvironment(const char* categoryVariable) {
    std::string names;
    for (const char* name : {"LC_ALL", categoryVariable, "LANG", "LOCPATH"}) {
        const char* value = std::getenv(name);
        names += value ? value : "";
        names += '\0';
    }
    return names;
}

class LocaleHandle {
public:
    // name "" is the environment's locale for the categories of mask.
    LocaleHandle(int mask, const char* name)
        : loc_(newlocale(mask, name, static_cast<locale_t>(nullptr))) {}
    ~LocaleHandle() {
        if (valid()) freelocale(loc_);
    }
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;

    bool valid() const { return loc_ != static_cast<locale_t>(nullptr); }
    locale_t get() const { return loc_; }

private:
    locale_t loc_;
};

}  // namespace tresk::platform
