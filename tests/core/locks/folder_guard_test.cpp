#include "core/locks/FolderGuard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Exception.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace tresk {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::WriteFileBytes;

void DateBack(const std::string& file, time_t seconds) {
    const timespec when{time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(FolderGuard, AGuardLeftBehindIsRemovedOnceWatchedUnchangedLongEnough) {
    TempDir dir;
    const std::string guard = dir.file("updates.ini.guard");
    WriteFileBytes(guard, "4242\n");
    const auto start = std::chrono::steady_clock::now();
    {
        TFolderGuard taken(guard, 30ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
        EXPECT_EQ(test::ReadFileBytes(guard).rfind(std::to_string(getpid()) + " ", 0), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(guard));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// The holder's line names this boot of this machine: a holder that is gone is known at
// once; a live one, or one of another machine, is waited for.
TEST(FolderGuard, AGuardOfAProcessOfThisMachineThatIsGoneIsRemovedAtOnce) {
    TempDir dir;
    const std::string guard = dir.file("updates.ini.guard");
    const pid_t child = fork();
    if (child == 0) {
        TFolderGuard held(guard);
        _exit(0);  // dies holding it
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string line = test::ReadFileBytes(guard);
    ASSERT_EQ(line.rfind(std::to_string(child) + " ", 0), 0u) << line;
    const std::string thisBoot = line.substr(line.find(' '));
    {
        const auto start = std::chrono::steady_clock::now();
        TFolderGuard taken(guard, 10min);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10min) / 100);
    }
    for (const std::string& holder :
         {std::to_string(getppid()) + thisBoot, std::to_string(child) + " another-boot\n"}) {
        WriteFileBytes(guard, holder);
        bool stillThere = false;
        std::thread remover([&] {
            std::this_thread::sleep_for(50ms);
            stillThere = std::filesystem::exists(guard);
            std::filesystem::remove(guard);
        });
        { TFolderGuard taken(guard, 10min); }
        remover.join();
        EXPECT_TRUE(stillThere) << holder;
    }
}

// A holder killed at any moment of taking or holding the guard leaves either no guard or
// one that names it, so the next updater takes the guard at once instead of waiting out
// the stale age (an empty guard could only be aged out).
TEST(FolderGuard, AHolderKilledWhileTakingItLeavesNothingToWaitFor) {
    TempDir dir;
    const std::string guard = dir.file("updates.ini.guard");
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) TFolderGuard taken(guard, 60s);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 97 * round));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        const auto start = std::chrono::steady_clock::now();
        { TFolderGuard next(guard, 60s); }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s / 10);
    }
}

TEST(FolderGuard, AnOldFileTimeAloneDoesNotMakeAGuardStale) {
    // The file server's clock may be minutes off ours: a live guard with an old time must
    // still be waited for.
    TempDir dir;
    const std::string guard = dir.file("updates.ini.guard");
    WriteFileBytes(guard, "4242\n");
    DateBack(guard, 600);
    bool stillThere = false;
    std::thread holder([&] {
        std::this_thread::sleep_for(50ms);
        stillThere = std::filesystem::exists(guard);
        std::filesystem::remove(guard);
    });
    { TFolderGuard taken(guard, 10min); }
    holder.join();
    EXPECT_TRUE(stillThere);
}

TEST(FolderGuard, ItNeverRemovesAGuardThatIsNotItsOwn) {
    TempDir dir;
    const std::string guard = dir.file("updates.ini.guard");
    {
        TFolderGuard taken(guard);
        // Someone judged ours stale and put their own in its place.
        std::filesystem::remove(guard);
        WriteFileBytes(guard, "other\n");
    }
    EXPECT_EQ(test::ReadFileBytes(guard), "other\n");
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A link in the guard's place that leads nowhere is a guard left behind like any other:
// waited for without burning the processor, then taken away.
TEST(FolderGuard, ALinkLeftInItsPlaceIsWaitedForAtRestAndRemoved) {
    TempDir dir;
    const std::string guard = dir.file("updates.ini.guard");
    std::filesystem::create_symlink(dir.file("gone"), guard);
    EXPECT_EXIT(
        {
            alarm(5);  // a loop that never pauses never ends either
            const auto start = std::chrono::steady_clock::now();
            const double cpuBefore = CpuSeconds();
            { TFolderGuard taken(guard, 200ms); }
            const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
            const double busy = CpuSeconds() - cpuBefore;
            std::fprintf(stderr, "busy %.3f s of %.3f s\n", busy, waited.count());
            std::exit(busy < waited.count() / 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(guard) || std::filesystem::is_symlink(guard));
}

// A guard left behind that this user may not take away (a read-only folder; another user's
// guard in a sticky folder) ends the wait with a failure, as a folder without rights does.
TEST(FolderGuard, AGuardLeftBehindThatCannotBeRemovedEndsInAFailure) {
    struct Case {
        const char* what;
        mode_t folderMode;
        bool guardOfAnotherUser;
        const char* reason;
    } cases[] = {
        {"a read-only folder", 0555, false, "Permission denied"},
        {"another user's guard in a sticky folder", 01777, true, "Operation not permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.guardOfAnotherUser && geteuid() != 0) continue;  // only root can make one
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir.file("shared/");
        const std::string guard = folder + "updates.ini.guard";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        WriteFileBytes(guard, "4242\n");
        if (!c.guardOfAnotherUser) {
            test::GiveToUnprivilegedUser(folder);
            test::GiveToUnprivilegedUser(guard);
        }
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        EXPECT_EXIT(
            {
                alarm(5);
                test::DropRoot();
                try {
                    TFolderGuard taken(guard, 30ms);
                } catch (const EInOutError& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    std::exit(0);
                }
                std::exit(1);
            },
            ::testing::ExitedWithCode(0),
            "^Cannot remove file \"" + guard + "\"\\. " + c.reason + "\n$");
        chmod(folder.c_str(), 0755);
    }
}

}  // namespace
}  // namespace tresk
