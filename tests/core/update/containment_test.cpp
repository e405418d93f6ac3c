#include "core/update/u_Containment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/update/u_RoomCheck.h"
#include "platform/Exception.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class ContainmentTest : public ::testing::Test {
protected:
    ContainmentTest() {
        fs::create_directories(install + "program");
        fs::create_directories(install + "data/database");
        fs::create_directories(outside + "secret");
        fs::create_symlink(outside + "secret", install + "program/escape");
        fs::create_symlink(install + "data", install + "program/datalink");
        fs::create_symlink(outside + "secret/new", install + "program/dangling");
    }
    TempDir dir;
    TempDir other;
    std::string install = dir.path();
    std::string outside = other.path();
};

TEST_F(ContainmentTest, PathsAreJudgedWhereTheKernelWouldTakeThem) {
    const TAllowedFolders allowed({install + "program/", install + "data/", "/", ""});
    EXPECT_EQ(allowed.Roots().size(), 2u);  // the root and nothing allow nothing
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {install + "program/tool.dll", true},
        {install + "program/new/deeper/x.txt", true},
        {install + "program/sub/../tool.dll", true},
        {install + "program/./x", true},
        {install + "program", true},
        {install + "program/../../x", false},
        {install + "program/../program2/x", false},
        {install + "program/escape/id_rsa", false},
        // ".." after a link leaves the link's target, as the kernel takes it: from the
        // other temporary folder back into this one.
        {install + "program/escape/../../" + fs::path(install).parent_path().filename().string() +
             "/program/x",
         true},
        {install + "program/datalink/database/omnar.mdb", true},
        {install + "program/dangling", false},
        {install + "program\\..\\..\\x", false},
        {"relative/x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(allowed.Contains(c.path), c.inside) << c.path;
    }
}

// Entries are judged by their folder, resolved once, and their last step: that must land
// where resolving the whole path lands, links and missing parts included.
TEST_F(ContainmentTest, ANameInAResolvedFolderLandsWhereItsWholePathDoes) {
    for (const std::string& folder : {install + "program", install + "program/datalink",
                                      install + "program/escape", install + "program/new/sub"}) {
        for (const char* name : {"tool.dll", "escape", "datalink", "dangling", "database"}) {
            const std::string whole = folder + "/" + name;
            EXPECT_EQ(ResolvedChild(ResolvedPath(folder), name), ResolvedPath(whole)) << whole;
        }
    }
    EXPECT_EQ(ResolvedChild("", "tool.dll"), "");
}

TEST_F(ContainmentTest, AFileNameIsANameNeverAPath) {
    for (const char* good : {"tool.dll", "my%20tool.exe", "..hidden", "a..b"}) {
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    }
    for (const char* bad : {"", ".", "..", "../victim", "sub/x", "sub\\x", "/etc/x"}) {
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    }
}

// A phase whose files do not fit on a disk is refused before it starts, naming the disk;
// the needs of one disk are added up, those of another disk are not.
TEST(RoomCheck, NeedsAreAddedPerFileSystemAgainstItsFreeRoom) {
    TempDir dir;
    const std::string small = dir.file("small/");
    fs::create_directories(small);
    const std::string result = dir.file("result");
    const int code = test::RunWithPrivateMounts(
        [&] { return test::MountTmpfs(small, "1m"); },
        [&] {
            std::string outcome;
            const auto attempt = [&](const std::vector<TRoomNeed>& needs) {
                try {
                    RefuseWithoutRoom(needs);
                    outcome += "fits;";
                } catch (const Exception& e) {
                    outcome += e.Message() + ";";
                }
            };
            attempt({{small + "a/", 600'000}, {dir.file("big/"), 600'000}});
            attempt({{small + "a/", 600'000}, {small + "b/c/", 600'000}});
            test::WriteFileBytes(result, outcome);
            return 0;
        });
    if (code == test::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(test::ReadFileBytes(result),
              "fits;Onvoldoende schijfruimte in " + small + ": 1.1 MB nodig, 1024.0 KB vrij;");
}

}  // namespace
}  // namespace tresk
