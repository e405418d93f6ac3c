#include "core/locks/FolderGuard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempDir.h"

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
        EXPECT_EQ(test::ReadFileBytes(guard), std::to_string(getpid()) + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(guard));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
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

}  // namespace
}  // namespace tresk
