// treskctl publish and releases: what becomes a change, the refusals that leave the store
// as it was, and the listing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/trust/Signature.h"
#include "store/CumulativeSet.h"
#include "store/Publisher.h"
#include "store/StoreError.h"
#include "store/StorePaths.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;

// Every path and file content below a folder, for "unchanged" checks.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keys are paths relative to root in generic form, so two snapshots of the same store compare
    // equal no matter how the platform spells separators.
    std::map<std::string, std::string> all;
    // A store that was never created gives an empty map, so a refusal that creates nothing still
    // compares equal.
    if (!fs::exists(root)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        // Folders get a marker instead of bytes, so an empty folder left behind by a refused
        // publish still shows up as a difference.
        all[relative] = entry.is_regular_file() ? test::ReadFileBytes(entry.path()) : "<dir>";
    }
    return all;
}

// One store folder lives as long as a test, so each publish in it builds on the releases before it
// and gets the next index unless --index says otherwise.
class Publishing : public ::testing::Test {
protected:
    // Each call writes exactly the given files into its own source folder, so a file of an earlier
    // call is absent here unless it is listed again.
    test::ProgramRun PublishTree(const std::map<std::string, std::string>& files,
                                 const std::vector<std::string>& extra = {}) {
        test::TempDir source;
        test::WriteTree(source.path(), files);
        return test::Publish(source.path(), store_.path(), extra);
    }

    test::TempDir store_;
};

// Release 1 holds three files; the second publish repeats a.exe byte for byte, changes b.dll, adds
// d.ocx and leaves c.txt out without deleting it.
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
    // rfind at position 0 only matches at the start, so this checks that the output begins with
    // the summary line.
    EXPECT_EQ(second.out.rfind("published release 7: 2 changed, 0 deleted, 0 scripts", 0), 0u);

    // data/c.txt is missing from the source but not deleted: the manifest did not say so.
    const store::TRelease release = store::LoadRelease(store::TStorePaths(store_.path()), 7);
    ASSERT_EQ(release.entries.size(), 2u);
    // An entry names only the file name, while the copy below keeps the source's folder.
    EXPECT_EQ(release.entries[0].path, "b.dll");
    // b.dll was placed by release 1, so its new bytes replace a file already there and get
    // ffOverwrite; d.ocx is new and gets only the flags from its manifest line.
    EXPECT_EQ(release.entries[0].flags, TFileFlags{TFileFlag::ffOverwrite});
    EXPECT_EQ(release.entries[1].path, "d.ocx");
    EXPECT_EQ(release.entries[1].flags,
              (TFileFlags{TFileFlag::ffRegisterAX, TFileFlag::ffUnregisterAX}));
    // An unchanged file is not an entry, so release 7 holds no copy of it.
    EXPECT_FALSE(fs::exists(store_.file("releases/7/files/program/a.exe")));
    EXPECT_EQ(test::ReadFileBytes(store_.file("releases/7/files/program/b.dll")), "b2");

    // With no --index the next release is 8, one above the last; a.exe missing from this source is
    // kept as well, because only the manifest deletes.
    const test::ProgramRun third =
        PublishTree({{"program/b.dll", "b2"}, {"manifest.txt", "delete data/c.txt\n"}});
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.out.rfind("published release 8: 0 changed, 1 deleted, 0 scripts", 0), 0u);

    // Each row shows the index, an eight-digit and a fourteen-digit field, the state, the signing
    // key's id or "-", the counts of changed, deleted and scripts, then two spaces and the
    // description.
    const test::ProgramRun list =
        test::RunProgram(TRESKCTL_PATH, {"releases", "--store", store_.path()});
    ASSERT_EQ(list.exitCode, 0);
    // Release 1 counts all three files as changed and has no description, so its row ends in the
    // two spaces.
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
    // keygen writes release.key and release.pub into the folder it is given.
    ASSERT_EQ(test::RunProgram(TRESKCTL_PATH, {"keygen", keys.path()}).exitCode, 0);
    const std::string key = keys.file("release.key");
    const std::string pub = keys.file("release.pub");
    // The id comes from the public key text and is what both the listing and verify print for a
    // signer.
    const std::string id = ReadPublicKeyText(test::ReadFileBytes(pub)).Id();
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}}, {"--key", key}).exitCode, 0);
    // The script under database/ counts as a script, not as a changed file, which gives the row 1
    // changed, 0 deleted, 1 script.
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
    // verify prints one line per release in index order and exits 0 only when every release checks
    // out.
    EXPECT_EQ(sound.out, "release 1: signed by " + id + "\nrelease 2: signed by " + id + "\n");

    const std::string stored = store_.file("releases/2/files/program/a.exe");
    // The write permission is added first, since the store's copy may lack it, and writing must
    // not fail before the check is tried.
    fs::permissions(stored, fs::perms::owner_write, fs::perm_options::add);
    test::WriteFileBytes(stored, "a3");
    const test::ProgramRun changed = verify();
    // Release 1 still checks out; release 2 is reported by the full path of the file whose bytes
    // no longer match.
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.out,
              "release 1: signed by " + id + "\nrelease 2: \"" + stored + "\" was changed\n");

    // Once a store holds signed releases, a release without --key is refused.
    const test::ProgramRun unsigned_ = PublishTree({{"program/a.exe", "a4"}});
    EXPECT_EQ(unsigned_.exitCode, 1);
    EXPECT_NE(unsigned_.err.find("The store holds signed releases: publish with --key"),
              std::string::npos);
}

// A new key reaches a signed store only through a succession from a key the store knows;
// the release keeps it, verify follows it from the old key, and a single statement or an
// answer is held against the key given.
TEST_F(Publishing, ANewKeyNeedsASuccessionFromAKeyOfTheStore) {
    // first and stranger are unrelated keys; next is made with --successor-of first, which also
    // leaves a successor.sig in next's folder.
    test::TempDir first, stranger, next;
    ASSERT_EQ(test::RunProgram(TRESKCTL_PATH, {"keygen", first.path()}).exitCode, 0);
    ASSERT_EQ(test::RunProgram(TRESKCTL_PATH, {"keygen", stranger.path()}).exitCode, 0);
    ASSERT_EQ(test::RunProgram(TRESKCTL_PATH,
                               {"keygen", next.path(), "--successor-of", first.file("release.key")})
                  .exitCode,
              0);
    const auto idOf = [](const test::TempDir& keys) {
        return ReadPublicKeyText(test::ReadFileBytes(keys.file("release.pub"))).Id();
    };
    // Release 1 makes first a key of this store.
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}}, {"--key", first.file("release.key")}).exitCode,
              0);
    const auto before = Snapshot(store_.path());
    // stranger neither signed a release here nor is named by any succession, so it is refused and
    // the store stays byte for byte as it was.
    const test::ProgramRun refused =
        PublishTree({{"program/a.exe", "b"}}, {"--key", stranger.file("release.key")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("signed no release of this store and no succession names it"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Snapshot(store_.path()), before);

    // next is accepted because its successor.sig names first, and release 2 stores that statement
    // unchanged.
    const test::ProgramRun rotated =
        PublishTree({{"program/a.exe", "c"}}, {"--key", next.file("release.key")});
    ASSERT_EQ(rotated.exitCode, 0) << rotated.err;
    EXPECT_NE(rotated.out.find("carries the succession to key " + idOf(next)), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(store_.file("releases/2/successor.sig")),
              test::ReadFileBytes(next.file("successor.sig")));
    // Release 3 is signed by next too, but next is already known to the store, so only the release
    // that brings a new key carries the succession.
    ASSERT_EQ(PublishTree({{"program/a.exe", "d"}}, {"--key", next.file("release.key")}).exitCode,
              0);
    EXPECT_FALSE(fs::exists(store_.file("releases/3/successor.sig")));

    // Builds a verify call with the public key from the given folder, followed by what is to be
    // checked.
    const auto verify = [&](const std::vector<std::string>& what, const test::TempDir& keys) {
        std::vector<std::string> args = {"verify", "--key", keys.file("release.pub")};
        args.insert(args.end(), what.begin(), what.end());
        return test::RunProgram(TRESKCTL_PATH, args);
    };
    // Trusting only first, verify follows the succession in release 2 and accepts releases 2 and 3
    // signed by next.
    const test::ProgramRun store = verify({"--store", store_.path()}, first);
    EXPECT_EQ(store.exitCode, 0) << store.out << store.err;
    EXPECT_EQ(store.out, "release 1: signed by " + idOf(first) + "\nrelease 2: signed by " +
                             idOf(next) + "\nrelease 3: signed by " + idOf(next) + "\n");
    // With stranger's key, release 1 is not trusted, and the message names the id that actually
    // signed it.
    const test::ProgramRun strange = verify({"--store", store_.path()}, stranger);
    EXPECT_EQ(strange.exitCode, 1);
    EXPECT_NE(strange.out.find("release 1: not signed by a trusted key (" + idOf(first) + ")"),
              std::string::npos)
        << strange.out;

    // A single release.sig is checked against the given key alone: release 3 is signed by next,
    // and first's key cannot vouch for it because release 3 carries no succession.
    const std::string statement = store_.file("releases/3/release.sig");
    EXPECT_EQ(verify({"--statement", statement}, next).out,
              "release 3: signed by " + idOf(next) + "\n");
    EXPECT_EQ(verify({"--statement", statement}, first).exitCode, 1);

    // An answer as the service builds it, once as served and once with an entry moved.
    const store::TStorePaths paths(store_.path());
    const std::vector<store::TRelease> releases = store::LoadAllReleases(paths);
    std::vector<const store::TRelease*> active;
    for (const auto& release : releases) active.push_back(&release);
    // The answer is built from all three releases, as if all were active, with the window computed
    // for 1, the installed release that verify is told below.
    const std::string answer =
        store::BuildDefinitionsText(active, store::CumulativeWindow(active, 1), {"http://x", "A"});
    test::TempDir answers;
    test::WriteFileBytes(answers.file("served.txt"), answer);
    std::string moved = answer;
    // The first entry's folder is moved from $EXEDIR$/ to $DATADIR$/; 9 is the length of
    // "$EXEDIR$/", so exactly that prefix is replaced and the rest of the entry stays.
    const size_t at = moved.find("$EXEDIR$/");
    ASSERT_NE(at, std::string::npos);
    moved.replace(at, 9, "$DATADIR$/");
    test::WriteFileBytes(answers.file("moved.txt"), moved);
    // The unchanged answer verifies with first's key although releases 2 and 3 inside it are
    // signed by next.
    const test::ProgramRun served =
        verify({"--answer", answers.file("served.txt"), "--installed", "1"}, first);
    EXPECT_EQ(served.exitCode, 0) << served.out << served.err;
    EXPECT_EQ(served.out, "answer: every entry is signed\n");
    const test::ProgramRun tampered =
        verify({"--answer", answers.file("moved.txt"), "--installed", "1"}, first);
    // Asked from further back, the served answer lacks the release below its window.
    EXPECT_NE(verify({"--answer", answers.file("served.txt")}, first)
                  .out.find("Het antwoord laat release 1 weg (release 2 noemt hem als de vorige)"),
              std::string::npos);
    // Only the moved entry differs from what the signed release holds, and that is enough to fail.
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_NE(tampered.out.find("staat niet zo in de ondertekende release"), std::string::npos)
        << tampered.out;
}

// A release that would make the answer for a new installation larger than an updater
// takes is refused before anything is copied.
TEST_F(Publishing, AReleaseWhoseAnswerNoUpdaterCouldTakeIsRefused) {
    // Release 1 exists, so the planned release is release 2, and the snapshot marks what a refusal
    // must leave alone.
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}}).exitCode, 0);
    const auto before = Snapshot(store_.path());
    test::TempDir source;
    std::map<std::string, std::string> files;
    // Twenty one-byte files add twenty entries to the answer, enough to pass the 8000-byte limit
    // set below.
    for (int i = 0; i < 20; ++i) files["program/bestand" + std::to_string(i) + ".dll"] = "x";
    test::WriteTree(source.path(), files);
    store::TPublishRequest request;
    request.source = source.path();
    request.store = store_.path();
    // A fixed time in the same fourteen-digit form as the listing keeps the plan independent of
    // the clock.
    request.now = "20240101120000";
    request.maxAnswerBytes = 8000;
    try {
        // PlanRelease throws before copying anything, so the store is checked unchanged right
        // after.
        store::PlanRelease(request);
        ADD_FAILURE() << "planned";
    } catch (const store::EStoreError& e) {
        EXPECT_THAT(e.Message(), ::testing::MatchesRegex("Release 2 would make the answer for a "
                                                         "new installation [0-9]+ bytes, more "
                                                         "than the 8000 bytes an updater takes: "
                                                         "start a new store for it"));
    }
    EXPECT_EQ(Snapshot(store_.path()), before);
    // The same request under a higher limit plans and commits, which shows the refusal came from
    // the size limit alone.
    request.maxAnswerBytes = 64000;
    EXPECT_EQ(store::CommitRelease(store::PlanRelease(request)).index, 2);
}

// What a release stores is what was compared and copied: a link is no file of an
// installation, and a file swapped between the plan and the copy is not published.
TEST_F(Publishing, OnlyTheFilesThePlanComparedArePublishedNeverALink) {
    // A file outside the source stands for content that must never reach the store.
    test::TempDir outside;
    test::WriteFileBytes(outside.file("shadow"), "root:geheim");
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}}).exitCode, 0);
    const auto before = Snapshot(store_.path());

    struct Case {
        const char* name;
        // Runs after PlanRelease and before CommitRelease, to change the source behind the plan's
        // back.
        std::function<void(const std::string& source)> change;  // after the plan
        std::string message;
    };
    const Case swaps[] = {
        {"a link to a file outside",
         [&](const std::string& source) {
             // The file is swapped for a link to the outside file under the same path.
             fs::remove(source + "/program/a.exe");
             fs::create_symlink(outside.file("shadow"), source + "/program/a.exe");
         },
         "\"program/a.exe\" is reached through a link"},
        {"another file renamed into its place",
         [&](const std::string& source) {
             // No link is involved here, but the file at the path is no longer the one the plan
             // compared, so the commit refuses it as changed.
             test::WriteFileBytes(source + "/program/other", "root:geheim");
             fs::rename(source + "/program/other", source + "/program/a.exe");
         },
         "\"program/a.exe\" changed while it was published"},
        {"its folder swapped for a link",
         [&](const std::string& source) {
             // The file stays a plain file, but the folder above it becomes a link, so the check
             // must cover every folder on the path, not only the last name.
             fs::rename(source + "/program", source + "/moved");
             fs::create_directories(outside.file("program"));
             test::WriteFileBytes(outside.file("program/a.exe"), "root:geheim");
             fs::create_symlink(outside.file("program"), source + "/program");
         },
         "\"program/a.exe\" is reached through a link"},
    };
    for (const Case& c : swaps) {
        SCOPED_TRACE(c.name);
        test::TempDir source;
        test::WriteTree(source.path(), {{"program/a.exe", "a2"}});
        store::TPublishRequest request;
        request.source = source.path();
        request.store = store_.path();
        request.now = "20240101120000";
        const store::TPublishPlan plan = store::PlanRelease(request);
        c.change(source.path());
        try {
            store::CommitRelease(plan);
            ADD_FAILURE() << "published";
        } catch (const store::EStoreError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // Each refused commit leaves the store exactly as before, so no partial release remains.
        EXPECT_EQ(Snapshot(store_.path()), before);
    }

    // A link that is there from the start is refused too, whatever it points at.
    for (const std::string& target : {outside.file("shadow"), std::string("a.exe")}) {
        SCOPED_TRACE(target);
        test::TempDir source;
        test::WriteTree(source.path(), {{"program/a.exe", "a2"}});
        fs::create_symlink(target, source.file("program/link.exe"));
        // This runs the program rather than the API, so the link is found at planning time, with
        // its own message.
        const test::ProgramRun run = test::Publish(source.path(), store_.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, ::testing::HasSubstr("program/link.exe\" is no regular file"));
        EXPECT_EQ(Snapshot(store_.path()), before);
    }
}

// Publishing a source again changes nothing: its scripts ran already, its deletions are
// done.
TEST_F(Publishing, WhatWasPublishedBeforeIsNoChange) {
    const std::map<std::string, std::string> source = {
        {"program/a.exe", "a"},
        {"database/patch.sql", "[info]\r\naantal=0\r\n"},
        {"manifest.txt", "delete data/oud.txt\n"}};
    // Release 1 places data/oud.txt, which release 2 deletes through the manifest while it also
    // adds the script.
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}, {"data/oud.txt", "o"}}).exitCode, 0);
    ASSERT_EQ(PublishTree(source).exitCode, 0);
    const auto before = Snapshot(store_.path());
    // Nothing in the same source is new: a.exe is unchanged, the script was published, and oud.txt
    // is already deleted.
    const test::ProgramRun again = PublishTree(source);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err, ::testing::HasSubstr("Nothing changed since release 2"));
    EXPECT_EQ(Snapshot(store_.path()), before);

    // Each on top of the one before.
    struct Case {
        const char* name;
        std::map<std::string, std::string> extra;
        std::string published;
    };
    const Case changes[] = {
        {"a script of that name with other bytes",
         {{"database/patch.sql", "[info]\r\n"}},
         "0 changed, 0 deleted, 1 scripts"},
        {"those bytes under another name",
         {{"database/patch2.sql", "[info]\r\naantal=0\r\n"}},
         "0 changed, 0 deleted, 1 scripts"},
        {"a deletion of a path no release placed",
         {{"manifest.txt", "delete data/eigen.txt\n"}},
         "0 changed, 1 deleted, 0 scripts"},
    };
    for (const Case& c : changes) {
        SCOPED_TRACE(c.name);
        // Each case is the shared source plus its own files, so in the third case its manifest
        // replaces the one that deletes oud.txt.
        std::map<std::string, std::string> files = source;
        for (const auto& [path, bytes] : c.extra) files[path] = bytes;
        // The second case publishes patch.sql with its original bytes again after the first case
        // changed them, yet counts only one script, patch2.sql: a script already published under
        // that name with those bytes in any earlier release is no change.
        const test::ProgramRun run = PublishTree(files);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.out, ::testing::HasSubstr(c.published));
    }
}

// Release 1 exists, so b.ocx is new in release 2.
TEST_F(Publishing, AManifestMayStartWithAByteOrderMark) {
    ASSERT_EQ(PublishTree({{"program/a.exe", "a"}}).exitCode, 0);
    const test::ProgramRun run =
        PublishTree({{"program/a.exe", "a"},
                     {"program/b.ocx", "b"},
                     {"manifest.txt", "\xEF\xBB\xBFregister program/b.ocx\r\n"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const store::TRelease release = store::LoadRelease(store::TStorePaths(store_.path()), 2);
    ASSERT_EQ(release.entries.size(), 1u);
    // b.ocx was never placed before, so only the manifest's flag is set and no ffOverwrite.
    EXPECT_EQ(release.entries[0].flags, TFileFlags{TFileFlag::ffRegisterAX});
}

TEST_F(Publishing, RefusalsSayWhyAndLeaveTheStoreAsItWas) {
    // Release 5 with a file in a subfolder sets the last index that the index cases measure
    // against.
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
        {"unpacking what is no zip archive",
         {{"program/a.exe", "a2"},
          {"program/docs.zip", "PK no zip"},
          {"manifest.txt", "unzip program/docs.zip\n"}},
         {},
         "The manifest unpacks \"program/docs.zip\", which is no zip archive"},
        {"a quote in a name, which ends a quoted command line",
         {{"program/setup \"x.exe", "x"}},
         {},
         "\"program/setup \"x.exe\": the path has the character \""},
        {"deleting the updater",
         {{"program/a.exe", "a2"}, {"manifest.txt", "delete program/Tresk\n"}},
         {},
         "manifest.txt:1: \"program/Tresk\" keeps the installation updating"},
        {"deleting an updates.ini",
         {{"program/a.exe", "a2"}, {"manifest.txt", "delete data/database/updates.ini\n"}},
         {},
         "manifest.txt:1: \"data/database/updates.ini\" keeps the installation updating"},
        {"the updater as a temporary file",
         {{"program/a.exe", "a2"},
          {"program/tresk", "t"},
          {"manifest.txt", "temporary program/tresk\n"}},
         {},
         "manifest.txt:1: \"program/tresk\" keeps the installation updating"},
        {"control characters in a manifest line",
         {{"program/a.exe", "a2"}, {"manifest.txt", "unzip,\x1b[2J program/a.exe\n"}},
         {},
         "manifest.txt:1: unknown flag \"\\x1B[2J\""},
        {"control characters in a name",
         {{"program/a\x1b]0;x\x07.txt", "x"}},
         {},
         "\"program/a\\x1B]0;x\\x07.txt\": the path has a control character"},
        {"bad activation date",
         {{"program/a.exe", "a2"}},
         {"--activate", "20240230"},
         "The activation date \"20240230\" is no date YYYYMMDD"},
        {"a workstation's pin in the source",
         {{"program/a.exe", "a2"}, {"program/Release.pub", "tresk-ed25519 00"}},
         {},
         "\"program/Release.pub\" is where workstations pin their keys"},
        {"a workstation's revocations deleted",
         {{"program/a.exe", "a2"}, {"manifest.txt", "delete program/revoked.txt\n"}},
         {},
         "manifest.txt:1: \"program/revoked.txt\" is where workstations pin their keys"},
        {"an index far above the last",
         {{"program/a.exe", "a2"}},
         {"--index", "1006"},
         "Release 1006 would lie more than 1000 above the last release, 5"},
        {"an index above a bound of the publisher's",
         {{"program/a.exe", "a2"}},
         {"--index", "16", "--max-jump", "10"},
         "Release 16 would lie more than 10 above the last release, 5"},
        {"a bound that is no number",
         {{"program/a.exe", "a2"}},
         {"--max-jump", "veel"},
         "--max-jump takes a number"},
    };
    for (const Case& c : cases) {
        // Every case must fail with exit code 1, carry its message in stderr and leave the store
        // exactly as before.
        SCOPED_TRACE(c.name);
        const test::ProgramRun run = PublishTree(c.files, c.extra);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(store_.path()), before);
    }
    // A source path that does not exist is refused before anything in the store is touched.
    const test::ProgramRun missing = test::Publish(store_.file("none"), store_.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("is no folder"), std::string::npos);
    EXPECT_EQ(Snapshot(store_.path()), before);
}

}  // namespace
}  // namespace tresk
