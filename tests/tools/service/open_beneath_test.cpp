// Opening below a folder without leaving it: with openat2, and one name at a time where
// the kernel lacks it.
#include "platform/OpenBeneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "support/TempDir.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;

// What the opened file holds; nullopt when it was not opened.
std::optional<std::string> Read(const platform::FileDescriptor& file) {
    // A descriptor that is not valid yields nullopt, so a refusal differs from an empty file.
    if (!file.valid()) return std::nullopt;
    char buffer[64];
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    // Reads up to 64 bytes in one call, enough for the short test files. A failed or empty read
    // gives an empty string.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(OpenBeneath, APathMayNotLeaveItsFolderAndWithoutLinksPassNone) {
    test::TempDir outside;
    test::WriteFileBytes(outside.file("secret"), "geheim");
    test::TempDir root;
    fs::create_directories(root.file("a/b"));
    test::WriteFileBytes(root.file("a/b/file"), "inhoud");
    fs::create_symlink("b/file", root.file("a/relative"));
    fs::create_symlink("b", root.file("a/folder"));
    fs::create_symlink(root.file("a/b/file"), root.file("a/absolute"));
    fs::create_symlink(outside.file("secret"), root.file("a/out"));
    // a/up is a relative link that climbs out of root toward outside's secret.
    fs::create_symlink(
        "../../" + fs::path(outside.path()).parent_path().filename().string() + "/secret",
        root.file("a/up"));
    // An O_PATH handle to root is the base for all three ways of opening.
    const platform::FileDescriptor folder(::open(root.path().c_str(), O_PATH | O_DIRECTORY));

    using Outcome = std::optional<std::string>;
    const Outcome no;
    struct Case {
        std::string path;
        Outcome beneath;  // what each way reads; no: refused
        Outcome noLinks;
        Outcome nameByName;
    };
    // StayBeneath follows links that stay inside root, but not absolute ones. None refuses any
    // link. OpenNameByName also refuses any link, and refuses ".." even when the path comes back
    // inside root. All three refuse absolute paths and paths that leave root.
    const Case cases[] = {
        {"a/b/file", "inhoud", "inhoud", "inhoud"},
        {"a/relative", "inhoud", no, no},
        {"a/folder/file", "inhoud", no, no},
        {"a/absolute", no, no, no},
        {"a/out", no, no, no},
        {"a/up", no, no, no},
        {"a/../a/b/file", "inhoud", "inhoud", no},
        {"../" + fs::path(root.path()).parent_path().filename().string() + "/a/b/file", no, no, no},
        {outside.file("secret"), no, no, no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Read(platform::OpenBeneath(folder.get(), c.path, platform::TLinks::StayBeneath)),
                  c.beneath);
        EXPECT_EQ(Read(platform::OpenBeneath(folder.get(), c.path, platform::TLinks::None)),
                  c.noLinks);
        EXPECT_EQ(Read(platform::OpenNameByName(folder.get(), c.path)), c.nameByName);
    }
}

}  // namespace
}  // namespace tresk
