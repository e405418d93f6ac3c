// Several updater processes on one folder: the lock has exactly one owner, and a reader
// never catches the file missing while it is rewritten.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/locks/u_FolderVersionLocker.h"
#include "platform/User.h"
#include "support/TempDir.h"
#include "support/TestLocales.h"

namespace tresk {
namespace {

using test::ScopedLocale;
using test::TempDir;

// Children wait on the read end until the parent closes the write end: all start at once.
class StartSignal {
public:
    // Throws when no pipe can be made, so children are never forked without a way to release them.
    StartSignal() {
        if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    }
    // CloseWrite sets the write end to -1, so after Release the destructor does not close it a
    // second time.
    ~StartSignal() {
        CloseWrite();
        if (fds_[0] >= 0) close(fds_[0]);
    }
    void WaitInChild() {
        // The child drops its own copy of the write end first. Otherwise read would never see end
        // of file, because the child would still hold a writer. read returns 0 once every write
        // end is closed; EINTR just retries.
        close(fds_[1]);
        char byte = 0;
        while (read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    void Release() { CloseWrite(); }

private:
    void CloseWrite() {
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2] = {-1, -1};
};

// The child runs body and leaves through _exit with its result, skipping exit handlers and static
// destructors. 98 means body threw. The parent gets the pid.
template <typename Body>
pid_t Fork(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        _exit(code);
    }
    return pid;
}

// Gives -1 when waitpid fails or the child ended without a normal exit, such as by a signal.
int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(FolderLockRace, ProcessesThatLockAtTheSameMomentHaveExactlyOneOwner) {
    ScopedLocale locale("C");
    TempDir dir;
    constexpr int kProcesses = 4;
    // Sixty rounds of four processes give the scheduler many chances to interleave the Lock calls.
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StartSignal start;
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            children.push_back(Fork([&, p] {
                // Each child runs as a different user so IsOwnLock can tell them apart. The locker
                // is built before waiting, so only Lock races.
                platform::SetLoginNameOverride("user" + std::to_string(p));
                TFolderVersionLocker locker(dir.path());
                start.WaitInChild();
                locker.Lock();
                // The exit code carries the winner: child 2 owning exits 12, which becomes 2 in
                // owners.
                return locker.IsOwnLock() ? 10 + p : 0;
            }));
        }
        start.Release();
        std::vector<int> owners;
        for (pid_t child : children) {
            const int code = ExitCode(child);
            ASSERT_TRUE(code == 0 || (code >= 10 && code < 10 + kProcesses)) << code;
            if (code != 0) owners.push_back(code - 10);
        }
        ASSERT_EQ(owners.size(), 1u);
        TFolderVersionLocker check(dir.path());
        ASSERT_TRUE(check.Locked());
        // The file must name that same child upper-cased, e.g. "USER2". ForceUnlock leaves the
        // shared folder unlocked for the next round.
        EXPECT_EQ(check.LockedBy(), "USER" + std::to_string(owners[0]));
        check.ForceUnlock();
    }
}

TEST(FolderLockRace, AReaderNeverFindsTheFileMissingWhileItIsRewritten) {
    ScopedLocale locale("C");
    TempDir dir;
    // Seeding index 10 first means any value other than 10 or 11, such as the -1 of a missing
    // file, counts as a bad read.
    TFolderVersionLocker(dir.path()).SetVersionIndex(10);
    StartSignal start;
    const pid_t writer = Fork([&] {
        platform::SetLoginNameOverride("schrijver");
        TFolderVersionLocker locker(dir.path());
        start.WaitInChild();
        for (int i = 0; i < 150; ++i) {
            locker.SetVersionIndex(10 + i % 2);
            locker.Lock();
            locker.Unlock();
        }
        return 0;
    });
    start.Release();
    TFolderVersionLocker reader(dir.path());
    int reads = 0;
    int wrong = 0;
    int status = 0;
    // WNOHANG returns 0 while the writer runs. Reaping it ends the loop and fills status, and more
    // than 100 reads shows the reads really overlapped the rewrites.
    while (waitpid(writer, &status, WNOHANG) == 0) {
        const int32_t index = reader.VersionIndex();
        if (index != 10 && index != 11) ++wrong;
        ++reads;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 100);
}

}  // namespace
}  // namespace tresk
