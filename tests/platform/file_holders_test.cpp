/*
 * Checks OtherProcessHoldsFile. It reports a file that another process has open, even when that
 * process opened it through a hard link. It does not count this process's own descriptor, a
 * missing file or an unrelated file.
 */
#include "platform/FileHolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileDescriptor.h"
#include "support/ForkedChild.h"
#include "support/TempDir.h"

namespace tresk::platform {
namespace {

TEST(FileHoldersTest, AnotherProcessCountsUnderAnyNameThisOneNever) {
    test::TempDir dir;
    const std::string file = dir.file("data.mdb");
    const std::string otherName = dir.file("same file by another name");
    test::WriteFileBytes(file, "x");
    std::filesystem::create_hard_link(file, otherName);
    EXPECT_FALSE(OtherProcessHoldsFile(file));
    EXPECT_FALSE(OtherProcessHoldsFile(dir.file("missing")));

    FileDescriptor own(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(own.valid());
    EXPECT_FALSE(OtherProcessHoldsFile(file));
    own.Close();

    // The forked child opens the second name and exits 0 if the open succeeded.
    test::ForkedChild holder([&] { return ::open(otherName.c_str(), O_RDONLY) >= 0 ? 0 : 1; });
    EXPECT_TRUE(OtherProcessHoldsFile(file));
    test::WriteFileBytes(dir.file("unrelated"), "x");
    EXPECT_FALSE(OtherProcessHoldsFile(dir.file("unrelated")));
    ASSERT_EQ(holder.Release(), 0);
    // Once the child is released, the file is no longer reported as held.
    EXPECT_FALSE(OtherProcessHoldsFile(file));
}

}  // namespace
}  // namespace tresk::platform
