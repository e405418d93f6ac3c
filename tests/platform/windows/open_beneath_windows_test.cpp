// Opening below a folder on Windows: the names that would leave it (roots, drives, "..",
// streams) and links are refused, whichever way they are spelt; names that stay inside open.
#include "platform/OpenBeneath.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/FsPath.h"
#include "platform/windows/WideText.h"
#include "support/TempDir.h"

namespace tresk::platform {
namespace {

namespace fs = std::filesystem;

// What the opened file holds, or the errno of the refusal.
struct Outcome {
    std::optional<std::string> bytes;
    int error = 0;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return outcome.bytes ? out << "read \"" << *outcome.bytes << "\""
                         : out << "refused, errno " << outcome.error;
}

Outcome Read(FileDescriptor file) {
    if (!file.valid()) return {std::nullopt, errno};
    char buffer[64];
    const int64_t n = ReadSome(file.get(), buffer, sizeof buffer);
    return {std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), 0};
}

Outcome Opened(const std::string& bytes) {
    return {bytes, 0};
}
Outcome Refused(int error) {
    return {std::nullopt, error};
}

class OpenBeneathWindows : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(FsPath(root_.file("a/b")));
        test::WriteFileBytes(root_.file("a/b/file"), "inhoud");
        test::WriteFileBytes(outside_.file("secret"), "geheim");
        folder_ = OpenFolder(root_.path());
        ASSERT_GE(folder_, 0);
    }
    void TearDown() override { FileDescriptor closed(folder_); }

    Outcome Both(const std::string& path) {
        const Outcome beneath = Read(OpenBeneath(folder_, path, TLinks::StayBeneath));
        EXPECT_EQ(Read(OpenBeneath(folder_, path, TLinks::None)), beneath) << path;
        EXPECT_EQ(Read(OpenNameByName(folder_, path)), beneath) << path;
        return beneath;
    }

    test::TempDir outside_;
    test::TempDir root_;
    int folder_ = -1;
};

TEST_F(OpenBeneathWindows, NamesThatLeaveTheFolderAreRefusedHoweverSpelt) {
    const std::string rootName = FsPath(root_.path()).parent_path().filename().string();
    const std::string outsideName = FsPath(outside_.path()).parent_path().filename().string();
    struct Case {
        std::string path;
        Outcome expected;
    };
    const Case cases[] = {
        {"a/b/file", Opened("inhoud")},
        {"a\\b\\file", Opened("inhoud")},
        {"./a//b/./file", Opened("inhoud")},
        {"a/b/../b/file", Refused(EXDEV)},
        {"../" + outsideName + "/secret", Refused(EXDEV)},
        {"a\\..\\..\\" + rootName + "\\a\\b\\file", Refused(EXDEV)},
        {outside_.file("secret"), Refused(EXDEV)},  // "C:/..." from the temporary folder
        {"/" + outside_.file("secret").substr(3), Refused(EXDEV)},
        {"\\\\?\\" + outside_.file("secret"), Refused(EXDEV)},
        {"\\\\localhost\\C$\\windows\\win.ini", Refused(EXDEV)},
        {"C:secret", Refused(EXDEV)},
        {"a/b/file:stream", Refused(EXDEV)},
        {"a/b/file::$DATA", Refused(EXDEV)},
        {"", Refused(EXDEV)},
        {".", Refused(EXDEV)},
        {"a/b/missing", Refused(ENOENT)},
        // A device name is only a name here: no file of that name, not the device.
        {"a/NUL", Refused(ENOENT)},
        {"a/b/CON.txt", Refused(ENOENT)},
        // The last name must be a file to read: a folder is not one.
        {"a/b", Refused(EACCES)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Both(c.path), c.expected) << c.path;
    }
}

// The walk starts from the folder that was opened, never from whatever took its name since:
// Windows names the moved folder by its new path; Wine by the one it was opened under,
// where the newcomer is then recognised as another folder and refused.
TEST_F(OpenBeneathWindows, AFolderMovedAwayIsFollowedNotItsNewcomer) {
    const std::string moved = outside_.file("moved");
    fs::rename(FsPath(root_.path()), FsPath(moved));
    fs::create_directories(FsPath(root_.file("a/b")));
    test::WriteFileBytes(root_.file("a/b/file"), "nieuwkomer");
    const Outcome outcome = Both("a/b/file");
    fs::remove_all(FsPath(root_.path()));
    fs::rename(FsPath(moved), FsPath(root_.path()));
    EXPECT_TRUE(outcome == Opened("inhoud") || outcome == Refused(ENOENT)) << outcome;
}

// Symbolic links are refused, in either mode: one at the end of the path and one on the
// way. Wine 8 makes none (CreateSymbolicLinkW reports success and does nothing); the links
// of its Unix file system are refused by treskctl_under_wine_test.sh.
TEST_F(OpenBeneathWindows, LinksAreNeverPassed) {
    const DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    bool fileLink =
        ::CreateSymbolicLinkW(win::Widen(root_.file("a/link")).c_str(), L"b\\file", unprivileged);
    bool folderLink = ::CreateSymbolicLinkW(win::Widen(root_.file("a/via")).c_str(), L"b",
                                            unprivileged | SYMBOLIC_LINK_FLAG_DIRECTORY);
    auto made = [](const std::string& path) {
        const DWORD attributes = ::GetFileAttributesW(win::Widen(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    fileLink = fileLink && made(root_.file("a/link"));
    folderLink = folderLink && made(root_.file("a/via"));
    if (!fileLink && !folderLink) GTEST_SKIP() << "this system makes no symbolic links";
    if (fileLink) {
        EXPECT_EQ(Both("a/link"), Refused(ELOOP));
    }
    if (folderLink) {
        EXPECT_EQ(Both("a/via/file"), Refused(ELOOP));
    }
}

}  // namespace
}  // namespace tresk::platform
