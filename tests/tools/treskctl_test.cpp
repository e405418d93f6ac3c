// The built treskctl, run as support staff run it: "crc" and "check" on files and standard
// input, "lock" against temporary folders, "call" against the gSOAP test service, directly
// and through a proxy; and as a publisher runs it: "keygen", "publish" with a key and
// "verify" of the store it made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/common/u_Utility.h"
#include "core/definitions/ExampleDocument.h"
#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/trust/Signature.h"
#include "support/Loopback.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"
#include "support/soap/TestSoapServer.h"

extern char** environ;

namespace tresk {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The result of one run. exitCode stays -1 when the spawn fails or when the child ends without
// exiting normally, for example after a signal.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a treskctl in a working folder, with the C locale, a registry store of its own and
// standard input read from a file.
class Treskctl {
public:
    // The default is the tool the build produced. Tests that need treskctl in a folder of their
    // own (for files placed beside it, or to find its program folder) pass the path of a copy.
    explicit Treskctl(std::string program = TRESKCTL_PATH) : program_(std::move(program)) {}

    // Returns only after the child has ended. Its standard output and error are read back from
    // files in output_, and standard input defaults to /dev/null, so a command that reads "-" sees
    // empty input.
    Outcome Run(const std::vector<std::string>& args, const std::string& workingFolder = "/",
                const std::string& input = "/dev/null") {
        // The child gets only these variables and none of the test's own. Every run of one
        // Treskctl shares its registry folder, while separate instances do not.
        std::vector<std::string> env = {"LC_ALL=C", "TRESK_DEBUG=0",
                                        "TRESK_REGISTRY_DIR=" + registry_.path(),
                                        "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        // The pointers point into the strings of env and argv. Those vectors are not changed again
        // until the spawn is done, so the pointers stay valid.
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv = {program_};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argvp;
        for (auto& arg : argv) argvp.push_back(arg.data());
        argvp.push_back(nullptr);

        // The actions run in the child in this order: open stdin, open stdout and stderr truncated
        // (so nothing from an earlier run of this instance remains), then change folder.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output_.file("out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, output_.file("err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        pid_t pid = 0;
        Outcome outcome;
        // The program is run by its path. PATH is not searched.
        if (posix_spawn(&pid, program_.c_str(), &actions, nullptr, argvp.data(), envp.data()) ==
            0) {
            int status = 0;
            waitpid(pid, &status, 0);
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = ReadFileBytes(output_.file("out"));
        outcome.err = ReadFileBytes(output_.file("err"));
        return outcome;
    }

private:
    std::string program_;
    // Private per instance: lock and registry state written by one run is seen by the next run of
    // the same Treskctl.
    TempDir registry_;
    TempDir output_;
};

class TreskctlFiles : public ::testing::Test {
protected:
    Treskctl tool_;
    TempDir dir_;
};

// Each line is eight hex digits, two spaces and the path, one line per argument and in argument
// order.
TEST_F(TreskctlFiles, CrcPrintsOneLinePerFileInTheLayoutOfSha256sum) {
    WriteFileBytes(dir_.file("four"), "abcd");
    WriteFileBytes(dir_.file("three"), "abc");
    const Outcome run = tool_.Run({"crc", dir_.file("four"), dir_.file("three")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "00062673  " + dir_.file("four") + "\n00006261  " + dir_.file("three") + "\n");

    // A missing file still gets a line with a zero value on stdout. The failure shows only in the
    // exit code and a message on stderr.
    const Outcome missing = tool_.Run({"crc", dir_.file("none")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "00000000  " + dir_.file("none") + "\n");
    EXPECT_NE(missing.err, "");
}

// The canonical form uses CRLF line ends. Feeding it back through standard input ("-") must give
// exactly the same bytes.
TEST_F(TreskctlFiles, CheckPrintsTheCanonicalFormWhichReadsBackToItself) {
    WriteFileBytes(dir_.file("doc.xml"), test::ExampleDocument());
    const Outcome first = tool_.Run({"check", dir_.file("doc.xml")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out.rfind(
                  "<DEFINITIONS TYPE=\"TUpdateDefinities\">\r\n<NAME>DEFINITIONS</NAME>\r\n", 0),
              0u);
    EXPECT_NE(
        first.out.find("<LINE INDEX=\"0\">ABC</LINE><LINE INDEX=\"1\">DEF</LINE></PREFIXEN>\r\n"),
        std::string::npos);
    WriteFileBytes(dir_.file("canonical.xml"), first.out);
    const Outcome second = tool_.Run({"check", "-"}, "/", dir_.file("canonical.xml"));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, first.out);
}

TEST_F(TreskctlFiles, CheckReportsTheReadersErrorAndWarnings) {
    std::string bad = test::ExampleDocument();
    // Replaces the first "<CRC>0" (6 characters) with "<CRC>x", so a CRC value becomes non-numeric
    // and the whole read fails with nothing printed.
    bad.replace(bad.find("<CRC>0"), 6, "<CRC>x");
    WriteFileBytes(dir_.file("bad.xml"), bad);
    const Outcome failed = tool_.Run({"check", dir_.file("bad.xml")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Error Handling class [TApplicationItem]\n");

    // An empty integer tag is only a warning: exit 0. The reader's own message keeps its CRLF
    // inside the line that treskctl prints.
    WriteFileBytes(dir_.file("empty.xml"), "<DEFINITIONS><TAG></TAG></DEFINITIONS>");
    const Outcome warned = tool_.Run({"check", dir_.file("empty.xml")});
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_EQ(warned.err,
              "warning: EConvertError: '' is not a valid integer value\r\nError setting TAG on "
              "TUpdateDefinities\n");

    const Outcome absent = tool_.Run({"check", dir_.file("absent.xml")});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.err, "Cannot open file \"" + dir_.file("absent.xml") + "\"\n");
}

// An input without end is refused once it is larger than the service may answer, as a file
// or as standard input.
TEST_F(TreskctlFiles, CheckReadsNoMoreThanTheLargestAnswer) {
    // /dev/zero never ends, so this test can only finish if the tool stops reading at its size
    // limit, both for a named file and for standard input.
    for (const Outcome& endless :
         {tool_.Run({"check", "/dev/zero"}), tool_.Run({"check", "-"}, "/", "/dev/zero")}) {
        EXPECT_EQ(endless.exitCode, 1);
        EXPECT_EQ(endless.out, "");
        EXPECT_EQ(endless.err, "The document is larger than 67108864 bytes\n");
    }
}

// Builds updates.ini text the way the locker writes it: CRLF line ends, the keys in this order and
// LockedOn always empty.
std::string LockFile(const std::string& index, const std::string& locked, const std::string& by,
                     const std::string& since) {
    return "[Update]\r\nVersionIndex=" + index + "\r\nLocked=" + locked + "\r\nLockedBy=" + by +
           "\r\nLockedOn=\r\nLockedSince=" + since + "\r\n";
}

// One document with an entry per case; the program folder is given or is treskctl's own.
TEST_F(TreskctlFiles, ExpandShowsVariablesDestinationsAndUrlsForThisInstallation) {
    // The program folder lies two levels below dir_, and the root variable is expected to be its
    // parent.
    const std::string program = dir_.path() + "Omnar/Tresk";
    std::filesystem::create_directories(program);
    const std::string root = dir_.path() + "Omnar";
    // filename, destinationDir and sourceURL go into the document. destination, url and folders
    // are what expand is expected to print for that entry.
    struct Case {
        const char* filename;
        const char* destinationDir;
        const char* sourceURL;
        std::string destination;
        const char* url;
        const char* folders;
    } cases[] = {
        // a built-in variable
        {"tool.txt", "$EXEDIR$\\bin", "http://h/files", program + "/bin/tool.txt",
         "http://h/files/tool.txt", "program"},
        // the service's Desktop stands for DESKTOP, so no built-in one is added
        {"start.desktop", "$DESKTOP$Omnar", "http://h/f/", "/srv/bureaublad/Omnar/start.desktop",
         "http://h/f/start.desktop", "none"},
        // a space in the name: in the placed file, but "%20" in the URL
        {"lees mij.txt", "$DATADIR$", "http://h/files/", root + "/data/lees mij.txt",
         "http://h/files/lees%20mij.txt", "data"},
        {"ook%20mij.txt", "$DATADIR$", "http://h/files/", root + "/data/ook mij.txt",
         "http://h/files/ook%20mij.txt", "data"},
        // an undefined placeholder stays as it is
        {"x.txt", "$EXEDIR$/$ONBEKEND$", "http://$SERVER$/files", program + "/$ONBEKEND$/x.txt",
         "http://$SERVER$/files/x.txt", "program"},
        // only the expanded folder shows the program folder
        {"y.txt", "$Gedeeld$", "http://h", program + "/extra/y.txt", "http://h/y.txt",
         "program (download phase: none)"},
    };
    TUpdateDefinities set;
    // Desktop, defined by the document, takes the place of the built-in DESKTOP. Gedeeld refers to
    // a built-in variable, so its printed value shows that variables are expanded inside
    // variables.
    for (const auto& [name, value] :
         {std::pair{"Desktop", "/srv/bureaublad/"}, {"Gedeeld", "$OMNARROOT$/Tresk/extra"}}) {
        TVariableItem& variable = set.Variables().Add();
        variable.SetVarName(name);
        variable.SetVarValue(value);
    }
    // One application with one package. Its description is printed before every entry as
    // "Programma:".
    TPackageItem& package = set.Applicaties().Add().Packages().Add();
    package.SetOmschrijving("Programma");
    std::string expected;
    // Expected output is built in the order the entries are added. Each entry starts with a blank
    // line, which is what later separates the variables from the entries.
    for (const Case& c : cases) {
        TFileItem& entry = package.Bestanden().Add();
        entry.SetFilename(c.filename);
        entry.SetDestinationDir(c.destinationDir);
        entry.SetSourceURL(c.sourceURL);
        expected += std::string("\nProgramma: ") + c.filename + "\n  destination " + c.destination +
                    "\n  url         " + c.url + "\n  folders     " + c.folders + "\n";
    }
    WriteFileBytes(dir_.file("doc.xml"), WriteCanonical(set));

    // The copy has no --program and reads the document from standard input. It must find the same
    // program folder from its own location and so print the same output.
    const std::string copy = program + "/treskctl";
    std::filesystem::copy_file(TRESKCTL_PATH, copy);
    for (const Outcome& run : {tool_.Run({"expand", "--program", program, dir_.file("doc.xml")}),
                               Treskctl(copy).Run({"expand", "-"}, "/", dir_.file("doc.xml"))}) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The first blank line ends the variables block. The block keeps its last newline (entries
        // + 1), and the rest starts with the newline that opens the first entry.
        const size_t entries = run.out.find("\n\n");
        ASSERT_NE(entries, std::string::npos) << run.out;
        const std::string variables = run.out.substr(0, entries + 1);
        // rfind with position 0 is a prefix test: the document's variables in document order, then
        // the built-ins. Only the text up to "DESKTOPALL=" is compared.
        EXPECT_EQ(variables.rfind("Desktop=/srv/bureaublad/\nGedeeld=" + program +
                                      "/extra\nOMNARROOT=" + root + "\nDATADIR=" + root +
                                      "/data\nEXEDIR=" + program + "\nDESKTOPALL=",
                                  0),
                  0u)
            << variables;
        EXPECT_EQ(variables.find("\nDESKTOP="), std::string::npos);
        EXPECT_EQ(run.out.substr(entries + 1), expected);
    }
    // --program without a value is a usage error, exit 2.
    EXPECT_EQ(tool_.Run({"expand", "--program"}).exitCode, 2);
}

class TreskctlLock : public ::testing::Test {
protected:
    std::string Ini(const TempDir& dir) const { return ReadFileBytes(dir.file("updates.ini")); }

    Treskctl tool_;
    TempDir free_;
    TempDir foreign_;
    // A lock held by another user with version index 7. Tests compare the file with this text to
    // show it was left unchanged.
    const std::string foreignLock_ = LockFile("7", "1", "PIET", "03/15/2023 09:05:00");
    // The tool records this name as holder when it takes a lock.
    const std::string me_ = TUtility::UserName();
};

TEST_F(TreskctlLock, ShowsIndexStateHolderAndSinceOfEachFolder) {
    WriteFileBytes(foreign_.file("updates.ini"), foreignLock_);
    const Outcome shown = tool_.Run({"lock", "show", free_.path(), foreign_.path()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // A folder without updates.ini is shown as index -1 and unlocked, and showing it must not
    // create the file.
    EXPECT_EQ(shown.out, free_.path() + ": index -1, unlocked\n" + foreign_.path() +
                             ": index 7, locked by PIET since 03/15/2023 09:05:00\n");
    EXPECT_FALSE(std::filesystem::exists(free_.file("updates.ini")));

    const Outcome missing = tool_.Run({"lock", "show", free_.path() + "weg"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              free_.path() + "weg: Map \"" + free_.path() + "weg/\" is niet gevonden!\n");
}

TEST_F(TreskctlLock, TakesAndReleasesAsThisUserWithTheLockersMessages) {
    const Outcome taken = tool_.Run({"lock", "take", free_.path()});
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_EQ(taken.out.rfind(free_.path() + ": locked by " + me_ + " since ", 0), 0u) << taken.out;
    // After take, the ini holds Locked=1 and the current user as holder.
    EXPECT_NE(Ini(free_).find("Locked=1\r\nLockedBy=" + me_ + "\r\n"), std::string::npos);

    const Outcome again = tool_.Run({"lock", "take", free_.path()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, free_.path() + ": De map is al gelocked!\n");

    const Outcome released = tool_.Run({"lock", "release", free_.path()});
    EXPECT_EQ(released.exitCode, 0) << released.err;
    // Release keeps the version index (-1 here, 7 in the forced case), sets Locked=0, empties
    // LockedBy and writes a fixed LockedSince value.
    EXPECT_EQ(Ini(free_), LockFile("-1", "0", "", "12/30/1899"));
}

TEST_F(TreskctlLock, AForeignLockIsLeftAloneUnlessReleasedByForce) {
    WriteFileBytes(foreign_.file("updates.ini"), foreignLock_);
    // Neither take nor a plain release may change another holder's lock. The ini must stay byte
    // for byte as written.
    const Outcome take = tool_.Run({"lock", "take", foreign_.path()});
    EXPECT_EQ(take.exitCode, 1);
    EXPECT_EQ(take.err, foreign_.path() + ": locked by PIET since 03/15/2023 09:05:00\n");
    const Outcome release = tool_.Run({"lock", "release", foreign_.path()});
    EXPECT_EQ(release.exitCode, 1);
    EXPECT_EQ(release.err, foreign_.path() + ": De map is al door een andere updater gelocked!\n");
    EXPECT_EQ(Ini(foreign_), foreignLock_);

    // --force releases it anyway, first naming the holder it removes, and keeps the version index.
    const Outcome forced = tool_.Run({"lock", "release", "--force", foreign_.path()});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, foreign_.path() +
                              ": releasing the lock of PIET since 03/15/2023 09:05:00\n" +
                              foreign_.path() + ": unlocked\n");
    EXPECT_EQ(Ini(foreign_), LockFile("7", "0", "", "12/30/1899"));
}

TEST_F(TreskctlLock, WrongUseGivesTheUsage) {
    // An empty folder is no folder, not the root folder. (Taking a lock there is left out:
    // were the check to fail, the test would write to /.)
    for (const std::vector<std::string>& args : {std::vector<std::string>{"lock"},
                                                 {"lock", "show"},
                                                 {"lock", "open", free_.path()},
                                                 {"lock", "take", "--force", free_.path()},
                                                 {"lock", "show", ""},
                                                 {"lock", "release", free_.path(), ""}}) {
        // Each case, including an empty folder argument, must end in exit 2 with the lock usage on
        // stderr.
        const Outcome outcome = tool_.Run(args);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.err.find("usage: treskctl lock"), std::string::npos);
    }
}

// Every file below a folder by its path there, with its content: what "nothing was
// written" and "nothing was left" compare.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_directory()) continue;
        contents[std::filesystem::relative(entry.path(), folder).generic_string()] =
            ReadFileBytes(entry.path());
    }
    return contents;
}

// keygen, publish and verify as a publisher runs them, on keys and a store of the test's.
class TreskctlSigning : public ::testing::Test {
protected:
    // The ASSERT leaves only this helper. The calling test goes on after a failed keygen unless it
    // checks HasFatalFailure.
    void Keygen(const TempDir& keys, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"keygen", keys.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome made = tool_.Run(args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // The key id as verify prints it, read from the public key file.
    static std::string IdOf(const TempDir& keys) {
        return ReadPublicKeyText(ReadFileBytes(keys.file("release.pub"))).Id();
    }
    // Builds a fresh source tree from the relative paths and their bytes, then publishes it into
    // store_. store_ is shared by the whole test, so successive calls make releases 1, 2 and so
    // on.
    Outcome Publish(const std::map<std::string, std::string>& files, const TempDir& keys) {
        TempDir source;
        for (const auto& [path, bytes] : files) {
            std::filesystem::create_directories(
                std::filesystem::path(source.file(path)).parent_path());
            WriteFileBytes(source.file(path), bytes);
        }
        return tool_.Run({"publish", source.path(), "--store", store_.path(), "--key",
                          keys.file("release.key")});
    }
    Outcome Verify(const TempDir& keys, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"verify", "--store", store_.path(), "--key",
                                         keys.file("release.pub")};
        args.insert(args.end(), extra.begin(), extra.end());
        return tool_.Run(args);
    }

    Treskctl tool_;
    TempDir store_;
};

// Any one of the files a key consists of stops keygen before it writes anything, and the
// message names the file; successor.sig counts also when no succession is asked for.
TEST_F(TreskctlSigning, KeygenWritesNothingBesideAnotherKeysFiles) {
    // The old key exists only so that --successor-of names a real key.
    TempDir old;
    Keygen(old);
    const std::vector<std::string> succeeding = {"--successor-of", old.file("release.key")};
    const struct Case {
        const char* taken;
        std::vector<std::string> extra;
    } cases[] = {
        {"release.pub", {}},         {"release.key", {}},           {"successor.sig", {}},
        {"release.pub", succeeding}, {"successor.sig", succeeding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.taken) + (c.extra.empty() ? "" : " --successor-of"));
        TempDir keys;
        WriteFileBytes(keys.file(c.taken), "van een andere sleutel\n");
        std::vector<std::string> args = {"keygen", keys.path()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome refused = tool_.Run(args);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "treskctl keygen: " + keys.file(c.taken) +
                                   " exists already; keygen writes no key beside another (choose "
                                   "an empty folder)\n");
        // The folder must still hold only the planted file with its own bytes, so keygen wrote
        // nothing there.
        EXPECT_EQ(FolderContents(keys.path()),
                  (std::map<std::string, std::string>{{c.taken, "van een andere sleutel\n"}}));
    }
}

// A run that fails halfway takes back what it wrote: an old key that is missing, or a disk
// that is full before the second or the third file.
TEST_F(TreskctlSigning, KeygenLeavesNoPartOfTheKeyBehindWhenItFails) {
    TempDir old, keys;
    Keygen(old);
    // The old key's path does not exist, so keygen must fail before it writes anything into keys.
    const Outcome missing =
        tool_.Run({"keygen", keys.path(), "--successor-of", old.file("weg/release.key")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "treskctl keygen: " + old.file("weg/release.key") + " is missing\n");
    EXPECT_TRUE(FolderContents(keys.path()).empty());

    // A file system of one page holds the secret key only, one of two pages not the
    // succession.
    const struct Case {
        const char* size;
        bool succeeding;
        const char* failing;
    } cases[] = {{"4k", false, "release.pub"}, {"8k", true, "successor.sig"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        TempDir small, report;
        std::vector<std::string> args = {"keygen", small.path()};
        if (c.succeeding) args.insert(args.end(), {"--successor-of", old.file("release.key")});
        // keygen runs with a tmpfs of the given size mounted over small. Its exit code, stderr and
        // leftover file names are passed back through files in report, outside the mounted folder.
        // A kNoPrivateMounts result skips the test instead of failing it.
        const int code = test::RunWithPrivateMounts(
            [&] { return test::MountTmpfs(small.path(), c.size); },
            [&] {
                const Outcome full = tool_.Run(args);
                std::string left;
                // The names of leftover files, each followed by a space. An empty string means
                // keygen removed everything it had written.
                for (const auto& [name, bytes] : FolderContents(small.path())) left += name + " ";
                WriteFileBytes(report.file("exit"), std::to_string(full.exitCode));
                WriteFileBytes(report.file("err"), full.err);
                WriteFileBytes(report.file("left"), left);
                return 0;
            });
        if (code == test::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace here";
        ASSERT_EQ(code, 0);
        EXPECT_EQ(ReadFileBytes(report.file("exit")), "1");
        EXPECT_EQ(ReadFileBytes(report.file("err")),
                  "treskctl keygen: " + small.file(c.failing) + ": No space left on device\n");
        EXPECT_EQ(ReadFileBytes(report.file("left")), "");
    }
}

// A secret key its group or others may read is published with, after a warning that names
// the file and its mode.
TEST_F(TreskctlSigning, PublishWarnsOfASecretKeyOthersCanRead) {
    TempDir keys;
    Keygen(keys);
    const std::string key = keys.file("release.key");
    const struct Case {
        // 0600 and 0400 give no warning. Any group or other permission bit leads to a warning that
        // shows the four-digit octal mode.
        std::filesystem::perms mode;
        const char* shown;  // empty: no warning
    } cases[] = {
        {std::filesystem::perms(0600), ""},     {std::filesystem::perms(0640), "0640"},
        {std::filesystem::perms(0604), "0604"}, {std::filesystem::perms(0644), "0644"},
        {std::filesystem::perms(0400), ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::filesystem::permissions(key, c.mode);
        // ++index gives each release different content and matches the release number, because
        // every case publishes into the same store.
        const Outcome published = Publish({{"program/a.exe", std::to_string(++index)}}, keys);
        EXPECT_EQ(published.exitCode, 0) << published.err;
        EXPECT_EQ(published.out.rfind("published release " + std::to_string(index) + ":", 0), 0u)
            << published.out;
        // An empty shown string means stderr must be empty.
        EXPECT_EQ(published.err, *c.shown == '\0' ? std::string()
                                                  : "warning: the secret key " + key +
                                                        " can be read by others (mode " + c.shown +
                                                        "); chmod 600 it\n");
    }
}

// A release signed by a withdrawn key, or introduced by a succession from one, fails: the
// list is revoked.txt beside the key unless --revoked names another.
TEST_F(TreskctlSigning, VerifyHonoursTheRevocationList) {
    TempDir first, next, lists;
    Keygen(first);
    // next is a successor of first, so release 2 is signed by next and introduced by a succession
    // that first signed.
    Keygen(next, {"--successor-of", first.file("release.key")});
    ASSERT_EQ(Publish({{"program/a.exe", "a"}}, first).exitCode, 0);
    ASSERT_EQ(Publish({{"program/a.exe", "b"}}, next).exitCode, 0);
    const std::string f = IdOf(first), n = IdOf(next);
    WriteFileBytes(lists.file("none.txt"), "# nog niets ingetrokken\n");
    // The list format allows spaces around an id and a trailing '#' comment.
    WriteFileBytes(lists.file("next.txt"), "  " + n + "  # gelekt\n");
    const struct Case {
        const char* name;
        std::string beside;  // revoked.txt beside the key; empty: none
        std::vector<std::string> extra;
        std::string out;
    } cases[] = {
        {"no list", "", {}, "release 1: signed by " + f + "\nrelease 2: signed by " + n + "\n"},
        {"the first key beside the key",
         "# gelekt\n" + f + "\n",
         {},
         "release 1: signed by the revoked key " + f +
             "\nrelease 2: its succession is signed by the revoked key " + f + "\n"},
        {"the next key in a list named",
         "",
         {"--revoked", lists.file("next.txt")},
         "release 1: signed by " + f + "\nrelease 2: its succession names the revoked key " + n +
             "\n"},
        {"a list named wins",
         f + "\n",
         {"--revoked", lists.file("none.txt")},
         "release 1: signed by " + f + "\nrelease 2: signed by " + n + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a revoked.txt beside the key. remove just returns false when
        // the file is absent.
        std::filesystem::remove(first.file("revoked.txt"));
        if (!c.beside.empty()) WriteFileBytes(first.file("revoked.txt"), c.beside);
        const Outcome verified = Verify(first, c.extra);
        EXPECT_EQ(verified.out, c.out);
        // Exit 1 is expected exactly when some line reports a revoked key.
        EXPECT_EQ(verified.exitCode, c.out.find("revoked") == std::string::npos ? 0 : 1);
    }
    // A list named by --revoked that does not exist is an error, not an empty list.
    const Outcome missing = Verify(first, {"--revoked", lists.file("weg.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "treskctl verify: the revocation list " + lists.file("weg.txt") + " is missing\n");
}

// A file in a release's folder that its record does not list is named, each one: planted
// among the files, in a release whose record lists it for another, below a new folder, or
// beside the record.
TEST_F(TreskctlSigning, VerifyNamesEveryFileNoReleaseRecordLists) {
    TempDir keys;
    Keygen(keys);
    // Release 1 has three files. Release 2 changes a.exe and keeps b.txt with the same content.
    ASSERT_EQ(Publish({{"program/a.exe", "a"},
                       {"data/b.txt", "b"},
                       {"database/p.sql", "[info]\r\naantal=0\r\n"}},
                      keys)
                  .exitCode,
              0);
    ASSERT_EQ(Publish({{"program/a.exe", "a2"}, {"data/b.txt", "b"}}, keys).exitCode, 0);
    const std::string id = IdOf(keys);
    // Before anything is planted, both releases verify and the exit code is 0.
    const Outcome sound = Verify(keys);
    EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
    EXPECT_EQ(sound.out, "release 1: signed by " + id + "\nrelease 2: signed by " + id + "\n");

    // Written in sorted order, because the expected output lists the findings in this same order.
    const std::vector<std::string> planted = {"releases/1/files/program/evil.exe",
                                              "releases/2/extra.txt", "releases/2/files/data/b.txt",
                                              "releases/2/files/program/sub/deep.dll"};
    for (const std::string& path : planted) {
        std::filesystem::create_directories(std::filesystem::path(store_.file(path)).parent_path());
        WriteFileBytes(store_.file(path), "geplant");
    }
    const Outcome found = Verify(keys);
    EXPECT_EQ(found.exitCode, 1);
    std::string expected;
    for (const std::string& path : planted) {
        // substr(9, 1) takes the character after "releases/" (9 characters), the release number.
        // This only works for single-digit releases.
        expected += "release " + path.substr(9, 1) + ": \"" + store_.file(path) +
                    "\" is not in its release record\n";
    }
    EXPECT_EQ(found.out, expected);
}

class TreskctlCall : public ::testing::Test {
protected:
    // The tool reads the endpoint from WSDL.txt in its working folder, so every call runs in
    // work_.
    TreskctlCall() { WriteFileBytes(work_.file("WSDL.txt"), server_.Url() + "\r\n"); }

    test::TestSoapServer server_;
    TempDir work_;
    Treskctl tool_;
};

TEST_F(TreskctlCall, PrintsTheResultOfTheOperationCalledAtTheEndpointOfWsdlTxt) {
    server_.SetResult("<Definities/>");
    // The arguments reach the service as given, and the result is printed followed by a newline.
    const Outcome got = tool_.Run({"call", "getAppEx", "ZRT-1234-A", "ZRT", "-1"}, work_.path());
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, "<Definities/>\n");
    // log returns nothing to print. The non-ASCII argument must reach the service unchanged.
    const Outcome logged = tool_.Run({"call", "log", "ZRT-PROXYTEST-A", "ZRT", "é"}, work_.path());
    EXPECT_EQ(logged.exitCode, 0) << logged.err;
    EXPECT_EQ(logged.out, "");
    const auto calls = server_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"ZRT-1234-A", "ZRT", "-1"}));
    EXPECT_EQ(calls[1].operation, "log");
    EXPECT_EQ(calls[1].args[2], "é");
}

TEST_F(TreskctlCall, AFaultOrATransportFailureGoesToStandardErrorWithExitCodeOne) {
    // The fault string alone goes to stderr, with exit 1 and nothing on stdout.
    server_.SetFault("Licentie onbekend");
    const Outcome fault = tool_.Run({"call", "initEx", "X", "ZRT", "0"}, work_.path());
    EXPECT_EQ(fault.exitCode, 1);
    EXPECT_EQ(fault.out, "");
    EXPECT_EQ(fault.err, "Licentie onbekend\n");

    // A loopback port with nothing listening, so the connection is refused.
    const int dead = test::FreeLoopbackPort();
    WriteFileBytes(work_.file("WSDL.txt"),
                   "http://127.0.0.1:" + std::to_string(dead) + "/soap\r\n");
    const Outcome refused = tool_.Run({"call", "TestMe"}, work_.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Failed to connect to 127.0.0.1 port " + std::to_string(dead)),
              std::string::npos)
        << refused.err;

    // No operation, too few arguments for getAppEx and an unknown operation are each usage errors,
    // exit 2.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"call"}, {"call", "getAppEx", "X"}, {"call", "opruimen"}}) {
        EXPECT_EQ(tool_.Run(args, work_.path()).exitCode, 2);
    }
}

TEST_F(TreskctlCall, UsesTheProxyOfProxySettingIniBesideItself) {
    // A proxy that requires this user name and password. The call only succeeds if the tool reads
    // ProxySetting.ini from the folder of the copy and logs in to the proxy.
    test::TinyProxy proxy("jan", "geheim");
    TempDir programFolder;
    const std::string copy = programFolder.file("treskctl");
    std::filesystem::copy_file(TRESKCTL_PATH, copy);
    WriteFileBytes(programFolder.file("ProxySetting.ini"),
                   "[Proxy]\r\nActief=1\r\nURL=127.0.0.1\r\nPort=" + std::to_string(proxy.Port()) +
                       "\r\nNaam=jan\r\nPass=Xlhdgdf\r\n");
    server_.SetResult("door de proxy");
    const Outcome outcome = Treskctl(copy).Run({"call", "TestMe"}, work_.path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "door de proxy\n");
    ASSERT_EQ(server_.Calls().size(), 1u);
    // via records the route the request took, which shows that the call went through the proxy and
    // not straight to the service.
    EXPECT_NE(server_.Calls()[0].via.find("tinyproxy"), std::string::npos);
}

}  // namespace
}  // namespace tresk
