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
        return ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\TreskTest\\Module", L"Registered",
                              RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
               value == 1;
    };
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TreskTest\\Module");
    TRegServer server;
    EXPECT_TRUE(server.Register(platform::test::BesideTest("tresk_sys_module.dll")));
    EXPECT_TRUE(registered());
    EXPECT_TRUE(server.Unregister(platform::test::BesideTest("tresk_sys_module.dll")));
    EXPECT_FALSE(registered());
}

}  // namespace
}  // namespace tresk
