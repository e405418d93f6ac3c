// treskctl publish and releases: what becomes a change, the refusals that leave the store
// as it was, and the listing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/trust/Signature.h"
#include "store/StorePaths.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;

// Every path and file content below a folder, for "unchanged" checks.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> all;
    if (!fs::exists(root)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        all[relative] = entry.is_regular_file() ? test::ReadFileBytes(entry.path()) : "<dir>";
    }
    return all;
}

class Publishing : public ::testing::Test {
protected:
    test::ProgramRun PublishTree(const std::map<std::string, std::string>& files,
                                 const std::vector<std::string>& extra = {}) {
        test::TempDir source;
        test::WriteTree(source.path(), files);
        return test::Publish(source.path(), store_.path(), extra);
    }

    test::TempDir store_;
};

TEST_F(Publishing, OnlyChangedFilesAreEntriesAndAReplacedPathIsOverwritten) {
    ASSERT_EQ(
        PublishTree({{"program/a.exe", "a"}, {"program/b.dll", "b"}, {"data/c.txt", "c"}}).exitCode,
        0);
    const test::ProgramRun second =
        PublishTree({{"program/a.exe", "a"},
                     {"program/b.dll", "b2"},
                     {"program/d.ocx", "d"},
                     {"manifest.txt", "register,unregister program/d.ocx\n"}},
                    {"--index", "7", "--description", "Tweede"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out.rfind("published release 7: 2 changed, 0 deleted, 0 scripts", 0), 0u);

    // data/c.txt is missing from the source but not deleted: the manifest did not say so.
    const store::TRelease release = store::LoadRelease(store::TStorePaths(store_.path()), 7);
    ASSERT_EQ(release.entries.size(), 2u);
    EXPECT_EQ(release.entries[0].path, "b.dll");
    EXPECT_EQ(release.entries[0].flags, TFileFlags{TFileFlag::ffOverwrite});
    EXPECT_EQ(release.entries[1].path, "d.ocx");
    EXPECT_EQ(release.entries[1].flags,
              (TFileFlags{TFileFlag::ffRegisterAX, TFileFlag::ffUnregisterAX}));
    EXPECT_FALSE(fs::exists(store_.file("releases/7/files/program/a.exe")));
    EXPECT_EQ(test::ReadFileBytes(store_.file("releases/7/files/program/b.dll")), "b2");

    const test::ProgramRun third =
        PublishTree({{"program/b.dll", "b2"}, {"manifest.txt", "delete data/c.txt\n"}});
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.out.rfind("published release 8: 0 changed, 1 deleted, 0 scripts", 0), 0u);

    const test::ProgramRun list =
        test::RunProgram(TRESKCTL_PATH, {"releases", "--store", store_.path()});
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_THAT(list.out,
                ::testing::ContainsRegex("\n1 +[0-9]{8} +[0-9]{14} +active +- +3 +0 +0  \n"));
    EXPECT_THAT(list.out,
                ::testing::ContainsRegex("\n7 +[0-9]{8} +[0-9]{14} +active +- +2 +0 +0  Tweede\n"));
    EXPECT_THAT(list.out, ::testing::ContainsRegex("\n8 .* active +- +0 +1 +0  \n"));
}

// Signed publishing: the key's id in the list, verify finds the store sound until a stored
// file changes, and a signed store refuses an unsigned release.
TEST_F(Publishing, SignedReleasesAreListedVerifiedAndKeepTheStoreSigned) {
    test::TempDir keys;
    ASSERT_EQ(test::RunProgram(TRESKCTL_PATH, {"keygen", keys.path()}).exitCode, 0);
    const std::string key = keys.file("release.key");
    const std::string pub = keys.file("release.pub");
    const std::string id = ReadPublicKeyText(test::ReadFileBytes(pub)).Id();
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}}, {"--key", key}).exitCode, 0);
    ASSERT_EQ(PublishTree({{"program/a.exe", "a2"}, {"database/p.sql", "[info]\r\naantal=0\r\n"}},
                          {"--key", key, "--expires", "30"})
                  .exitCode,
              0);
    const test::ProgramRun list =
        test::RunProgram(TRESKCTL_PATH, {"releases", "--store", store_.path()});
    EXPECT_THAT(list.out, ::testing::ContainsRegex("\n2 .* active +" + id + " +1 +0 +1  \n"));

    const auto verify = [&] {
        return test::RunProgram(TRESKCTL_PATH, {"verify", "--store", store_.path(), "--key", pub});
    };
    const test::ProgramRun sound = verify();
    EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
    EXPECT_EQ(sound.out, "release 1: signed by " + id + "\nrelease 2: signed by " + id + "\n");

    const std::string stored = store_.file("releases/2/files/program/a.exe");
    fs::permissions(stored, fs::perms::owner_write, fs::perm_options::add);
    test::WriteFileBytes(stored, "a3");
    const test::ProgramRun changed = verify();
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.out,
              "release 1: signed by " + id + "\nrelease 2: \"" + stored + "\" was changed\n");

    const test::ProgramRun unsigned_ = PublishTree({{"program/a.exe", "a4"}});
    EXPECT_EQ(unsigned_.exitCode, 1);
    EXPECT_NE(unsigned_.err.find("The store holds signed releases: publish with --key"),
              std::string::npos);
}

TEST_F(Publishing, RefusalsSayWhyAndLeaveTheStoreAsItWas) {
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}, {"program/sub/x.txt", "x"}}, {"--index", "5"})
                  .exitCode,
              0);
    const auto before = Snapshot(store_.path());
    struct Case {
        std::string name;
        std::map<std::string, std::string> files;
        std::vector<std::string> extra;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"index not above the last",
         {{"program/a.exe", "a2"}},
         {"--index", "5"},
         "Release 5 is not above the last release, 5"},
        {"unknown flag",
         {{"program/a.exe", "a2"}, {"manifest.txt", "zip program/a.exe\n"}},
         {},
         "manifest.txt:1: unknown flag \"zip\""},
        {"path outside the installation",
         {{"program/a.exe", "a2"}, {"manifest.txt", "# x\ndelete program/../../etc/passwd\n"}},
         {},
         "manifest.txt:2: \"program/../../etc/passwd\": the path leaves its folder"},
        {"path in no installed folder",
         {{"program/a.exe", "a2"}, {"manifest.txt", "unzip /etc/passwd\n"}},
         {},
         "is outside the installation"},
        {"flag for a missing file",
         {{"program/a.exe", "a2"}, {"manifest.txt", "unzip data/z.zip\n"}},
         {},
         "The manifest flags \"data/z.zip\", which the source lacks"},
        {"deletion of a present file",
         {{"program/a.exe", "a2"}, {"manifest.txt", "delete program/a.exe\n"}},
         {},
         "The manifest deletes \"program/a.exe\", which the source holds"},
        {"nothing changed", {{"program/a.exe", "a"}}, {}, "Nothing changed since release 5"},
        {"one name twice",
         {{"program/a.exe", "a2"}, {"data/a.exe", "a"}},
         {},
         "\"program/a.exe\" and \"data/a.exe\" have the same file name in one release"},
        {"a name the updater misreads",
         {{"program/50$.txt", "x"}},
         {},
         "\"program/50$.txt\": the path has the character $"},
        {"scripts in subfolders", {{"database/sub/p.sql", "x"}}, {}, "scripts lie in database/"},
        {"bad activation date",
         {{"program/a.exe", "a2"}},
         {"--activate", "20240230"},
         "The activation date \"20240230\" is no date YYYYMMDD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ProgramRun run = PublishTree(c.files, c.extra);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(store_.path()), before);
    }
    const test::ProgramRun missing = test::Publish(store_.file("none"), store_.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("is no folder"), std::string::npos);
    EXPECT_EQ(Snapshot(store_.path()), before);
}

}  // namespace
}  // namespace tresk
