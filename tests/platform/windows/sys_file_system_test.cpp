// The looks at a path on Windows: the cheap ones answer from the attributes without a
// handle, and must still tell a link from its target and refuse it where links are refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/windows/WideText.h"
#include "support/TempDir.h"

namespace tresk::platform {
namespace {

class FileSystemOnWindows : public ::testing::Test {
protected:
    FileSystemOnWindows() {
        FileDescriptor fd(OpenFile(file, kOpenWrite | kOpenCreate, 0644));
        WriteAll(fd.get(), std::string(1000, 'x'));
        MakeFolder(folder, 0755);
        // Wine answers success and makes nothing; real Windows needs the right to make one.
        linked = ::CreateSymbolicLinkW(win::Widen(link).c_str(), win::Widen(file).c_str(), 0) &&
                 ::GetFileAttributesW(win::Widen(link).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    test::TempDir dir;
    std::string file = dir.file("file.bin");
    std::string folder = dir.file("folder");
    std::string link = dir.file("link.bin");
    bool linked = false;
};

TEST_F(FileSystemOnWindows, BriefLooksTellTypesSizesAndMissingNames) {
    struct Case {
        std::string path;
        FileType type;
        int64_t size;
    } cases[] = {{file, FileType::Regular, 1000}, {folder, FileType::Folder, 0}};
    for (const Case& c : cases) {
        for (const auto look : {StatBrief, StatLinkBrief, StatPath, StatLink}) {
            FileInfo info;
            ASSERT_TRUE(look(c.path, info)) << c.path;
            EXPECT_EQ(info.type, c.type) << c.path;
            if (c.type == FileType::Regular) {
                EXPECT_EQ(info.size, c.size) << c.path;
            }
        }
    }
    FileInfo info;
    EXPECT_FALSE(StatBrief(dir.file("missing"), info));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(StatLinkBrief(dir.file("missing/deeper"), info));
    EXPECT_EQ(info.type, FileType::Missing);
}

TEST_F(FileSystemOnWindows, ALinkIsFollowedByTheBriefLookAndRefusedWhereLinksAreRefused) {
    if (!linked) GTEST_SKIP() << "symbolic links cannot be made here (Wine makes none)";
    FileInfo info;
    ASSERT_TRUE(StatLinkBrief(link, info));
    EXPECT_EQ(info.type, FileType::Link);
    ASSERT_TRUE(StatBrief(link, info));
    EXPECT_EQ(info.type, FileType::Regular);
    EXPECT_EQ(info.size, 1000);

    EXPECT_EQ(OpenFile(link, kOpenRead | kOpenNoFollow), -1);
    EXPECT_EQ(errno, ELOOP);
    FileDescriptor plain(OpenFile(file, kOpenRead | kOpenNoFollow));
    EXPECT_GE(plain.get(), 0);
}

}  // namespace
}  // namespace tresk::platform
