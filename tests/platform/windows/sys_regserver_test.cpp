// Self-registration of a library on Windows: the server is loaded and its entry points run.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/comreg/u_RegServer.h"
#include "sys_support.h"

namespace tresk {
namespace {

TEST(ModuleOnWindows, SelfRegistrationRunsTheLibrarysEntryPoints) {
    const auto registered = [] {
        DWORD value = 0, size = sizeof value;
        // This is true only when the value the module's registration writes exists and holds 1.
        return ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\TreskTest\\Module", L"Registered",
                              RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
               value == 1;
    };
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TreskTest\\Module");
    // The value was cleared just before, so registered() can only turn true through Register.
    TRegServer server;
    EXPECT_TRUE(server.Register(platform::test::BesideTest("tresk_sys_module.dll")));
    EXPECT_TRUE(registered());
    // Unregister runs the library's other entry point, which must remove the value again.
    EXPECT_TRUE(server.Unregister(platform::test::BesideTest("tresk_sys_module.dll")));
    EXPECT_FALSE(registered());
}

TEST(RegServerOnWindows, TypeLibrariesAreRegisteredByTheSystem) {
    const wchar_t* versionKey =
        L"Software\\Classes\\TypeLib\\{5E1A7C42-7D3B-4F10-9A61-2B8E4C0D9F31}\\1.2";
    // The check is only whether the type library's version key exists under HKEY_LOCAL_MACHINE.
    const auto registered = [versionKey] {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, versionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        ::RegCloseKey(key);
        return true;
    };
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, versionKey);
    // The version key was deleted just before, so only Register can make it exist.
    TRegServer server;
    EXPECT_TRUE(server.Register(platform::test::BesideTest("sys_types.tlb")));
    EXPECT_TRUE(registered());
    EXPECT_TRUE(server.Unregister(platform::test::BesideTest("sys_types.tlb")));
    EXPECT_FALSE(registered());
}

}  // namespace
}  // namespace tresk
