/*
 * Checks ProfileFile, an INI reader and writer, against files in a scratch folder. Section and key
 * names match without regard to case, and read values lose surrounding blanks and quotes. Files
 * are read whether they have UTF-8 or UTF-16LE byte order marks or none. Writes rewrite the file
 * with CRLF breaks, keep other sections and a UTF-16LE encoding, and throw EIniFileException on
 * paths that cannot be read or created, and on values holding line breaks.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempDir.h"

namespace tresk::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(Profile, ReadsWindowsWrittenFilesWithTheProfileRules) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Blanks around the key and '=' and the quotes around 7 must vanish on reading; the last line
    // has no break.
    const std::string body = "[download]\r\n Method = \"7\" \r\nDiag=1\r\n[Other]\r\nx=y";
    const Case cases[] = {
        {"crlf, no trailing break", body},
        {"utf-8 bom", "\xEF\xBB\xBF" + body},
        {"utf-16le bom", "\xFF\xFE" +
                             [&] {
                                 std::string out;
                                 // Pairing each char with a zero byte gives UTF-16LE, since body
                                 // holds only ASCII.
                                 for (char c : body) out += std::string{c, '\0'};
                                 return out;
                             }()},
        {"lf only", "[download]\nMethod=7\ndiag = 1\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file("t.ini"), c.bytes);
        // Each case overwrites t.ini before a new ProfileFile opens it.
        ProfileFile ini(dir.file("t.ini"));
        EXPECT_EQ(ini.ReadString("DOWNLOAD", "method", "?"), "7");
        EXPECT_EQ(ini.ReadInteger("Download", "DIAG", 0), 1);
        EXPECT_EQ(ini.ReadString("Download", "missing", "dflt"), "dflt");
        EXPECT_TRUE(ini.ValueExists("download", "Method"));
    }
}

TEST(Profile, IntegersFallBackToTheDefaultWhenEmptyOrNotANumber) {
    TempDir dir;
    // '$1F' is hexadecimal, giving 31; 99999999999 does not fit 32 bits, so the default 3 comes
    // back.
    WriteFileBytes(dir.file("t.ini"), "[s]\nempty=\nword=abc\nhex=$1F\nneg=-5\nbig=99999999999\n");
    ProfileFile ini(dir.file("t.ini"));
    EXPECT_EQ(ini.ReadInteger("s", "empty", 7), 7);
    EXPECT_EQ(ini.ReadInteger("s", "word", 7), 7);
    EXPECT_EQ(ini.ReadInteger("s", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("s", "neg", 0), -5);
    EXPECT_EQ(ini.ReadInteger("s", "big", 3), 3);
    // For 'abc' and for an empty value, ReadBool yields the default it was given.
    EXPECT_TRUE(ini.ReadBool("s", "word", true));
    EXPECT_FALSE(ini.ReadBool("s", "empty", false));
}

TEST(Profile, SectionCountsOnlyWithAKeyAndValuesAreCutAt2047Units) {
    TempDir dir;
    // [Empty] holds only a blank line and a comment, so it must not count as a section.
    WriteFileBytes(dir.file("t.ini"),
                   "[Empty]\n\n; comment\n[Full]\nlong=" + std::string(3000, 'x') + "\n");
    ProfileFile ini(dir.file("t.ini"));
    EXPECT_FALSE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.SectionExists("FULL"));
    // A file that does not exist has no sections.
    EXPECT_FALSE(ProfileFile(dir.file("none.ini")).SectionExists("Full"));
    EXPECT_EQ(ini.ReadString("Full", "long", "").size(), kMaxProfileValueUnits);
}

TEST(Profile, WritesCreateUpdateAndKeepTheRestOfTheFile) {
    TempDir dir;
    ProfileFile ini(dir.file("new.ini"));
    ini.WriteString("Update", "VersionIndex", "3");
    ini.WriteInteger("Update", "Locked", 1);
    // A differently cased write updates the existing key and takes the new spelling; the section
    // keeps its first spelling.
    ini.WriteString("update", "versionindex", "4");
    ini.WriteString("Other", "k", "v");
    // Sections are split by an empty line, and every line, the last included, ends in CRLF.
    EXPECT_EQ(ReadFileBytes(dir.file("new.ini")),
              "[Update]\r\nversionindex=4\r\nLocked=1\r\n\r\n[Other]\r\nk=v\r\n");
    ini.DeleteKey("update", "locked");
    ini.EraseSection("other");
    EXPECT_EQ(ReadFileBytes(dir.file("new.ini")), "[Update]\r\nversionindex=4\r\n\r\n");
}

TEST(Profile, WritingIntoAFileOfWindowsKeepsItsEncoding) {
    TempDir dir;
    // Twelve bytes: a UTF-16LE mark, then '[s]' and CRLF in two-byte units.
    WriteFileBytes(dir.file("w.ini"), std::string("\xFF\xFE[\0s\0]\0\r\0\n\0", 12));
    ProfileFile ini(dir.file("w.ini"));
    ini.WriteString("s", "k", "v");
    EXPECT_EQ(ReadFileBytes(dir.file("w.ini")),
              std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 22));
}

TEST(Profile, AFileThatCannotBeReadIsNeverRewrittenFromDefaults) {
    TempDir dir;
    // A folder in the file's place: it exists, and reading it fails whoever we are.
    ASSERT_EQ(mkdir(dir.file("t.ini").c_str(), 0755), 0);
    ProfileFile ini(dir.file("t.ini"));
    // Reading the folder yields the default, but a write or an erase throws rather than replace
    // what is there.
    EXPECT_EQ(ini.ReadString("s", "k", "dflt"), "dflt");
    EXPECT_THROW(ini.WriteString("s", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.EraseSection("s"), EIniFileException);
}

TEST(Profile, LineBreaksCannotSmuggleInKeysOrSections) {
    TempDir dir;
    ProfileFile ini(dir.file("t.ini"));
    ini.WriteString("s", "k", "v");
    EXPECT_THROW(ini.WriteString("s", "k", "x\r\n[Update]\r\nLocked=1"), EIniFileException);
    EXPECT_THROW(ini.ReplaceWithSection("Update", {{"LockedBy", "A\nLocked=0"}}),
                 EIniFileException);
    // Neither refused write changed the file.
    EXPECT_EQ(ReadFileBytes(dir.file("t.ini")), "[s]\r\nk=v\r\n");
}

TEST(Profile, AFailedWriteRaisesAndLeavesNoFile) {
    ProfileFile ini("/nonexistent-folder/x.ini");
    EXPECT_THROW(ini.WriteString("s", "k", "v"), EIniFileException);
}

}  // namespace
}  // namespace tresk::platform
