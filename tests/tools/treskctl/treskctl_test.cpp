/*
 * Runs the built treskctl tool as a shell command and checks its exit status, standard output and
 * standard error for two commands: crc, which prints a checksum line per file, and check, which
 * reads a definitions document and prints its canonical form or the reader's errors and warnings.
 * Each test gets a temporary folder that holds its inputs and the captured output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "../../core/definitions/ExampleDocument.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class TreskctlTest : public ::testing::Test {
protected:
    // Builds one shell command with args inserted as given, so paths with spaces or shell
    // characters are not quoted; standard input comes from stdinFile and both outputs go to files
    // in dir. A run that does not exit normally gives status -1.
    Outcome Treskctl(const std::string& args, const std::string& stdinFile = "/dev/null") {
        const std::string command = std::string(TRESK_BINARY_DIR) + "/tools/treskctl " + args +
                                    " <" + stdinFile + " >" + dir.file("out") + " 2>" +
                                    dir.file("err");
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFileBytes(dir.file("out")),
                test::ReadFileBytes(dir.file("err"))};
    }
    test::TempDir dir;
};

TEST_F(TreskctlTest, CrcPrintsOneLinePerFileInTheLayoutOfSha256sum) {
    test::WriteFileBytes(dir.file("four"), "abcd");
    test::WriteFileBytes(dir.file("three"), "abc");
    const Outcome run = Treskctl("crc " + dir.file("four") + " " + dir.file("three"));
    EXPECT_EQ(run.status, 0);
    // Two spaces separate checksum and path, one line per file in argument order.
    EXPECT_EQ(run.out, "00062673  " + dir.file("four") + "\n00006261  " + dir.file("three") + "\n");

    // A missing file still gets a line with a zero checksum, plus a message on standard error and
    // exit status 1.
    const Outcome missing = Treskctl("crc " + dir.file("none"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "00000000  " + dir.file("none") + "\n");
    EXPECT_NE(missing.err, "");
}

TEST_F(TreskctlTest, CheckPrintsTheCanonicalFormWhichReadsBackToItself) {
    test::WriteFileBytes(dir.file("doc.xml"), test::ExampleDocument());
    const Outcome first = Treskctl("check " + dir.file("doc.xml"));
    ASSERT_EQ(first.status, 0) << first.err;
    // The canonical form uses CRLF line ends and starts with the DEFINITIONS header and its NAME
    // line.
    EXPECT_EQ(first.out.rfind(
                  "<DEFINITIONS TYPE=\"TUpdateDefinities\">\r\n<NAME>DEFINITIONS</NAME>\r\n", 0),
              0u);
    EXPECT_NE(
        first.out.find("<LINE INDEX=\"0\">ABC</LINE><LINE INDEX=\"1\">DEF</LINE></PREFIXEN>\r\n"),
        std::string::npos);
    test::WriteFileBytes(dir.file("canonical.xml"), first.out);
    // "-" makes check read from standard input; the canonical form read back must print exactly
    // itself.
    const Outcome second = Treskctl("check -", dir.file("canonical.xml"));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
}

TEST_F(TreskctlTest, CheckReportsTheReadersErrorAndWarnings) {
    std::string bad = test::ExampleDocument();
    // Puts a non-numeric CRC value into the first CRC element; the reader's error goes to standard
    // error and nothing reaches standard output.
    bad.replace(bad.find("<CRC>0"), 6, "<CRC>x");
    test::WriteFileBytes(dir.file("bad.xml"), bad);
    const Outcome failed = Treskctl("check " + dir.file("bad.xml"));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Error Handling class [TApplicationItem]\n");

    // An empty TAG value only warns: the warning goes to standard error and the exit status stays
    // 0.
    test::WriteFileBytes(dir.file("empty.xml"), "<DEFINITIONS><TAG></TAG></DEFINITIONS>");
    const Outcome warned = Treskctl("check " + dir.file("empty.xml"));
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err,
              "warning: EConvertError: '' is not a valid integer value\r\nError setting TAG on "
              "TUpdateDefinities\n");

    // A file that does not exist makes check exit with status 1.
    EXPECT_EQ(Treskctl("check " + dir.file("absent.xml")).status, 1);
}

}  // namespace
}  // namespace tresk
