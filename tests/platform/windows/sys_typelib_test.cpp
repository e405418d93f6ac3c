// Type libraries registered by the system's own functions: the library's key appears with
// the file's path in Windows form, goes again on unregistration, and a file that is no type
// library is refused with the system's result.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "platform/SystemTypeLibraries.h"
#include "platform/windows/WideText.h"
#include "sys_support.h"

namespace tresk::platform {
namespace {

constexpr const wchar_t* kVersionKey =
    L"Software\\Classes\\TypeLib\\{5E1A7C42-7D3B-4F10-9A61-2B8E4C0D9F31}\\1.2";

bool VersionKeyExists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

TEST(TypeLibrariesOnWindows, RegistrationRecordsTheFileAndUnregistrationRemovesIt) {
    const std::string file = test::BesideTest("sys_types.tlb");
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVersionKey);
    ASSERT_EQ(RegisterTypeLibraryWithSystem(file, "", false), 0);
    ASSERT_TRUE(VersionKeyExists());
    wchar_t recorded[MAX_PATH];
    DWORD size = sizeof recorded;
    ASSERT_EQ(
        ::RegGetValueW(HKEY_LOCAL_MACHINE, (std::wstring(kVersionKey) + L"\\0\\win64").c_str(),
                       nullptr, RRF_RT_REG_SZ, nullptr, recorded, &size),
        ERROR_SUCCESS);
    std::wstring windowsForm = win::Widen(file);
    for (wchar_t& c : windowsForm) {
        if (c == L'/') c = L'\\';
    }
    EXPECT_EQ(std::wstring(recorded), windowsForm);

    EXPECT_EQ(RegisterTypeLibraryWithSystem(file, "", true), 0);
    EXPECT_FALSE(VersionKeyExists());
}

TEST(TypeLibrariesOnWindows, AFileThatIsNoTypeLibraryIsRefused) {
    test::SysTempFolder folder;
    const std::string file = folder.File("not.tlb");
    std::ofstream(std::filesystem::path(win::Widen(file))) << "not a type library";
    const auto result = RegisterTypeLibraryWithSystem(file, "", false);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(FAILED(*result));
}

}  // namespace
}  // namespace tresk::platform
