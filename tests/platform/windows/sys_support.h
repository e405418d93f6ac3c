// What the Windows tests of the system units share: the helper files built beside the test
// program, and a temporary folder that goes with the test.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/Program.h"
#include "platform/windows/WideText.h"

namespace tresk::platform::test {

// A file built beside this test program.
inline std::string BesideTest(const std::string& name) {
    const std::string self = ProgramPath();
    return self.substr(0, self.rfind('/') + 1) + name;
}

class SysTempFolder {
public:
    SysTempFolder() {
        wchar_t base[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, base);
        path_ = std::filesystem::path(base) /
                (L"tresk-sys-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++count_));
        std::filesystem::create_directories(path_);
    }
    ~SysTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SysTempFolder(const SysTempFolder&) = delete;
    SysTempFolder& operator=(const SysTempFolder&) = delete;

    // A name inside, with "/" as delimiter as the program's paths have.
    std::string File(const std::string& name) const {
        return win::NarrowPath(path_.wstring()) + "/" + name;
    }

private:
    static inline int count_ = 0;
    std::filesystem::path path_;
};

}  // namespace tresk::platform::test
