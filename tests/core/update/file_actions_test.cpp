/*
 * Tests TFileActions through FileActionsFixture, which supplies a scratch folder tree (dir,
 * appDir, dbDir), a state with lockers for the database, program and data folders, a recording
 * view and a log. Each test builds entries with Entry and usually stages a downloaded copy with
 * Downloaded. It then either drives ProcessFileItem in the download or process phase or calls one
 * action directly. Afterwards it checks the entry's FileStatus, the files and mode bits on disk,
 * the view's lines and boxes, and the log. Entries and log lines pile up within a test, so the
 * cases use distinct names or folders to keep their checks apart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "FileActionsFixture.h"
#include "ZipMaker.h"
#include "core/update/u_FileActions.h"
#include "core/update/u_FilePaths.h"
#include "platform/Exception.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using test::ModeOf;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test::WriteScript;
using enum TFileFlag;
using enum TFileStatus;

// Adds nothing to the fixture; it only gives the tests their suite name.
class FileActionsTest : public test::FileActionsFixture {};

// Entry's last argument here is 2, and a concerned folder counts as behind when its locker's
// version index is below it: 1 is behind, 2 and 3 are not. A folder the entry does not concern is
// never consulted, which the 9s in unconcerned columns show. For example, the case with sql and
// inExe but db 2 is due only because app 1 is below 2.
TEST_F(FileActionsTest, DueTestChecksTheFoldersInOrderAndSkipsTheRestInBothPhases) {
    struct Case {
        const char* what;
        bool sql, inExe, inData;
        int32_t db, app, data;
        bool due;
    } cases[] = {
        {"no folder concerns it", false, false, false, 0, 0, 0, false},
        {"patch script, database behind", true, false, false, 1, 9, 9, true},
        {"patch script, database current", true, false, false, 2, 1, 1, false},
        {"patch script current but program folder behind", true, true, false, 2, 1, 9, true},
        {"program folder current", false, true, false, 0, 2, 0, false},
        {"data folder behind", false, false, true, 9, 9, 1, true},
        {"program folder current, data folder behind", false, true, true, 9, 2, 1, true},
        {"both current", false, true, true, 0, 2, 3, false},
    };
    // Entries accumulate across cases, so each gets the case text in its name to keep its skip
    // message apart in the log.
    for (const auto& c : cases) {
        state.dbLocker->SetVersionIndex(c.db);
        state.appLocker->SetVersionIndex(c.app);
        state.dataLocker->SetVersionIndex(c.data);
        TFileItem& entry = Entry(dir.file("elsewhere/"), std::string("f_") + c.what, {}, 2);
        if (c.sql) entry.SetFlags({ffSQL});
        entry.SetInExeDir(c.inExe);
        entry.SetInDataDir(c.inData);
        entry.SetSourceURL("http://example.invalid/");
        int downloads = 0;
        // Starting from fsError proves the download phase sets fsNone itself for a due entry
        // rather than leaving the old status.
        entry.SetFileStatus(fsError);
        // The same counting callback goes to both phases; the expected total of 1 for a due entry
        // shows only the download phase calls it.
        actions.ProcessFileItem(entry, ppDownload, [&](TFileItem&) { ++downloads; });
        EXPECT_EQ(entry.FileStatus(), c.due ? fsNone : fsSkipped) << c.what;
        actions.ProcessFileItem(entry, ppProcess, [&](TFileItem&) { ++downloads; });
        // The process phase marks an entry as skipped only when it is not due; a due entry's
        // status after processing is left unchecked here.
        EXPECT_EQ(entry.FileStatus() == fsSkipped, !c.due) << c.what;
        const std::string skipped =
            std::string("Bestand f_") + c.what + " overgeslagen, geen eigen lock!";
        EXPECT_EQ(Logged(skipped), !c.due) << c.what;
        // A not-due entry is never downloaded, even though it has a source URL.
        EXPECT_EQ(downloads, c.due ? 1 : 0) << c.what;
    }
}

// Only an entry with a source URL reaches the download callback, but the size line is appended for
// every entry in this phase.
TEST_F(FileActionsTest, DownloadPhaseCallsTheDownloadOnlyForASourceAndAddsTheSize) {
    TFileItem& withSource = Entry(appDir, "a.dll");
    withSource.SetSourceURL("http://example.invalid/files");
    withSource.SetFilesize(100);
    TFileItem& withoutSource = Entry(appDir, "b.dll");
    withoutSource.SetFilesize(2);
    std::vector<std::string> fetched;
    // The fake download puts the activity text in place, as the real one would, so the phase's
    // size suffix has a line to extend.
    auto download = [&](TFileItem& e) {
        fetched.push_back(e.Filename());
        state.activity.AddActivity(" " + e.Filename());
    };
    actions.ProcessFileItem(withSource, ppDownload, download);
    // The entry without a source gets its activity line from the test, since no download call
    // creates one; the phase then appends " 2 b, voltooid..", giving the second expected text.
    state.activity.AddActivity(" b.dll");
    actions.ProcessFileItem(withoutSource, ppDownload, download);
    EXPECT_EQ(fetched, std::vector<std::string>{"a.dll"});
    EXPECT_EQ(view.Texts(),
              (std::vector<std::string>{" a.dll 100 b, voltooid..", " b.dll 2 b, voltooid.."}));
    EXPECT_FALSE(fs::exists(appDir + "a.dll"));  // nothing is placed in the download phase
}

// The placed program records what it sees; registration starts it with the switch.
TEST_F(FileActionsTest, ActionsRunInTheirOrderAroundThePlacedFile) {
    const std::string tool = appDir + "Tool.exe";
    WriteFileBytes(tool, "old");
    ::chmod(tool.c_str(), 0750);
    // An existing backup must be replaced by the current file, so "older" is expected to become
    // "old".
    WriteFileBytes(appDir + "Tool.exe_bkp", "older");
    TFileItem& entry =
        Entry(appDir, "Tool.exe", {ffTemporary, ffOverwrite, ffPreExec, ffRegisterAX, ffPostExec});
    const std::string runs = dir.file("runs.txt");
    // The script appends the argument count and the first argument: the pre-exec run without
    // arguments writes "run 0", and the registration run with the switch writes "run 1/regserver".
    Downloaded(entry, "#!/bin/sh\necho \"run $#$1\" >> " + runs + "\n", 0600);

    actions.ProcessFileItem(entry, ppProcess, {});

    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(appDir + "Tool.exe_bkp"), "old");
    EXPECT_EQ(ModeOf(tool), 0751u);  // the replaced file's bits, executable as the umask allows
    // After placing, the downloaded copy must no longer exist.
    EXPECT_FALSE(fs::exists(CopyPath(entry)));
    // ffTemporary queues the placed path for removal later, and ffPostExec queues it to run later;
    // neither removes or runs it now.
    EXPECT_EQ(state.tempFiles, std::vector<std::string>{tool});
    EXPECT_EQ(state.postExecList, std::vector<std::string>{tool});
    EXPECT_TRUE(Logged("Errorcode 0 from \"" + tool + "\""));
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.showCount, 1);
    EXPECT_TRUE(view.HasText(" Tool.exe wordt verwerkt..."));
    EXPECT_TRUE(view.HasText("Registratie van \"Tool.exe\" is voltooid"));
    // The pre-exec run waited for; the registration run not, so it may still be on its way.
    for (int i = 0; i < 5000 && ReadFileBytes(runs).size() < 22; ++i) ::usleep(1000);
    EXPECT_EQ(ReadFileBytes(runs), "run 0\nrun 1/regserver\n");
    EXPECT_TRUE(state.appLocker->Locked());
    EXPECT_TRUE(state.appLocker->IsOwnLock());
}

TEST_F(FileActionsTest, FoldersLockedByAnotherUpdaterAreLeftAlone) {
    // With the program folder locked by someone else, an entry that concerns only that folder gets
    // no action: it stays fsNone, the old file is untouched, and only the "wordt verwerkt" line
    // appears.
    LockedByOther(appDir, 1);
    TFileItem& onlyApp = Entry(appDir, "a.dll", {ffDelete});
    WriteFileBytes(appDir + "a.dll", "old");
    Downloaded(onlyApp, "new");
    actions.ProcessFileItem(onlyApp, ppProcess, {});
    EXPECT_EQ(onlyApp.FileStatus(), fsNone);
    EXPECT_EQ(ReadFileBytes(appDir + "a.dll"), "old");
    EXPECT_EQ(view.Texts(), std::vector<std::string>{" a.dll wordt verwerkt..."});

    // The data folder's own lock is enough for an entry that concerns both.
    TFileItem& both = Entry(appDir, "b.dll");
    // Also concerning the data folder, whose lock is free, lets the entry proceed even though the
    // program folder stays locked by the other updater.
    both.SetInDataDir(true);
    Downloaded(both, "new");
    actions.ProcessFileItem(both, ppProcess, {});
    EXPECT_EQ(both.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(appDir + "b.dll"), "new");
    EXPECT_TRUE(state.dataLocker->Locked() && state.dataLocker->IsOwnLock());
    EXPECT_FALSE(state.appLocker->IsOwnLock());
}

TEST_F(FileActionsTest, PatchScriptsGoToThePatchActionUnderTheDatabaseLockOnly) {
    TFileItem& patch = Entry(dbDir, "patch.sql", {ffSQL});
    Downloaded(patch, "UPDATE t SET x = 1");
    // A patch that raised did not happen: the entry fails, so the run is not complete.
    sqlFailure = [] { throw Exception("kapot", "EOmnarDBError"); };
    EXPECT_NO_THROW(actions.ProcessFileItem(patch, ppProcess, {}));
    EXPECT_EQ(patch.FileStatus(), fsError);
    EXPECT_TRUE(view.HasText("!Database patch patch.sql is mislukt: kapot"));
    sqlFailure = [] { throw std::runtime_error("anders"); };
    EXPECT_NO_THROW(actions.ProcessFileItem(patch, ppProcess, {}));
    EXPECT_EQ(patch.FileStatus(), fsError);
    // sqlRuns records each patch run attempted, so two entries prove the failure path did not skip
    // the call.
    EXPECT_EQ(sqlRuns, (std::vector<std::string>{"patch.sql", "patch.sql"}));
    EXPECT_TRUE(state.dbLocker->IsOwnLock());
    EXPECT_FALSE(fs::exists(dbDir + "patch.sql"));  // no file action for a patch script

    state.dbLocker->Unlock();
    // With the database folder now locked by another updater, the patch is not run again: sqlRuns
    // stays at two and the no-own-lock line is logged.
    LockedByOther(dbDir, 1);
    actions.ProcessFileItem(patch, ppProcess, {});
    EXPECT_EQ(sqlRuns.size(), 2u);
    EXPECT_TRUE(Logged("Database update niet uitgevoerd. Geen eigen lock!"));
}

// Because the delete runs first, nothing is left to back up when the overwrite step comes, so no
// _bkp appears.
TEST_F(FileActionsTest, DeleteComesBeforeBackupSoThePlacedFileReplacesWithoutBackup) {
    WriteFileBytes(appDir + "tool.dll", "old");
    TFileItem& entry = Entry(appDir, "tool.dll", {ffDelete, ffOverwrite});
    Downloaded(entry, "new");
    actions.ProcessFileItem(entry, ppProcess, {});
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(appDir + "tool.dll"), "new");
    EXPECT_FALSE(fs::exists(appDir + "tool.dll_bkp"));

    // Deleted and not downloaded: nothing to place, and the deletion is what happened.
    TFileItem& gone = Entry(appDir, "gone.dll", {ffDelete});
    WriteFileBytes(appDir + "gone.dll", "old");
    actions.ProcessFileItem(gone, ppProcess, {});
    EXPECT_EQ(gone.FileStatus(), fsOk);
    EXPECT_FALSE(fs::exists(appDir + "gone.dll"));
    EXPECT_TRUE(view.HasText("Bestand \"gone.dll\" is verwijderd"));
    EXPECT_FALSE(view.HasText("!Bestand \"gone.dll\" is waarschijnlijk al up-to-date!"));
}

TEST_F(FileActionsTest, OverwriteKeepsOneBackupOrReportsWhyNot) {
    struct Case {
        const char* what;
        bool destination;
        bool backupFile;
        // Created as a folder holding a file, so it can be neither removed nor renamed over.
        bool backupFolder;  // a backup name that cannot be replaced
        TFileStatus status;
        const char* backupContent;
    } cases[] = {
        {"old backup replaced", true, true, false, fsOk, "current"},
        {"first backup", true, false, false, fsOk, "current"},
        // The installed file is gone: the old backup may be the only copy left.
        {"nothing to back up", false, true, false, fsNone, "older"},
        {"backup name taken by a folder", true, false, true, fsError, nullptr},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder so files left by one case cannot affect the next.
        const std::string folder = dir.file(std::string(c.what) + "/");
        fs::create_directories(folder);
        TFileItem& entry = Entry(folder, "tool.dll");
        if (c.destination) WriteFileBytes(folder + "tool.dll", "current");
        if (c.backupFile) WriteFileBytes(folder + "tool.dll_bkp", "older");
        if (c.backupFolder) fs::create_directories(folder + "tool.dll_bkp/x");
        actions.DoOverwrite(entry);
        EXPECT_EQ(entry.FileStatus(), c.status) << c.what;
        // For the failing case there is no content to check; in the others the current file has
        // been moved into the backup, so the destination is gone.
        if (c.backupContent) {
            EXPECT_EQ(ReadFileBytes(folder + "tool.dll_bkp"), c.backupContent) << c.what;
            EXPECT_FALSE(fs::exists(folder + "tool.dll")) << c.what;
        }
    }
    // These log lines come from the folder-named backup case; the error code expected there is 17
    // with its system text.
    EXPECT_TRUE(Logged("Kan \"tool.dll_bkp\" niet hernoemen of verwijderen"));
    EXPECT_TRUE(Logged("Fout tijdens \"rename file\"-operatie"));
    EXPECT_TRUE(Logged("Foutcode 17: File exists"));
    EXPECT_TRUE(view.HasText("!Backupbestand \"tool.dll_bkp\" kan niet verwijderd worden!"));
}

// Each failure leaves the entry failed, whatever the actions after it did, and the actions
// that would lose the installed file or run a broken one do not happen.
TEST_F(FileActionsTest, AFailedActionIsNotMaskedByTheActionsAfterIt) {
    struct Case {
        const char* what;
        TFileFlags flags;
        // setUp prepares the folder before the entry is made; downloaded says whether a copy is
        // staged.
        std::function<void(const std::string& folder)> setUp;
        bool downloaded;
        const char* installed;  // what the destination holds afterwards
        bool ran;               // the pre-exec started something
    } cases[] = {
        {"backup name taken",
         {ffOverwrite, ffPreExec},
         [](const std::string& folder) { fs::create_directories(folder + "f.zip_bkp/x"); },
         true,
         "old",
         false},
        {"damaged archive",
         {ffUnZip, ffPreExec},
         [](const std::string&) {},
         true,
         "no zip at all",
         false},
    };
    for (const auto& c : cases) {
        const std::string folder = appDir + c.what + "/";
        fs::create_directories(folder);
        WriteFileBytes(folder + "f.zip", "old");
        c.setUp(folder);
        TFileItem& entry = Entry(folder, "f.zip", c.flags);
        if (c.downloaded) Downloaded(entry, "no zip at all");
        // Only the lines this case adds are checked for the "waarschijnlijk" guesses, which would
        // wrongly suggest a failed entry is merely up to date.
        const size_t linesBefore = view.lines.size();
        actions.ProcessFileItem(entry, ppProcess, {});
        EXPECT_EQ(entry.FileStatus(), fsError) << c.what;
        EXPECT_EQ(ReadFileBytes(folder + "f.zip"), c.installed) << c.what;
        // "Errorcode " is logged only when something is started, so its absence shows the pre-exec
        // did not run after the failure.
        EXPECT_EQ(LogText().find("Errorcode ") != std::string::npos, c.ran) << c.what;
        const auto texts = view.Texts();
        for (size_t i = linesBefore; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].find("waarschijnlijk"), std::string::npos) << c.what;
        }
    }
}

// The archive of an entry that also runs it (a self-extracting one) is still there when
// it runs, and goes at the end of the session.
TEST_F(FileActionsTest, AnUnpackedArchiveThatIsRunStaysUntilTheSessionEnds) {
    const std::string archive = appDir + "setup.zip";
    TFileItem& entry = Entry(appDir, "setup.zip", {ffUnZip, ffPreExec});
    // Builds a real archive holding one regular file (mode 0100644) so unpacking succeeds.
    test::MakeZip(dir.file("made.zip"), {{"readme.txt", "hallo", 0100644}});
    Downloaded(entry, ReadFileBytes(dir.file("made.zip")));
    actions.ProcessFileItem(entry, ppProcess, {});
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(appDir + "readme.txt"), "hallo");
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_FALSE(view.HasText("!Bestand setup.zip kan niet uitgevoerd worden!"));
    // Because the entry also runs the archive, it stays in place and is queued with the temporary
    // files for the end of the session.
    EXPECT_EQ(state.tempFiles, std::vector<std::string>{archive});

    // Without anything that runs it, it goes at once.
    TFileItem& plain = Entry(appDir + "plain/", "data.zip", {ffUnZip});
    Downloaded(plain, ReadFileBytes(dir.file("made.zip")));
    actions.ProcessFileItem(plain, ppProcess, {});
    EXPECT_EQ(plain.FileStatus(), fsOk);
    EXPECT_FALSE(fs::exists(appDir + "plain/data.zip"));
    // The plain archive is removed right away and adds nothing to tempFiles, which still holds
    // only the first archive.
    EXPECT_EQ(state.tempFiles.size(), 1u);
}

TEST_F(FileActionsTest, PlacementReportsWhatItFindsWithoutADownloadedCopy) {
    TFileItem& present = Entry(appDir, "present.dll");
    WriteFileBytes(appDir + "present.dll", "newer");
    // With no downloaded copy, placement reports what it finds at the destination and still counts
    // as fsOk: a newer file when one is present, an up-to-date one when none is.
    actions.DoMoveFileToDest(present);
    TFileItem& absent = Entry(appDir, "absent.dll");
    actions.DoMoveFileToDest(absent);
    EXPECT_EQ(present.FileStatus(), fsOk);
    EXPECT_EQ(absent.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(appDir + "present.dll"), "newer");
    EXPECT_EQ(view.Texts(), (std::vector<std::string>{
                                "!Bestand \"present.dll\" kan niet worden verplaatst, "
                                "waarschijnlijk is een nieuwere versie al aanwezig!",
                                "!Bestand \"absent.dll\" is waarschijnlijk al up-to-date!"}));

    // A copy this run received and that went before its placement is a failure.
    TFileItem& vanished = Entry(appDir, "vanished.dll");
    // Marking the entry as received this run turns a missing copy from "up to date" into an error
    // that throws.
    received.insert(&vanished);
    try {
        actions.DoMoveFileToDest(vanished);
        ADD_FAILURE() << "a vanished copy was taken for an up-to-date file";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Het gedownloade bestand \"vanished.dll\" is verdwenen voordat het geplaatst "
                  "kon worden!");
    }
    EXPECT_EQ(vanished.FileStatus(), fsError);
    EXPECT_FALSE(fs::exists(appDir + "vanished.dll"));
}

// A new file gets 0644 as its base and a replaced one keeps its bits; an entry that is run gets
// 0111 added, so 0600 becomes 0711 and 0640 becomes 0751. A read-only file stays 0444.
TEST_F(FileActionsTest, PlacedFilesGetTheReplacedBitsOrThoseOfANewFile) {
    struct Case {
        const char* name;
        TFileFlags flags;
        mode_t old;  // 0: no file to replace
        mode_t placed;
    } cases[] = {
        {"new.dll", {}, 0, 0644},
        {"kept.dll", {}, 0640, 0640},
        {"readonly.dll", {}, 0444, 0444},
        {"pre.sh", {ffPreExec}, 0, 0755},
        {"post.sh", {ffPostExec}, 0600, 0711},
        // Registration starts a program (" /regserver") but only loads a library.
        {"Srv.exe", {ffRegisterAX}, 0, 0755},
        {"Old.EXE", {ffUnregisterAX}, 0640, 0751},
        {"lib.dll", {ffRegisterAX}, 0, 0644},
    };
    for (const auto& c : cases) {
        TFileItem& entry = Entry(appDir + "deep/er/", c.name, c.flags);
        if (c.old) {
            fs::create_directories(appDir + "deep/er");
            WriteFileBytes(DestinationPath(entry), "old");
            ::chmod(DestinationPath(entry).c_str(), c.old);
        }
        Downloaded(entry, "new", 0600);
        actions.DoMoveFileToDest(entry);
        EXPECT_EQ(entry.FileStatus(), fsOk) << c.name;
        EXPECT_EQ(ReadFileBytes(DestinationPath(entry)), "new") << c.name;
        EXPECT_EQ(ModeOf(DestinationPath(entry)), c.placed) << c.name;
    }
    // None of these placements may raise a message box.
    EXPECT_TRUE(view.boxes.empty());
}

TEST_F(FileActionsTest, ANameWithPercentTwentyIsOneFileWithASpaceForEveryAction) {
    const std::string placed = appDir + "my tool.sh";
    WriteFileBytes(placed, "old");
    // The %20 in the name must become a space in every action: the backup, the pre-exec run, the
    // post-exec queue and the placed file; no file with the literal name may remain.
    TFileItem& entry = Entry(appDir, "my%20tool.sh", {ffOverwrite, ffPreExec, ffPostExec});
    Downloaded(entry, "#!/bin/sh\necho ran > " + dir.file("ran") + "\n");
    actions.ProcessFileItem(entry, ppProcess, {});
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_EQ(ReadFileBytes(appDir + "my tool.sh_bkp"), "old");
    EXPECT_EQ(ReadFileBytes(dir.file("ran")), "ran\n");
    EXPECT_EQ(state.postExecList, std::vector<std::string>{placed});
    EXPECT_FALSE(fs::exists(appDir + "my%20tool.sh"));
}

TEST_F(FileActionsTest, ActionsOnAMissingFileSayWhichAndFail) {
    struct Case {
        const char* what;
        // A pointer to member lets one loop call each action the same way on an entry whose file
        // does not exist.
        void (TFileActions::*action)(TFileItem&);
        const char* line;
        const char* log;  // nullptr: none
    } cases[] = {
        {"pre-exec", &TFileActions::DoPreExec, "!Bestand x.exe kan niet uitgevoerd worden!",
         nullptr},
        {"post-exec", &TFileActions::DoPostExec, "!Bestand x.exe kan niet uitgevoerd worden!",
         "Bestand \"sub\\x.exe\" kan niet worden uitgevoerd!"},
        {"register", &TFileActions::DoRegister, "!Bestand sub\\x.exe niet gevonden (reg+)!",
         nullptr},
        {"unregister", &TFileActions::DoUnregister, "!Bestand sub\\x.exe niet gevonden (reg-)",
         "Bestand \"sub\\x.exe\" kan niet gevonden worden voor de-registratie"},
    };
    for (const auto& c : cases) {
        // No file is placed, so every action finds nothing; the backslash in the name is kept as
        // given, and the expected view lines differ in how much of it they show.
        TFileItem& entry = Entry(appDir, "sub\\x.exe");
        (actions.*c.action)(entry);
        EXPECT_EQ(entry.FileStatus(), fsError) << c.what;
        EXPECT_EQ(view.Texts().back(), c.line) << c.what;
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << c.what;
        }
    }
    // A failed post-exec must not queue the file to run later.
    EXPECT_TRUE(state.postExecList.empty());
}

TEST_F(FileActionsTest, RegistrationFailuresEndTheActionsOfTheEntry) {
    // A file without an extension cannot be registered; unlike a patch failure, this Exception
    // escapes ProcessFileItem.
    TFileItem& entry = Entry(appDir, "README", {ffRegisterAX, ffPostExec});
    Downloaded(entry, "text");
    try {
        actions.ProcessFileItem(entry, ppProcess, {});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "You must specify a file extension for \"" + appDir + "README\"");
    }
    // Placement already happened before registration failed, but the post-exec step after it never
    // ran.
    EXPECT_TRUE(fs::exists(appDir + "README"));
    EXPECT_TRUE(state.postExecList.empty());  // the post-exec action did not run
}

TEST_F(FileActionsTest, UnregisteringAProgramStartsItAndSaysSo) {
    // A script that exits 0 counts as an unregistered program: the logged line is expected, the
    // status is fsOk, and the last view line reports the unregistration.
    WriteScript(appDir + "Srv.exe", "exit 0");
    TFileItem& entry = Entry(appDir, "Srv.exe", {ffUnregisterAX});
    actions.DoUnregister(entry);
    EXPECT_EQ(entry.FileStatus(), fsOk);
    EXPECT_TRUE(Logged("Bestand \"Srv.exe\" reageert niet op de-registratie"));
    EXPECT_EQ(view.Texts().back(), "Registratie van \"Srv.exe\" is ongedaan gemaakt");
}

TEST_F(FileActionsTest, RunAndWaitLogsTheCodeAndShowsTheWindowAgain) {
    WriteScript(dir.file("three.sh"), "exit 3");
    view.visible = true;
    actions.RunAndWait(dir.file("three.sh"));
    EXPECT_TRUE(Logged("Errorcode 3 from \"" + dir.file("three.sh") + "\""));
    // A script that does not exist is still reported with a code, 2 here, instead of throwing.
    actions.RunAndWait(dir.file("missing.sh"));
    EXPECT_TRUE(Logged("Errorcode 2 from \"" + dir.file("missing.sh") + "\""));
    EXPECT_TRUE(view.visible);
    // The window is shown again after each run, including the failed start, so the count is 2.
    EXPECT_EQ(view.showCount, 2);
}

TEST_F(FileActionsTest, ReportOSErrorWritesOnlyForARealError) {
    // A code of 0 or below writes nothing, whatever the operation name.
    actions.ReportOSError("download", 0);
    actions.ReportOSError("file attribute", -5);
    EXPECT_EQ(LogText(), "");
    // An empty operation name writes only the code line; a named one adds the "Fout tijdens" line.
    // Log lines start with "]   " and end with CRLF.
    actions.ReportOSError("", 2);
    actions.ReportOSError("test file-create", 13);
    const std::string log = LogText();
    EXPECT_NE(log.find("]   Foutcode 2: No such file or directory\r\n"), std::string::npos);
    EXPECT_NE(log.find("]   Fout tijdens \"test file-create\"-operatie\r\n"), std::string::npos);
    EXPECT_NE(log.find("]   Foutcode 13: Permission denied\r\n"), std::string::npos);
    // find equal to rfind means "-operatie" occurs once, so the empty name added no operation
    // line.
    EXPECT_EQ(log.find("-operatie"), log.rfind("-operatie"));  // once: the empty name has none
}

TEST_F(FileActionsTest, ClearingAttributesMakesAReadOnlyFileWritable) {
    WriteFileBytes(appDir + "ro.dll", "x");
    ::chmod((appDir + "ro.dll").c_str(), 0444);
    TFileItem& entry = Entry(appDir, "ro.dll");
    // The read-only 0444 file becomes 0644, which is writable by its owner.
    actions.ClearDestAttributes(entry);
    EXPECT_EQ(ModeOf(appDir + "ro.dll"), 0644u);
    // Clearing attributes on a missing file must log nothing.
    actions.ClearFileAttributes(appDir + "missing.dll");
    EXPECT_EQ(LogText(), "");
}

}  // namespace
}  // namespace tresk
