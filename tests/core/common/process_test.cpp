/*
 * Checks starting other programs: the exit code, start failure or timeout from ExecAndWait, and
 * ShellExecuteAndWait. For the latter it checks calling a pump while waiting, ending the program
 * when that pump throws, and resolving a relative program against the current folder. It also
 * checks the process list and the search for a switch on the command line.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "core/common/u_Utility.h"
#include "support/Overrides.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

TEST(Process, ExecAndWaitReturnsExitCodeOrStartError) {
    EXPECT_EQ(TUtility::ExecAndWait("sh -c \"exit 7\"", TShowWindow::swHide, kInfiniteWait), 7);
    // A program that cannot start gives an error number, 2 here, and one still running when the
    // wait runs out gives kStillActive.
    EXPECT_EQ(TUtility::ExecAndWait("/nonexistent/prog", TShowWindow::swHide, 1000), 2);
    EXPECT_EQ(TUtility::ExecAndWait("sleep 5", TShowWindow::swHide, 50), kStillActive);
}

TEST(Process, ShellExecuteWaitsAndHandlesMessagesMeanwhile) {
    test::TempDir dir;
    int pumped = 0;
    TUtility::ShellExecuteAndWait(
        "/bin/sh", "-c \"sleep 0.2; echo done > " + dir.file("out") + "\"", [&] { ++pumped; });
    EXPECT_EQ(test::ReadFileBytes(dir.file("out")), "done\n");
    EXPECT_GT(pumped, 0);
}

TEST(Process, ShellExecuteEndsTheProgramWhenThePumpThrows) {
    test::TempDir dir;
    const auto throwOnceStarted = [&] {
        // Throws only once the shell has written its pid, so the program is known to be running.
        if (std::filesystem::exists(dir.file("pid"))) throw std::runtime_error("pump failed");
    };
    // The pid is renamed into place so it is whole when seen, and exec lets sleep keep that pid.
    EXPECT_THROW(TUtility::ShellExecuteAndWait("/bin/sh",
                                               "-c \"echo $$ > " + dir.file("pid.tmp") + "; mv " +
                                                   dir.file("pid.tmp") + " " + dir.file("pid") +
                                                   "; exec sleep 30\"",
                                               throwOnceStarted),
                 std::runtime_error);
    const pid_t pid = std::stoi(test::ReadFileBytes(dir.file("pid")));
    // Neither running nor left as a zombie.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, ShellExecuteStartsARelativeProgramFromOurFolder) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    test::WriteFileBytes(dir.file("sub/prog.sh"), "#!/bin/sh\npwd > out\n");
    std::filesystem::permissions(dir.file("sub/prog.sh"), std::filesystem::perms::owner_all);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The backslash is taken as a folder separator, and the script is found relative to dir.
    TUtility::ShellExecuteAndWait("sub\\prog.sh", "");
    std::filesystem::current_path(previous);
    // It ran in its own folder, found through the name relative to ours.
    EXPECT_EQ(test::ReadFileBytes(dir.file("sub/out")),
              std::filesystem::canonical(dir.file("sub")).string() + "\n");
}

TEST(Process, ProcessListHoldsOurOwnProgram) {
    std::vector<std::string> list;
    TUtility::GetProcessList(list);
    EXPECT_NE(std::find(list.begin(), list.end(), "test_core_common"), list.end());
}

TEST(Process, HasSwitchLooksForTheTextAnywhere) {
    test::ScopedCommandLineParams params({"/NoUpdates", "x"});
    // Case is ignored, the surrounding spaces are not part of the text, and a part of /NoUpdates
    // is enough.
    EXPECT_TRUE(TUtility::HasSwitch(" noupdate "));
    EXPECT_TRUE(TUtility::HasSwitch(""));
    EXPECT_FALSE(TUtility::HasSwitch("other"));
    params.Change({"plain"});
    // With only "plain" even the empty text does not match.
    EXPECT_FALSE(TUtility::HasSwitch(""));
}

}  // namespace
}  // namespace tresk
