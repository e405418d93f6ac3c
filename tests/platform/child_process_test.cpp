// Children started through ChildProcess: exit codes, time-outs, and that every way of
// leaving one (destructor, a throwing wait callback, a failed wait, detaching) leaves
// neither a running program nor a zombie behind.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Exception.h"

namespace tresk::platform {
namespace {

using std::chrono::milliseconds;

// Neither running nor a zombie: nothing has that pid any more.
bool Gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool GoneWithin(pid_t pid, milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Gone(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

TEST(ChildProcess, WaitGivesTheExitCodeOrNothingAtTheTimeOut) {
    struct Case {
        std::vector<std::string> argv;
        int exitCode;
    };
    const Case cases[] = {
        {{"sh", "-c", "exit 7"}, 7},
        {{"true"}, 0},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        ChildProcess child = ChildProcess::Start(c.argv);
        EXPECT_EQ(child.Wait(std::nullopt), c.exitCode);
        EXPECT_EQ(child.ExitCode(), c.exitCode);
        EXPECT_TRUE(Gone(child.Pid()));
    }

    ChildProcess sleeper = ChildProcess::Start({"sleep", "30"});
    int looks = 0;
    EXPECT_EQ(sleeper.Wait(milliseconds(50), milliseconds(5), [&] { ++looks; }), std::nullopt);
    EXPECT_GT(looks, 0);
    EXPECT_EQ(sleeper.Kill(), 128 + SIGKILL);
    EXPECT_TRUE(Gone(sleeper.Pid()));
}

TEST(ChildProcess, AProgramThatCannotStartRaisesTheSystemsCode) {
    try {
        ChildProcess::Start({"/nonexistent/program"});
        FAIL() << "started";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(e.Message(), "Cannot start \"/nonexistent/program\": No such file or directory");
    }
    EXPECT_THROW(ChildProcess::Start({}), EOSError);
}

TEST(ChildProcess, TheOwnerLeavingEndsAndReapsARunningChild) {
    pid_t obeys = -1;
    {
        ChildProcess child = ChildProcess::Start({"sleep", "30"});
        obeys = child.Pid();
    }
    EXPECT_TRUE(Gone(obeys));

    // A program that ignores SIGTERM is killed once the grace has passed, long before it
    // would have ended by itself.
    const std::chrono::seconds life(30);
    pid_t ignores = -1;
    const auto start = std::chrono::steady_clock::now();
    {
        ChildProcess child = ChildProcess::Start(
            {"sh", "-c", "trap '' TERM; exec sleep " + std::to_string(life.count())});
        child.SetEndGrace(milliseconds(100));
        ignores = child.Pid();
        std::this_thread::sleep_for(milliseconds(50));  // lets the shell set its trap
        EXPECT_EQ(child.End(), 128 + SIGKILL);
    }
    EXPECT_TRUE(Gone(ignores));
    EXPECT_LT(std::chrono::steady_clock::now() - start, life / 10);

    // Assigning another child ends the one held before.
    ChildProcess held = ChildProcess::Start({"sleep", "30"});
    const pid_t first = held.Pid();
    held = ChildProcess::Start({"sleep", "30"});
    EXPECT_TRUE(Gone(first));
    EXPECT_FALSE(Gone(held.Pid()));
}

TEST(ChildProcess, AnExceptionBetweenSlicesLeavesNoChildBehind) {
    pid_t pid = -1;
    const auto waitAndThrow = [&] {
        ChildProcess child = ChildProcess::Start({"sleep", "30"});
        pid = child.Pid();
        child.Wait(std::nullopt, milliseconds(5), [] { throw std::runtime_error("pump failed"); });
    };
    EXPECT_THROW(waitAndThrow(), std::runtime_error);
    EXPECT_TRUE(Gone(pid));
}

TEST(ChildProcess, AFailedWaitIsAFailureAndNotAnExit) {
    ChildProcess child = ChildProcess::Start({"true"});
    int status = 0;
    ASSERT_EQ(::waitpid(child.Pid(), &status, 0), child.Pid());  // reaped behind its back
    try {
        child.Wait(std::nullopt);
        FAIL() << "the wait succeeded";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ECHILD);
    }
    EXPECT_EQ(child.ExitCode(), std::nullopt);
    EXPECT_EQ(child.Pid(), -1);  // its pid may belong to another process by now
}

TEST(ChildProcess, ADetachedProgramRunsOnAndLeavesNoZombie) {
    ChildProcess child = ChildProcess::Start({"sleep", "0.2"});
    const pid_t pid = child.Pid();
    child.Detach();
    EXPECT_EQ(child.Pid(), -1);
    EXPECT_FALSE(Gone(pid));
    EXPECT_TRUE(GoneWithin(pid, milliseconds(5000)));
}

}  // namespace
}  // namespace tresk::platform
