/*
 * Tests how a downloaded file is moved over an installed one that cannot simply be replaced: a
 * file held by a mount point, a copy on another file system, a deletion that cannot happen, and a
 * disk too small for the new content. Tests that need a mount run their body in a child process
 * through test::RunWithPrivateMounts, which takes a setup callback (bind mount or tmpfs) and then
 * a body. The child's view, loop and state changes live in its own memory, so the body writes what
 * it saw to a result file and the parent reads it back. The result test::kNoPrivateMounts makes a
 * test skip instead of fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "FileActionsFixture.h"
#include "platform/Exception.h"
#include "support/PrivateMounts.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using enum TFileStatus;

// Adds one helper that packs the child's observations into a single pipe-separated string, so each
// case is checked with one comparison.
class FilePlacementTest : public test::FileActionsFixture {
protected:
    // Places the entry in a child process where the destination file is a mount point, so
    // that it can be neither deleted nor moved aside. The outcome goes to a file:
    // the exception's message or "placed", the number of boxes, the clock's advance, and
    // the status.
    std::string PlaceOverAFileInUse(TFileItem& entry, const std::function<void()>& setUp) {
        // The installed file that the bind mount covers.
        const std::string target = appDir + entry.Filename();
        const std::string result = dir.file("result");
        const int code = test::RunWithPrivateMounts(
            [&] { return test::BindOverItself(target); },
            [&] {
                // Runs inside the child, so the answers, the unattended flag and the timers it
                // sets belong to the child's copy of the fixture.
                setUp();
                // Read after setUp so the reported advance counts only the placement's own waits,
                // e.g. twelve unattended rounds of 5000 ms give 60000.
                const uint64_t start = loop.NowMs();
                std::string outcome = "placed";
                try {
                    actions.DoMoveFileToDest(entry);
                } catch (const Exception& e) {
                    outcome = e.Message();
                }
                // Outcome format is message|boxes|ms|status, e.g. "placed|1|0|ok" when the first
                // retry succeeds.
                WriteFileBytes(result, outcome + "|" + std::to_string(view.boxes.size()) + "|" +
                                           std::to_string(loop.NowMs() - start) + "|" +
                                           (entry.FileStatus() == fsOk ? "ok" : "error"));
                return 0;
            });
        // The sentinel is tested before zero so a missing namespace is never reported as a failed
        // child.
        if (code == test::kNoPrivateMounts) return "no namespace";
        // Any other nonzero code means the child did not finish, and the result file cannot be
        // relied on.
        return code == 0 ? ReadFileBytes(result) : "child failed";
    }
};

TEST_F(FilePlacementTest, AFileInUseIsAskedAboutUntilItIsGoneOrNobodyCanAnswer) {
    struct Case {
        const char* what;
        bool unattended;
        uint64_t abortAtMs;  // 0: never
        bool releaseAfterFirstBox;
        const char* outcome;
    } cases[] = {
        {"a person closes the program", false, 0, true, "placed|1|0|ok"},
        {"nobody answers: twelve rounds of five seconds", true, 0, false,
         "Fout bij verplaatsen van bestand \"in use.dll\"!|12|60000|error"},
        {"interrupted during the second wait", true, 7000, false,
         "Fout bij verplaatsen van bestand \"in use.dll\"!|2|7000|error"},
    };
    // Each case recreates the installed file and its entry, since an earlier case may have
    // replaced the file or left its copy behind.
    for (const auto& c : cases) {
        WriteFileBytes(appDir + "in use.dll", "old");
        TFileItem& entry = Entry(appDir, "in use.dll");
        Downloaded(entry, "new");
        const std::string outcome = PlaceOverAFileInUse(entry, [&] {
            view.unattended = c.unattended;
            // Twelve Ok answers cover every box of the twelve-round unattended case.
            for (int i = 0; i < 12; ++i) view.answers.push_back(TMsgResult::Ok);
            // The abort is set on the test clock relative to its current time; 7000 ms falls in
            // the second 5000 ms wait, so two boxes were shown and the clock reports 7000.
            if (c.abortAtMs)
                loop.At(loop.NowMs() + c.abortAtMs, [&] { state.abortRequested = true; });
            // The failed deletion's line lets pending messages run, before the box.
            if (c.releaseAfterFirstBox) {
                // Unmounting lets the retry after the first box succeed, which gives one box and
                // no time spent waiting.
                loop.PostMessage([&] { test::Unmount(appDir + "in use.dll"); });
            }
        });
        if (outcome == "no namespace") GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(outcome, c.outcome) << c.what;
        // The new bytes are in place only when the file was released; every other case keeps the
        // old ones.
        EXPECT_EQ(ReadFileBytes(appDir + "in use.dll"), c.releaseAfterFirstBox ? "new" : "old");
        // A successful placement uses up the downloaded copy; a failed one leaves it.
        EXPECT_EQ(fs::exists(CopyPath(entry)), !c.releaseAfterFirstBox) << c.what;
        if (!c.releaseAfterFirstBox) {
            EXPECT_TRUE(Logged("Kan bestand niet hernoemen van \"" + CopyPath(entry) +
                               "\" naar \"" + appDir + "in use.dll\""));
        }
        // Removes the leftover copy so the next case starts without it.
        fs::remove(CopyPath(entry));
    }
}

TEST_F(FilePlacementTest, TheBoxNamesTheFileAndWarns) {
    // The first box as the child saw it; the interruption then ends the placement.
    const std::string target = appDir + "held.dll";
    TFileItem& entry = Entry(appDir, "held.dll");
    Downloaded(entry, "new");
    WriteFileBytes(target, "old");
    const std::string outcome = PlaceOverAFileInUse(entry, [&] {
        view.unattended = true;
        for (int i = 0; i < 12; ++i) view.answers.push_back(TMsgResult::Ok);
        // The test relies on the first box having been recorded by the time this 1 ms timer fires.
        loop.At(loop.NowMs() + 1, [&] {
            const TMessageBoxRequest& box = view.boxes.front();
            // The trailing "11" in the expected text means a warning icon and Ok as the unattended
            // answer.
            WriteFileBytes(dir.file("box"),
                           box.caption + "|" + box.text + "|" +
                               std::to_string(box.icon == TMsgIcon::Warning) +
                               std::to_string(box.unattendedAnswer == TMsgResult::Ok));
            state.abortRequested = true;
        });
    });
    if (outcome == "no namespace") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(
        ReadFileBytes(dir.file("box")),
        "Foutmelding|Het bestand held.dll kan niet vervangen worden.\r\n\r\nWaarschijnlijk is "
        "Omnar nog actief, sluit deze af en probeer opnieuw!|11");
}

TEST_F(FilePlacementTest, ACopyFromAnotherFileSystemIsPlacedWhole) {
    test::TempDir shm("/dev/shm");
    struct stat a {
    }, b{};
    ::stat(shm.path().c_str(), &a);
    ::stat(appDir.c_str(), &b);
    // Equal device numbers mean a single file system, where the placement would never have to
    // cross one, so the test would prove nothing.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
    // Downloads land on /dev/shm, so the new file has to be carried across file systems instead of
    // renamed in place.
    downloadDir = shm.path();
    WriteFileBytes(appDir + "tool.dll", "old");
    ::chmod((appDir + "tool.dll").c_str(), 0640);
    TFileItem& entry = Entry(appDir, "tool.dll", {TFileFlag::ffOverwrite});
    Downloaded(entry, std::string(200000, 'n'));
    actions.ProcessFileItem(entry, ppProcess, {});
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(appDir + "tool.dll"), std::string(200000, 'n'));
    // The mode set on the installed file before placement must be carried over to the placed file.
    EXPECT_EQ(test::ModeOf(appDir + "tool.dll"), 0640u);
    EXPECT_FALSE(fs::exists(shm.file("tool.dll")));
    std::set<std::string> placed;  // no temporary copy left beside the file
    for (const auto& e : fs::directory_iterator(appDir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("tool.dll", 0) == 0) placed.insert(name);
    }
    // Only the placed file and its _bkp backup may share the prefix; any temporary name left
    // beside them fails this comparison.
    EXPECT_EQ(placed, (std::set<std::string>{"tool.dll", "tool.dll_bkp"}));
}

// A deletion entry whose file stays (here a mount point) is a failure, not "a newer
// version already present".
TEST_F(FilePlacementTest, AFileThatCannotBeDeletedFailsTheEntry) {
    WriteFileBytes(appDir + "held.dll", "old");
    TFileItem& entry = Entry(appDir, "held.dll", {TFileFlag::ffDelete});
    const std::string result = dir.file("result");
    // Binding the file over itself makes it a mount point, which cannot be unlinked.
    const int code = test::RunWithPrivateMounts(
        [&] { return test::BindOverItself(appDir + "held.dll"); },
        [&] {
            actions.ProcessFileItem(entry, ppProcess, {});
            std::string outcome = entry.FileStatus() == fsError ? "error" : "not failed";
            // View texts are appended in the order shown, so the expected string also checks their
            // sequence.
            for (const std::string& text : view.Texts()) outcome += "|" + text;
            WriteFileBytes(result, outcome);
            return 0;
        });
    if (code == test::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace here";
    // A failed child leaves no usable result file, so the test stops here.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(
        ReadFileBytes(result),
        "error| held.dll wordt verwerkt...|!Bestand \"held.dll\" kan niet verwijderd worden!");
}

// A replacement that no longer fits on the disk after the backup took the installed
// file's name: the backup goes back, and a second try keeps it.
TEST_F(FilePlacementTest, AFullDiskPutsTheBackupBackAndARetryKeepsIt) {
    // A 256 KiB tmpfs (262144 bytes) holds the 100000 old bytes but not the 200000 new ones beside
    // them.
    const std::string small = appDir + "small/";
    fs::create_directories(small);
    const std::string result = dir.file("result");
    const int code = test::RunWithPrivateMounts(
        [&] { return test::MountTmpfs(small, "256k"); },
        [&] {
            WriteFileBytes(small + "big.dat", std::string(100000, 'o'));
            std::string outcome;
            // The second attempt must find the old content again, showing the backup was put back
            // after the first failure.
            for (int attempt = 0; attempt < 2; ++attempt) {
                // A fresh entry each attempt, so the second does not inherit the first one's error
                // status.
                TFileItem& entry = Entry(small, "big.dat", {TFileFlag::ffOverwrite});
                Downloaded(entry, std::string(200000, 'n'));
                try {
                    actions.ProcessFileItem(entry, ppProcess, {});
                    outcome += "placed;";
                } catch (const Exception& e) {
                    outcome += e.Message() + ";";
                }
                outcome += ReadFileBytes(small + "big.dat") == std::string(100000, 'o')
                               ? "old in place;"
                               : "old gone;";
                // Removes the downloaded copy left by the failure before the next attempt
                // downloads again.
                fs::remove(CopyPath(entry));
            }
            WriteFileBytes(result, outcome);
            return 0;
        });
    if (code == test::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadFileBytes(result),
              "Fout bij verplaatsen van bestand \"big.dat\"!;old in place;"
              "Fout bij verplaatsen van bestand \"big.dat\"!;old in place;");
    EXPECT_TRUE(Logged("Backup \"big.dat_bkp\" is teruggezet"));
}

}  // namespace
}  // namespace tresk
