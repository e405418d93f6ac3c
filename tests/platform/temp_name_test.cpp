/*
 * Checks the temporary names made beside a file and the sweep that clears those left behind.
 * TempTemplateBeside gives a mkstemp template that starts with the file's path and a dot.
 * IsTempLeftover accepts only names of that shape with the random part filled in.
 * RemoveTempLeftovers walks a folder tree and removes stale leftovers, sparing fresh ones, other
 * files and whatever lies behind a symbolic link. It reports how many it removed and whether its
 * budget let it finish.
 */
#include "platform/TempName.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "support/TempDir.h"

namespace tresk::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileBytes;

TEST(TempName, OnlyNamesMadeByTheTemplateAreLeftovers) {
    TempDir dir;
    std::string made = TempTemplateBeside(dir.file("tool.dll"));
    // rfind at position 0 checks that made begins with the file's path and a dot.
    ASSERT_EQ(made.rfind(dir.file("tool.dll."), 0), 0u);
    const int fd = ::mkstemp(made.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::unlink(made.c_str());
    // The name mkstemp filled in is recognised from the file name alone.
    EXPECT_TRUE(IsTempLeftover(fs::path(made).filename().string()));
    // Refused: no random part, the unfilled template, a stray character, no name before the dot
    // and an unrelated suffix.
    for (const char* name : {"tool.dll", "tool.dll.~tresk", "tool.dll.~treskXXXX",
                             "tool.dll.~tresk12345!", ".~tresk123456x", "tool.dll_bkp"}) {
        EXPECT_FALSE(IsTempLeftover(name)) << name;
    }
}

// A killed run's files go; fresh ones (another workstation writing now), other files and
// whatever a link leads to stay.
TEST(TempName, TheSweepRemovesStaleLeftoversBelowTheFolderOnly) {
    TempDir dir;
    TempDir outside;
    const std::string root = dir.path();
    fs::create_directories(root + "sub/deeper");
    const auto make = [](const std::string& path, bool stale) {
        WriteFileBytes(path, "x");
        if (!stale) return;
        // Access time is left alone and modification time goes back an hour, so stale files look
        // old.
        const struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    };
    make(root + "tool.dll.~treskAb12Cd", true);
    make(root + "sub/deeper/a.txt.~treskzzzzzz", true);
    make(root + "sub/fresh.txt.~treskqqqqqq", false);
    make(root + "keep.txt", true);
    make(outside.path() + "far.~treskoooooo", true);
    // far.~treskoooooo is stale and reachable only through this link, which the sweep must not
    // follow.
    fs::create_symlink(outside.path(), root + "link");

    const TLeftoverSweep sweep = RemoveTempLeftovers(root, 1000, 60);
    EXPECT_EQ(sweep.removed, 2);
    EXPECT_TRUE(sweep.complete);
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_symlink() || !e.is_directory()) {
            left.insert(e.path().lexically_relative(root).string());
        }
    }
    EXPECT_EQ(left, (std::set<std::string>{"sub/fresh.txt.~treskqqqqqq", "keep.txt", "link"}));
    EXPECT_TRUE(fs::exists(outside.path() + "far.~treskoooooo"));

    // The budget bounds the walk of a huge folder.
    for (int i = 0; i < 50; ++i) make(root + "n" + std::to_string(i) + ".~treskAAAAAA", true);
    // With 50 more stale leftovers and a budget of 10, the walk stops early and says it is
    // incomplete.
    const TLeftoverSweep partial = RemoveTempLeftovers(root, 10, 60);
    EXPECT_FALSE(partial.complete);
    EXPECT_LE(partial.removed, 10);
}

}  // namespace
}  // namespace tresk::platform
