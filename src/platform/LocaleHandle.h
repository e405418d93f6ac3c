// An owned locale object (newlocale/freelocale), for reading the user's locale without
// ever changing the process's global one.
#pragma once

#include <locale.h>

namespace tresk::platform {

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
