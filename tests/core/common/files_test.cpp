/*
 * Checks the file helpers. It covers the size of missing and empty files, saving and loading text
 * as UTF-16LE with CRLF line ends, and deleting files whose folder or mode resists. It also covers
 * resolving dot segments in paths and where the program, its version and some standard folders are
 * found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/common/u_Utility.h"
#include "platform/Exception.h"
#include "platform/Program.h"
#include "support/ForkedChild.h"
#include "support/Overrides.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace tresk {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(Files, SizeOfMissingAndEmptyFiles) {
    TempDir dir;
    // A missing file gives -1, kept apart from the 0 of an empty one.
    EXPECT_EQ(TUtility::FileSize(dir.file("none")), -1);
    WriteFileBytes(dir.file("empty"), "");
    EXPECT_EQ(TUtility::FileSize(dir.file("empty")), 0);
    WriteFileBytes(dir.file("five"), "12345");
    EXPECT_EQ(TUtility::FileSize(dir.file("five")), 5);
}

TEST(Files, SaveTextFileWritesUtf16WithoutMarkAndAppends) {
    TempDir dir;
    // The third argument appends: false replaces the file, as the last write shows, while true
    // requires the file to exist already.
    TUtility::SaveTextFile(dir.file("m"), "@", false);
    EXPECT_EQ(ReadFileBytes(dir.file("m")), std::string("@\0", 2));
    // C3 A9 is é in UTF-8 and becomes the single UTF-16LE unit E9 00.
    TUtility::SaveTextFile(dir.file("m"), "\xC3\xA9", true);
    EXPECT_EQ(ReadFileBytes(dir.file("m")), std::string("@\0\xE9\0", 4));
    TUtility::SaveTextFile(dir.file("m"), "x", false);
    EXPECT_EQ(ReadFileBytes(dir.file("m")), std::string("x\0", 2));
    EXPECT_THROW(TUtility::SaveTextFile(dir.file("missing"), "x", true), EInOutError);
}

TEST(Files, LoadTextFileEndsEveryLineWithCrLf) {
    TempDir dir;
    WriteFileBytes(dir.file("a"), "one\ntwo");
    // A lone LF becomes CRLF, and the last line gets one too.
    EXPECT_EQ(TUtility::LoadTextFile(dir.file("a")), "one\r\ntwo\r\n");
    // FF FE marks UTF-16LE: the file holds "57" and CRLF, ten bytes with the mark.
    WriteFileBytes(dir.file("b"), std::string("\xFF\xFE"
                                              "5\0"
                                              "7\0\r\0\n\0",
                                              10));
    EXPECT_EQ(TUtility::LoadTextFile(dir.file("b")), "57\r\n");
    // A missing file reads as empty text rather than failing.
    EXPECT_EQ(TUtility::LoadTextFile(dir.file("none")), "");
}

// A file that cannot be unlinked here cannot be renamed either, so the move aside is never
// reached on this platform; what counts is that the result tells the truth.
TEST(Files, ForceDeleteReportsWhetherTheNameIsFree) {
    if (geteuid() == 0) GTEST_SKIP() << "root may delete from a read-only folder";
    TempDir dir;
    const std::string locked = dir.file("sub/");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    WriteFileBytes(locked + "f", "x");
    // A read-only folder forbids unlinking f, so ForceDeleteFile must report false.
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(TUtility::ForceDeleteFile(locked + "f"));
    chmod(locked.c_str(), 0755);
    EXPECT_TRUE(TUtility::ForceDeleteFile(locked + "f"));
    // The file is already gone, so the name is free and the result is true.
    EXPECT_TRUE(TUtility::DeleteFileIfExists(locked + "f"));
}

// Clearing the read-only state must not cost a file that stays (its folder is read-only)
// its execute and group bits.
TEST(Files, ForceDeleteClearsOnlyTheWriteProtection) {
    TempDir dir;
    const std::string folder = dir.file("locked/");
    const std::string file = folder + "tool.sh";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFileBytes(file, "#!/bin/sh\n");
    WriteFileBytes(file + "_", "an older copy moved aside");
    // The child gives up root, so the folder and both files are handed over first; the child may
    // then change their modes but cannot unlink inside the read-only folder.
    for (const std::string& path : {folder, file, file + "_"}) test::GiveToUnprivilegedUser(path);
    ASSERT_EQ(chmod(file.c_str(), 0550), 0);
    ASSERT_EQ(chmod((file + "_").c_str(), 0440), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Lets the unprivileged child reach into the temporary folder.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    test::ForkedChild child([&] {
        test::DropRoot();
        // The child's exit code carries the result; 0 means ForceDeleteFile reported false.
        return TUtility::ForceDeleteFile(file) ? 1 : 0;
    });
    EXPECT_EQ(child.Release(), 0);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // 0550 became 0750 and 0440 became 0640: only the owner's write bit was added.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    ASSERT_EQ(stat((file + "_").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    chmod(folder.c_str(), 0755);
}

TEST(Files, CanonicalPathResolvesDotSegmentsAndKeepsBackslashesInNames) {
    EXPECT_EQ(TUtility::CanonicalPath("/apps/suite/updater/../data/database/"),
              "/apps/suite/data/database/");
    // Paths from outside are converted where they arrive; here a backslash is a character.
    EXPECT_EQ(TUtility::CanonicalPath("/apps/su\\ite/./x/../y"), "/apps/su\\ite/y");
    // ".." past the root stays at the root, so /a/b/../../../c becomes /c.
    EXPECT_EQ(TUtility::CanonicalPath("/a/b/../../../c"), "/c");
}

TEST(Files, ProgramLocationAndWritableFolders) {
    TempDir dir;
    {
        test::ScopedProgramPath programPath(dir.file("tresk"));
        EXPECT_EQ(TUtility::ExeDir(), dir.path());
        // An empty name asks for the program's own version; another file yields none.
        EXPECT_EQ(TUtility::FileVersionInfo(""), TRESK_VERSION);
        EXPECT_EQ(TUtility::FileVersionInfo(dir.file("other.dll")), "");
    }
    EXPECT_TRUE(IsFolderWritable(dir.path()));
    EXPECT_FALSE(IsFolderWritable(dir.file("missing")));
    EXPECT_EQ(TUtility::SpecialFolder(TSpecialFolder::sfWindows), "/");
    EXPECT_EQ(TUtility::SpecialFolder(TSpecialFolder::sfProgramFiles), "/opt/");
}

}  // namespace
}  // namespace tresk
