#include "support/TestLocales.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tresk::test {

namespace {

// In the build tree, so that the test processes of one build compile each locale once
// (ctest starts one process per case).
const std::string& LocaleFolder() {
    static const std::string folder = [] {
        const std::string path = std::string(TRESK_BINARY_DIR) + "/test_locales/";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::string Compiled(const std::string& name) {
    if (name == "C") return "C";
    const std::string full = name + ".UTF-8";
    const std::string target = LocaleFolder() + full;
    if (std::filesystem::exists(target + "/LC_CTYPE")) return full;
    // Compiled beside the target and renamed into place, so that a process running at the
    // same time sees either no locale or a whole one.
    std::string staging = target + ".XXXXXX";
    if (!mkdtemp(staging.data())) throw std::runtime_error("mkdtemp failed for " + target);
    const std::string command =
        "localedef -i " + name + " -f UTF-8 '" + staging + "' >/dev/null 2>&1";
    const bool compiled = std::system(command.c_str()) == 0;
    if (compiled && std::rename(staging.c_str(), target.c_str()) == 0) return full;
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    if (!compiled) {
        throw std::runtime_error("localedef could not compile " + name + " (package locales)");
    }
    return full;  // another process put its copy in place first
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
