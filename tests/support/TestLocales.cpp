#include "support/TestLocales.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include "support/TempDir.h"

namespace tresk::test {

namespace {

const std::string& LocaleFolder() {
    static const std::unique_ptr<TempDir> folder = std::make_unique<TempDir>();
    return folder->path();
}

std::string Compiled(const std::string& name) {
    if (name == "C") return "C";
    static std::map<std::string, std::string> done;
    auto found = done.find(name);
    if (found != done.end()) return found->second;
    const std::string full = name + ".UTF-8";
    const std::string command =
        "localedef -i " + name + " -f UTF-8 '" + LocaleFolder() + full + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("localedef could not compile " + name + " (package locales)");
    }
    done[name] = full;
    return full;
}

}  // namespace

ScopedLocale::ScopedLocale(const std::string& name) {
    const std::string locale = Compiled(name);
    if (const char* value = std::getenv("LC_ALL")) {
        previous_ = value;
        hadPrevious_ = true;
    }
    setenv("LOCPATH", LocaleFolder().c_str(), 1);
    setenv("LC_ALL", locale.c_str(), 1);
}

ScopedLocale::~ScopedLocale() {
    if (hadPrevious_) {
        setenv("LC_ALL", previous_.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

}  // namespace tresk::test

// glibc's newlocale does not free its copy of LOCPATH, which only these tests set.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}
