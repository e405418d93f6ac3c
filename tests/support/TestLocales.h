// Real locales for tests that read and write the user's date-time texts: compiled once per
// build into a LOCPATH in the build tree from the system's locale sources, then chosen
// through LC_ALL for the life of a ScopedLocale.
#pragma once

#include <string>

namespace tresk::test {

class ScopedLocale {
public:
    // name: "nl_NL", "en_US" (UTF-8) or "C".
    explicit ScopedLocale(const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace tresk::test
