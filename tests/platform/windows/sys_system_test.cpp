// The facts about this system that Wine can show: the shell's folders, files held by
// another process, libraries loaded to call their exports, and the interruption event.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <restartmanager.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/FileHolders.h"
#include "platform/Interrupt.h"
#include "platform/Module.h"
#include "platform/OsVersion.h"
#include "platform/SpecialFolder.h"
#include "platform/User.h"
#include "platform/windows/WideText.h"
#include "sys_support.h"

namespace tresk::platform {
namespace {

using std::chrono::milliseconds;

TEST(SpecialFolderOnWindows, TheShellsFoldersExistWithSlashesAndATrailingDelimiter) {
    using enum SpecialFolder;
    for (const SpecialFolder folder :
         {Desktop, StartMenu, Programs, Startup, Personal, AppData, LocalAppData, Fonts, Windows,
          System, Temp, ProgramFiles, CommonFiles, CommonAppData, CommonDocuments}) {
        const std::string path = SpecialFolderPath(folder);
        SCOPED_TRACE(path);
        EXPECT_EQ(path.find('\\'), std::string::npos);
        ASSERT_TRUE(path.ends_with("/"));
        EXPECT_GT(path.size(), 3u);
        EXPECT_TRUE(std::filesystem::is_directory(win::Widen(path)));
    }
    EXPECT_TRUE(SpecialFolderPath(System).ends_with("/system32/") ||
                SpecialFolderPath(System).ends_with("/System32/"));
    EXPECT_EQ(SpecialFolderPath(SystemDrive), "C:/");
    EXPECT_EQ(SpecialFolderPath(ConfigPath), "/");
}

TEST(FileHoldersOnWindows, AFileAnotherProgramHasOpenIsSeenUntilItLetsGo) {
    test::SysTempFolder folder;
    const std::string file = folder.File("held.txt");
    EXPECT_FALSE(OtherProcessHoldsFile(file));
    ChildProcess holder =
        ChildProcess::Start({test::BesideTest("tresk_sys_child.exe"), "hold", file, "30000"});
    // The file exists once the holder's handle is open: it creates the file by opening it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(win::Widen(file))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_TRUE(OtherProcessHoldsFile(file));
    holder.Kill();
    EXPECT_FALSE(OtherProcessHoldsFile(file));
}

// Whether this system's restart manager names the processes that hold a file.
bool RestartManagerNamesHolders(const std::string& file) {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (::RmStartSession(&session, 0, key) != ERROR_SUCCESS) return false;
    const std::wstring path = win::Widen(file);
    LPCWSTR files[] = {path.c_str()};
    RM_PROCESS_INFO found[4];
    UINT needed = 0, count = 4;
    DWORD reasons = 0;
    const bool named =
        ::RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
        ::RmGetList(session, &needed, &count, found, &reasons) == ERROR_SUCCESS && count > 0;
    ::RmEndSession(session);
    return named;
}

TEST(FileHoldersOnWindows, AFileOnlyThisProcessHasOpenIsNotHeldByAnother) {
    test::SysTempFolder folder;
    const std::string file = folder.File("own.txt");
    const HANDLE own =
        ::CreateFileW(win::Widen(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(own, INVALID_HANDLE_VALUE);
    if (!RestartManagerNamesHolders(file)) {
        ::CloseHandle(own);
        GTEST_SKIP() << "the restart manager names no holder here (Wine's names none)";
    }
    const bool held = OtherProcessHoldsFile(file);
    ::CloseHandle(own);
    EXPECT_FALSE(held);
}

TEST(ModuleOnWindows, ALoadedLibrarysExportsAreCalled) {
    const Module module(test::BesideTest("tresk_sys_module.dll"));
    ASSERT_TRUE(module.Loaded()) << module.Error();
    const auto answer = reinterpret_cast<int (*)()>(module.Find("TreskAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(module.Find("NotExported"), nullptr);

    const Module missing(test::BesideTest("tresk_no_such_module.dll"));
    EXPECT_FALSE(missing.Loaded());
    EXPECT_FALSE(missing.Error().empty());
    EXPECT_EQ(missing.Find("TreskAnswer"), nullptr);
}

TEST(InterruptOnWindows, AConsoleControlEventWakesTheWaitOnce) {
    const int source = InstallInterruptPipe();
    ASSERT_GE(source, 0);
    EXPECT_FALSE(ConsumeInterrupt(source));
    // The event goes to the processes of a console: Wine gives one only to a program started
    // from a terminal.
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        GTEST_SKIP() << "no console to send the event to (error " << ::GetLastError() << ")";
    }
    // Cut short by the event, not its time, whichever thread the handler runs on.
    const auto started = std::chrono::steady_clock::now();
    WaitForInterrupt(source, 20000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(InterruptRequested());
    EXPECT_TRUE(ConsumeInterrupt(source));
    EXPECT_FALSE(ConsumeInterrupt(source));
}

TEST(SystemFactsOnWindows, TheVersionRecordIsTheNtFamilysAndTheUserHasAName) {
    const OsVersionRecord record = CurrentOsVersion();
    EXPECT_EQ(record.platformId, 2u);
    EXPECT_GE(record.major, 6u);
    EXPECT_GT(record.build, 0u);
    EXPECT_FALSE(record.prettyName.empty());
    EXPECT_FALSE(LoginName().empty());
    // Wine runs every program with the Administrators group in its token.
    EXPECT_TRUE(IsAdministrator());
}

}  // namespace
}  // namespace tresk::platform
