// Programs started on Windows: exit codes, the time-out, arguments that arrive exactly as
// given (spaces, quotes, backslashes, characters outside the code page), and the process
// list and program path that name the files really running.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ChildProcess.h"
#include "platform/Exception.h"
#include "platform/Process.h"
#include "platform/Program.h"
#include "platform/windows/WideText.h"
#include "sys_support.h"

namespace tresk::platform {
namespace {

using std::chrono::milliseconds;

// This is the helper program built beside the test. Its first argument picks what it does: "exit",
// "sleep", "args" or "hold".
std::string Child() {
    return test::BesideTest("tresk_sys_child.exe");
}

TEST(ChildProcessOnWindows, WaitGivesTheExitCodeOrNothingAtTheTimeOut) {
    // The codes 255 and 1000 check that Wait and ExitCode give back codes above one byte
    // unchanged.
    for (const int code : {0, 3, 255, 1000}) {
        ChildProcess child = ChildProcess::Start({Child(), "exit", std::to_string(code)});
        EXPECT_GT(child.Pid(), 0);
        EXPECT_EQ(child.Wait(std::nullopt), code);
        EXPECT_EQ(child.ExitCode(), code);
    }
    ChildProcess sleeper = ChildProcess::Start({Child(), "sleep", "30000"});
    const auto started = std::chrono::steady_clock::now();
    // The child sleeps for 30 s, so 50 ms always runs out first. Wait then gives nothing, and
    // ExitCode stays empty.
    EXPECT_EQ(sleeper.Wait(milliseconds(50)), std::nullopt);
    EXPECT_FALSE(sleeper.ExitCode());
    // Kill reports the ended child as 128 + 9, not as an exit code of the child's own.
    EXPECT_EQ(sleeper.Kill(), 128 + 9);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(ChildProcessOnWindows, TheOwnerLeavingEndsARunningChild) {
    HANDLE watch = nullptr;
    {
        ChildProcess child = ChildProcess::Start({Child(), "sleep", "30000"});
        // The handle is opened while the child runs, so its end can still be seen after the
        // ChildProcess is destroyed at the close of the block.
        watch = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child.Pid()));
        ASSERT_NE(watch, nullptr);
    }
    // Ended by the destructor: no window to ask, so killed at once.
    EXPECT_EQ(::WaitForSingleObject(watch, 0), WAIT_OBJECT_0);
    ::CloseHandle(watch);
}

TEST(ChildProcessOnWindows, AProgramThatCannotStartRaisesTheSystemsCode) {
    try {
        // A program that cannot be found raises EOSError carrying the Windows error code itself.
        // An empty argument list also raises EOSError.
        ChildProcess::Start({test::BesideTest("tresk_no_such_program.exe")});
        FAIL() << "started";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_THROW(ChildProcess::Start({}), EOSError);
}

TEST(ChildProcessOnWindows, ArgumentsArriveAsGiven) {
    test::SysTempFolder folder;
    const std::string out = folder.File("args ü.txt");
    // The arguments cover quoting rules: an empty one, embedded quotes, backslashes before a
    // quote, a trailing backslash, a tab, and characters outside the code page. The child writes
    // each argument on its own line.
    const std::vector<std::string> args = {
        "plain",           "two words", "",     "say \"hi\"", "C:\\my dir\\",
        "back\\\\\"slash", "Grüße €",   "日本", "tab\there",  "ends in two\\\\"};
    std::vector<std::string> argv = {Child(), "args", out};
    argv.insert(argv.end(), args.begin(), args.end());
    // The second argument is the folder the child starts in. File("") gives the folder's path
    // ending in "/".
    ChildProcess child = ChildProcess::Start(argv, folder.File(""));
    ASSERT_EQ(child.Wait(std::nullopt), 0);
    // The file is opened through its wide name, because "ü" in it must survive whatever the code
    // page is.
    std::ifstream in(std::filesystem::path(win::Widen(out)), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string expected;
    for (const auto& arg : args) expected += arg + "\n";
    EXPECT_EQ(text.str(), expected);
}

TEST(ProgramOnWindows, ThePathAndTheProcessListNameThisProgramsFile) {
    const std::string path = ProgramPath();
    EXPECT_TRUE(path.ends_with("/test_platform_windows.exe")) << path;
    EXPECT_EQ(path.find('\\'), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(win::Widen(path)));

    const auto running = [](const std::string& name) {
        const auto names = RunningProcessNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(running("test_platform_windows.exe"));
    // The child is not listed before it starts. Once started, it is listed, and it is ended when
    // it goes out of scope.
    EXPECT_FALSE(running("tresk_sys_child.exe"));
    ChildProcess child = ChildProcess::Start({Child(), "sleep", "30000"});
    EXPECT_TRUE(running("tresk_sys_child.exe"));
}

}  // namespace
}  // namespace tresk::platform
