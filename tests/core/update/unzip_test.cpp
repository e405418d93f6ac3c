/*
 * Tests DoUnzip, which unpacks an entry's zip archive into its folder and reports progress to the
 * view. Archives come from the zip tool or from test::MakeZip, and limits, stated sizes and free
 * space are set per test. The fixture's Unzip helper returns only the lines one call added, so
 * each test compares them exactly; Tree lists a folder so a test can prove that nothing but the
 * expected members was written. Refused archives are shown to leave fsError and a destination
 * holding only the archive, and escaping paths, links, pin files, modes, member counts, sizes and
 * free space are each covered.
 */
#include "core/update/u_Unzip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "FileActionsFixture.h"
#include "ZipMaker.h"
#include "support/PrivateMounts.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using test::MakeZip;
using test::ModeOf;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test::ZipMember;
using enum TFileStatus;

// Lists every path below the folder relative to it, with a trailing slash on directories, so a
// folder and a file of one name stay distinct.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
    }
    return names;
}

class UnzipTest : public test::FileActionsFixture {
protected:
    // The destination lies under the data folder, where the pin names protected in the program
    // folder carry no meaning.
    std::string dest = dataDir + "layout/";
    UnzipTest() { fs::create_directories(dest); }

    TFileItem& Archive(const std::string& name, const std::vector<ZipMember>& members) {
        MakeZip(dest + name, members);
        TFileItem& entry = Entry(dest, name, {TFileFlag::ffUnZip});
        entry.SetFileStatus(fsOk);  // as the placement leaves it
        return entry;
    }
    // The lines DoUnzip added this time.
    std::vector<std::string> Unzip(TFileItem& entry, const TZipLimits& limits = {}) {
        // Counting the lines first drops those written by the fixture or by earlier calls in the
        // same test.
        const size_t before = view.lines.size();
        DoUnzip(state.activity, entry, limits);
        const auto texts = view.Texts();
        // The cast is needed because iterator offsets are signed while the saved count is size_t.
        return {texts.begin() + static_cast<long>(before), texts.end()};
    }
};

TEST_F(UnzipTest, ArchivesMadeByTheZipToolUnpackWithFoldersModesAndReplacement) {
    const std::string src = dir.file("src/");
    fs::create_directories(src + "sub/dir");
    WriteFileBytes(src + "sub/dir/run.sh", "#!/bin/sh\n");
    ::chmod((src + "sub/dir/run.sh").c_str(), 0755);
    WriteFileBytes(src + "private.txt", "secret");
    ::chmod((src + "private.txt").c_str(), 0600);
    WriteFileBytes(src + "plain.txt", "new");
    // -D leaves directory entries out of the archive, so DoUnzip must create folders from the
    // member paths alone.
    ASSERT_EQ(std::system(("cd '" + src + "' && zip -qrD '" + dest + "Release.Zip' .").c_str()), 0);
    // An existing file the archive also holds must end up with the archive's content.
    WriteFileBytes(dest + "plain.txt", "old");
    TFileItem& entry = Entry(dest, "Release.Zip", {TFileFlag::ffUnZip});

    // The start line and the completion line both count the three files; the empty line closes the
    // report.
    EXPECT_EQ(Unzip(entry), (std::vector<std::string>{
                                "Uitpakken van 3 bestand(en) uit Release.Zip",
                                "  Uitpakken van 3 bestanden uit \"Release.Zip\" voltooid!", ""}));
    EXPECT_EQ(entry.FileStatus(), fsOk);
    // The archive itself is absent: it is deleted once unpacked.
    EXPECT_EQ(Tree(dest), (std::set<std::string>{"sub/", "sub/dir/", "sub/dir/run.sh",
                                                 "private.txt", "plain.txt"}));
    EXPECT_EQ(ReadFileBytes(dest + "plain.txt"), "new");
    EXPECT_EQ(ModeOf(dest + "sub/dir/run.sh"), 0755u);
    EXPECT_EQ(ModeOf(dest + "private.txt"), 0600u);
    EXPECT_TRUE(Logged("Uitpakken van zip \"Release.Zip\" naar \"" + dest + "\""));
}

TEST_F(UnzipTest, TheNameMustSayZipAndTheLastLineCountsTheMembers) {
    struct Case {
        const char* name;
        int members;
        std::vector<std::string> lines;
    } cases[] = {
        {"PATCH.ZIP",
         1,
         {"Uitpakken van 1 bestand(en) uit PATCH.ZIP", "  Uitpakken van \"PATCH.ZIP\" voltooid!",
          ""}},
        {"patch.zip",
         3,
         {"Uitpakken van 3 bestand(en) uit patch.zip",
          "  Uitpakken van 3 bestanden uit \"patch.zip\" voltooid!", ""}},
        {"Patch.Zip.old",
         0,
         {"Uitpakken van 0 bestand(en) uit Patch.Zip.old",
          "  Uitpakken van 0 bestanden uit \"Patch.Zip.old\" voltooid!", ""}},
        {"PATCH.7Z", 1, {"Geen geldig bestand! (PATCH.7Z)"}},
    };
    // The name check ignores case and accepts "zip" anywhere after the first character, so
    // "Patch.Zip.old" unpacks; a single member gets a completion line without a count.
    for (const auto& c : cases) {
        std::vector<ZipMember> members;
        for (int i = 0; i < c.members; ++i) {
            members.push_back({std::string(c.name) + "-" + std::to_string(i) + ".txt", "x"});
        }
        TFileItem& entry = Archive(c.name, members);
        EXPECT_EQ(Unzip(entry), c.lines) << c.name;
        EXPECT_EQ(entry.FileStatus(), fsOk) << c.name;
        // Only a refused name gives a one-line report.
        const bool refused = c.lines.size() == 1;
        EXPECT_EQ(fs::exists(dest + c.name), refused) << c.name;  // deleted once unpacked
        if (c.members > 0) {
            EXPECT_EQ(fs::exists(dest + c.name + "-0.txt"), !refused) << c.name;
        }
    }
    EXPECT_TRUE(Logged("\"" + dest + "PATCH.7Z\" is geen geldig zip bestand!"));

    // The text must come after the first character of the path.
    TFileItem& leading = Entry("", ".ZIP");
    EXPECT_EQ(Unzip(leading), std::vector<std::string>{"Geen geldig bestand! (.ZIP)"});
}

TEST_F(UnzipTest, ADamagedOrMissingArchiveFailsAndStays) {
    WriteFileBytes(dest + "bad.zip", "PK\x03\x04 this is no archive at all");
    TFileItem& bad = Entry(dest, "bad.zip");
    // A damaged archive yields the error, the engine's status and the closing empty line, and its
    // status becomes fsError.
    EXPECT_EQ(Unzip(bad), (std::vector<std::string>{"!Error: [EZipError] Cannot open \"" + dest +
                                                        "bad.zip\": Not a zip archive",
                                                    "Zip Engine: Ongeldig zip-formaat", ""}));
    EXPECT_EQ(bad.FileStatus(), fsError);
    EXPECT_TRUE(fs::exists(dest + "bad.zip"));
    EXPECT_TRUE(Logged("Error extracting \"bad.zip\": [EZipError] Cannot open \"" + dest +
                       "bad.zip\": Not a zip archive"));
    EXPECT_TRUE(Logged("Uitpakken van " + dest + "bad.zip is mislukt!"));

    TFileItem& missing = Entry(dest, "missing.zip");
    // A missing archive reports the same engine line, and its log line says the file was not
    // found.
    EXPECT_EQ(Unzip(missing)[1], "Zip Engine: Ongeldig zip-formaat");
    EXPECT_EQ(missing.FileStatus(), fsError);
    EXPECT_TRUE(Logged("Kan bestand \"" + dest + "missing.zip\" niet vinden om uit te pakken"));
}

TEST_F(UnzipTest, MembersThatReachOutsideRefuseTheWholeArchiveBeforeAnythingIsWritten) {
    const std::string outside = dir.file("evil.txt");
    struct Case {
        ZipMember member;
        const char* reason;
    } cases[] = {
        {{"../evil.txt", "x"}, "leaves the destination folder"},
        {{"sub\\..\\..\\evil.txt", "x"}, "leaves the destination folder"},
        {{"sub/../../../evil.txt", "x", 0100644}, "leaves the destination folder"},
        {{outside, "x"}, "has an absolute path"},
        {{"\\evil.txt", "x"}, "has an absolute path"},
        {{"C:\\evil.txt", "x"}, "names a drive"},
        {{"c:evil.txt", "x"}, "names a drive"},
        {{"link", "/etc/passwd", 0120777}, "is a symbolic link"},
    };
    // A distinct name per case keeps a refused archive from the previous case out of the way.
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "hostile" + std::to_string(n++) + ".zip";
        // A harmless member comes first; its absence afterwards proves the check runs over all
        // members before any write.
        TFileItem& entry = Archive(name, {{"good.txt", "fine"}, c.member});
        // The engine status is "wachten" here, where a member stopped during writing reports
        // "bezig".
        EXPECT_EQ(Unzip(entry), (std::vector<std::string>{"Uitpakken van 2 bestand(en) uit " + name,
                                                          "!Error: [EZipError] Member \"" +
                                                              c.member.name + "\" " + c.reason,
                                                          "Zip Engine: wachten", ""}))
            << c.member.name;
        EXPECT_EQ(entry.FileStatus(), fsError) << c.member.name;
        EXPECT_EQ(Tree(dest), std::set<std::string>{name}) << c.member.name;
        fs::remove(dest + name);
    }
    // No case may create a file beside the data folder.
    EXPECT_FALSE(fs::exists(outside));
    // The data folder holds only the fixture's own files and the empty destination.
    EXPECT_EQ(Tree(dataDir), (std::set<std::string>{"layout/", "database/", "database/updates.ini",
                                                    "updates.ini"}));
}

// The pins in the program folder decide what the workstation trusts: no archive unpacked
// there may replace them, signed or not. Elsewhere the names mean nothing.
TEST_F(UnzipTest, NoArchiveUnpacksOverThePinsOfTheProgramFolder) {
    // Each protected name is tried in its own round, with revoked.txt rewritten first.
    for (const char* pin : {"Release.PUB", "revoked.txt"}) {
        SCOPED_TRACE(pin);
        WriteFileBytes(appDir + "revoked.txt", "# geen\n");
        const std::vector<ZipMember> members = {{"good.txt", "fine"}, {pin, "kwaad"}};
        MakeZip(appDir + "pins.zip", members);
        TFileItem& entry = Entry(appDir, "pins.zip", {TFileFlag::ffUnZip});
        entry.SetFileStatus(fsOk);
        actions.DoUnzip(entry);
        EXPECT_EQ(entry.FileStatus(), fsError);
        // The refusal names the protected file as stored, so "Release.PUB" is reported as
        // "release.pub" and the match ignores case.
        EXPECT_TRUE(view.HasText(std::string("!Error: [EZipError] Member \"") + pin +
                                 "\" would replace \"" + (pin[0] == 'R' ? "release.pub" : pin) +
                                 "\", which no update may change"));
        // The harmless member is not written either: the refusal comes before any write.
        EXPECT_FALSE(fs::exists(appDir + "good.txt"));
        EXPECT_FALSE(fs::exists(appDir + "Release.PUB"));
        EXPECT_EQ(ReadFileBytes(appDir + "revoked.txt"), "# geen\n");

        // The same members unpacked under the data folder are accepted and written.
        TFileItem& elsewhere = Archive("pins.zip", members);
        actions.DoUnzip(elsewhere);
        EXPECT_EQ(elsewhere.FileStatus(), fsOk);
        EXPECT_EQ(ReadFileBytes(dest + pin), "kwaad");
    }
}

// A folder of the destination replaced by a link to elsewhere must not carry members out;
// a link in a member's own place is replaced, not followed.
TEST_F(UnzipTest, LinksAlreadyInTheDestinationAreNotFollowed) {
    const std::string elsewhere = dir.file("elsewhere/");
    fs::create_directories(elsewhere);
    // The folder "sub" of the destination is a link to a folder outside it.
    fs::create_symlink(elsewhere, dest + "sub");
    // A link in a member's own place, pointing at a file that does not exist yet.
    fs::create_symlink(elsewhere + "target.txt", dest + "top.txt");
    // A file under the link, a directory entry naming it, and a path that reaches it through a
    // folder that does not exist must all stop at the link.
    for (const std::vector<ZipMember>& members : {std::vector<ZipMember>{{"sub/evil.txt", "x"}},
                                                  {{"sub/", "", 040755}},
                                                  {{"SUB/../sub/deeper/evil.txt", "x"}}}) {
        TFileItem& entry = Archive("linked.zip", members);
        const auto lines = Unzip(entry);
        EXPECT_EQ(entry.FileStatus(), fsError) << members[0].name;
        // Checked first so that reading lines[1] cannot go past the end.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], "!Error: [EZipError] Member \"" + members[0].name +
                                "\" would be written through the link \"" + dest + "sub\"");
        fs::remove(dest + "linked.zip");
    }
    // Unpacking onto the link replaces the link with a regular file instead of writing its target.
    TFileItem& entry = Archive("top.zip", {{"top.txt", "eigen"}});
    Unzip(entry);
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(dest + "top.txt"), "eigen");
    EXPECT_FALSE(fs::is_symlink(dest + "top.txt"));
    // Neither the link's target nor any member reached the outside folder.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Stored bits pass the umask (022 here) as a new file's would; set-id bits never pass.
TEST_F(UnzipTest, StoredModesPassTheUmask) {
    // 0104777 is set-user-id plus 0777 and leaves 0755; 0100666 leaves 0644; the 040777 folder
    // leaves 0755.
    TFileItem& entry = Archive(
        "modes.zip",
        {{"open.sh", "#!/bin/sh\n", 0104777}, {"shared.txt", "t", 0100666}, {"wide/", "", 040777}});
    Unzip(entry);
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(ModeOf(dest + "open.sh"), 0755u);
    EXPECT_EQ(ModeOf(dest + "shared.txt"), 0644u);
    EXPECT_EQ(ModeOf(dest + "wide"), 0755u);
}

TEST_F(UnzipTest, PathsThatStayInsideAndBackslashesAreFolders) {
    // Backslashes act as separators, and "x/../y.txt" and "./z.txt" resolve to files at the top
    // without creating "x/".
    TFileItem& entry = Archive(
        "ok.zip",
        {{"a\\b\\c.txt", "1"}, {"x/../y.txt", "2"}, {"./z.txt", "3"}, {"dir/", "", 040755}});
    Unzip(entry);
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(Tree(dest),
              (std::set<std::string>{"a/", "a/b/", "a/b/c.txt", "y.txt", "z.txt", "dir/"}));
    EXPECT_EQ(ModeOf(dest + "y.txt"), 0644u);  // no stored mode: a new file's bits
}

TEST_F(UnzipTest, ZipBombsAreRefusedBeforeWritingAndWhileWriting) {
    const std::string big(600, 'b');
    struct Case {
        const char* what;
        TZipLimits limits;
        const char* reason;
    } cases[] = {
        {"too many members", {2, 1 << 20, {}}, "Archive holds 3 members, more than 2"},
        {"too much in total", {100, 1000, {}}, "Archive unpacks to more than 1000 b"},
    };
    for (const auto& c : cases) {
        TFileItem& entry = Archive("bomb.zip", {{"1", big}, {"2", big}, {"3", ""}});
        const auto lines = Unzip(entry, c.limits);
        // Four lines: start, error, engine status and the closing empty line.
        ASSERT_EQ(lines.size(), 4u) << c.what;
        EXPECT_EQ(lines[1], std::string("!Error: [EZipError] ") + c.reason) << c.what;
        EXPECT_EQ(lines[2], "Zip Engine: wachten") << c.what;
        EXPECT_EQ(Tree(dest), std::set<std::string>{"bomb.zip"}) << c.what;
        fs::remove(dest + "bomb.zip");
    }

    // Stated sizes of 3 GiB each: more than the 4 GiB an update may unpack.
    TFileItem& huge = Archive("huge.zip", {{"1", big}, {"2", big}});
    test::SetStatedSizes(dest + "huge.zip", 0xC0000000u);
    const auto lines = Unzip(huge);
    ASSERT_EQ(lines.size(), 4u);
    // A prefix test, since the message goes on with the default limit in its own unit.
    EXPECT_EQ(lines[1].rfind("!Error: [EZipError] Archive unpacks to more than 4", 0), 0u)
        << lines[1];
    EXPECT_EQ(Tree(dest), std::set<std::string>{"huge.zip"});
    fs::remove(dest + "huge.zip");

    // A member that states 10 bytes and holds 100000 stops as soon as it grows past them.
    TFileItem& liar = Archive("liar.zip", {{"small.txt", std::string(100000, 'a')}});
    test::SetStatedSizes(dest + "liar.zip", 10);
    const auto liarLines = Unzip(liar);
    ASSERT_EQ(liarLines.size(), 4u);
    EXPECT_EQ(liarLines[1],
              "!Error: [EZipError] Member \"small.txt\" unpacks to more than its stated size");
    // "bezig" shows this refusal came during writing, after the checks on stated sizes had passed.
    EXPECT_EQ(liarLines[2], "Zip Engine: bezig");
    EXPECT_EQ(liar.FileStatus(), fsError);
    EXPECT_EQ(Tree(dest), std::set<std::string>{"liar.zip"});  // no member, no temporary file
}

TEST_F(UnzipTest, AnArchiveLargerThanTheFreeSpaceIsRefused) {
    const std::string archive = dir.file("full.zip");
    // A MiB of zeros compresses to an archive that fits on the small tmpfs while its content does
    // not.
    MakeZip(archive, {{"zeros", std::string(1 << 20, '\0')}});
    const std::string result = dir.file("result");
    const int code = test::RunWithPrivateMounts(
        [&] { return test::MountTmpfs(dest, "256k"); },
        [&] {
            // Copied inside the child, after the tmpfs is mounted over the destination.
            fs::copy_file(archive, dest + "full.zip");
            TFileItem& entry = Entry(dest, "full.zip");
            const auto lines = Unzip(entry);
            WriteFileBytes(
                result, lines.at(1) + "|" + lines.at(2) + "|" + std::to_string(Tree(dest).size()));
            return 0;
        });
    if (code == test::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(code, 0);
    const std::string outcome = ReadFileBytes(result);
    EXPECT_EQ(outcome.rfind("!Error: [EZipError] Archive unpacks to 1024", 0), 0u) << outcome;
    // The message names the destination without its trailing slash.
    const std::string end = " KB, more than the free space in \"" +
                            dest.substr(0, dest.size() - 1) + "\"|Zip Engine: wachten|1";
    EXPECT_NE(outcome.find(end), std::string::npos) << outcome;
}

}  // namespace
}  // namespace tresk
