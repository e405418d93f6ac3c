/*
 * Tests MoveFileNoReplace, which puts a file at a new path with the requested mode and fails with
 * EEXIST rather than overwrite. On one file system the inode is kept, so the file is renamed
 * rather than copied. Across file systems, the fixture pairs a temporary folder with one under
 * /dev/shm and skips when both share a device. A private 64k tmpfs mount shows that a copy failing
 * with ENOSPC leaves no partial file and keeps the source.
 */
#include "platform/FileMove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "support/PrivateMounts.h"
#include "support/TempDir.h"

namespace tresk::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The stat result is not checked, so a missing path yields an all-zero struct.
struct stat Stat(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class FileMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Matching device numbers mean no cross-device copy would happen.
        if (Stat(here.path()).st_dev == Stat(away.path()).st_dev) {
            GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
        }
    }
    TempDir here;
    TempDir away{"/dev/shm"};
};

TEST(FileMove, OnOneFileSystemTheFileIsRenamedAndNeverReplacesAnother) {
    TempDir dir;
    WriteFileBytes(dir.file("src"), "new");
    const ino_t inode = Stat(dir.file("src")).st_ino;
    ASSERT_TRUE(MoveFileNoReplace(dir.file("src"), dir.file("dst"), 0640));
    // The same inode proves the file was renamed, not copied.
    EXPECT_EQ(Stat(dir.file("dst")).st_ino, inode);
    EXPECT_EQ(Stat(dir.file("dst")).st_mode & 07777, 0640u);
    // No temporary or leftover names remain beside the target.
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"dst"});

    WriteFileBytes(dir.file("src"), "newer");
    // errno is cleared so the EEXIST checked below comes from this call.
    errno = 0;
    EXPECT_FALSE(MoveFileNoReplace(dir.file("src"), dir.file("dst"), 0644));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(dir.file("dst")), "new");
    EXPECT_EQ(ReadFileBytes(dir.file("src")), "newer");
    EXPECT_FALSE(RenameNoReplace(dir.file("src"), dir.file("dst")));
}

TEST_F(FileMoveTest, AcrossFileSystemsTheCopyAppearsWholeAndTheSourceGoes) {
    const std::string content(300000, 'z');
    WriteFileBytes(away.file("src"), content);
    ASSERT_TRUE(MoveFileNoReplace(away.file("src"), here.file("dst"), 0750));
    EXPECT_EQ(ReadFileBytes(here.file("dst")), content);
    EXPECT_EQ(Stat(here.file("dst")).st_mode & 07777, 0750u);
    EXPECT_FALSE(fs::exists(away.file("src")));
    // The copy left no temporary name in the target folder.
    EXPECT_EQ(Names(here.path()), std::set<std::string>{"dst"});

    WriteFileBytes(away.file("src"), "other");
    errno = 0;
    EXPECT_FALSE(MoveFileNoReplace(away.file("src"), here.file("dst"), 0644));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(here.file("dst")), content);
    EXPECT_EQ(Names(here.path()), std::set<std::string>{"dst"});
    EXPECT_TRUE(fs::exists(away.file("src")));
}

TEST_F(FileMoveTest, ACopyThatRunsOutOfRoomLeavesNothingBehindAndKeepsTheSource) {
    const std::string folder = here.file("small");
    fs::create_directory(folder);
    // One mebibyte, far larger than the 64k tmpfs it is copied into.
    WriteFileBytes(away.file("src"), std::string(1 << 20, 'x'));
    const std::string result = away.file("result");
    // The outcome is written to a file on the other file system so this process can read it after
    // the run.
    const int code = test::RunWithPrivateMounts(
        [&] { return test::MountTmpfs(folder, "64k"); },
        [&] {
            errno = 0;
            const bool moved = MoveFileNoReplace(away.file("src"), folder + "/dst", 0644);
            const int error = errno;
            WriteFileBytes(result, std::to_string(moved) + " " + std::to_string(error) + " " +
                                       std::to_string(Names(folder).size()));
            return 0;
        });
    if (code == test::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(code, 0);
    // Expects "not moved", ENOSPC, and an empty target folder.
    EXPECT_EQ(ReadFileBytes(result), "0 " + std::to_string(ENOSPC) + " 0");
    EXPECT_EQ(fs::file_size(away.file("src")), 1u << 20);
}

}  // namespace
}  // namespace tresk::platform
