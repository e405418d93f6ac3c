// Whole update runs through the main window: the service's definitions name files on a real
// HTTP peer on loopback, and the run downloads, places, counts and raises the indexes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "SessionFixture.h"
#include "core/trust/AnswerStatements.h"
#include "core/trust/KeyRing.h"
#include "core/trust/Signature.h"
#include "platform/FileDescriptor.h"
#include "support/CaptureServer.h"

namespace tresk::test {
namespace {

using enum TFileFlag;

// One entry of a published release; consecutive entries with the same package name share a
// package.
struct FileSpec {
    std::string package;
    std::string destination;
    std::string name;
    std::string body;  // what the peer serves; empty: the entry is not fetched
    TFileFlags flags;
    // When false the entry carries a CRC that does not match its body.
    bool crcMatches = true;
    // The entry's own version index; the default matches the releases these tests publish.
    int32_t versieIndex = 6;
};

// A 200 answer carrying body as an octet stream.
std::string Ok(const std::string& body) {
    return CaptureServer::HttpResponse("HTTP/1.1 200 OK", body, "application/octet-stream");
}

// Adds to SessionFixture a loopback file peer, a release builder, an optional signing key and
// hooks that alter the release or its statement before it is served.
class UpdateRun : public SessionFixture {
protected:
    void SetUp() override {
        // TMPDIR points into the test root, so the per-user download folder lands at root's
        // tmp/ZRT.
        SessionFixture::SetUp();
        setenv("TMPDIR", (root.path() + "tmp").c_str(), 1);
    }
    void TearDown() override {
        SessionFixture::TearDown();
        unsetenv("TMPDIR");
    }

    // Writes the body to a work file and reads its CRC back through ReadFileCRC.
    int32_t CrcOf(const std::string& body) {
        const std::string path = work.file("crc");
        WriteFileBytes(path, body);
        return ReadFileCRC(path);
    }

    // Serves the fetched files in the order the download phase asks for them, and makes
    // the service answer with a release of them at this index.
    // stall: the peer takes the requests and never answers.
    void Publish(int index, const std::vector<FileSpec>& specs, bool stall = false) {
        // Only entries with a body are fetched, so answers follow the specs in order, skipping
        // deletions.
        std::vector<std::string> answers;
        for (const FileSpec& spec : specs) {
            if (!spec.body.empty()) answers.push_back(Ok(spec.body));
        }
        // A stalling peer takes each request and never answers.
        files_ = stall ? std::make_unique<CaptureServer>("", CaptureServer::Mode::Stall)
                       : std::make_unique<CaptureServer>(answers);
        // One enabled application at the given index with an activation in the past, so the
        // release is due against lower local indexes.
        TUpdateDefinities set;
        set.SetEnabled(true);
        TApplicationItem& app = set.Applicaties().Add();
        app.SetVersionIndex(index);
        app.SetActivatieDatum("20200101");
        for (const FileSpec& spec : specs) {
            // A new package begins when the name differs from the last one's: Programma,
            // Programma, Handleiding makes two packages.
            auto& packages = app.Packages();
            if (packages.Count() == 0 ||
                packages.Items(packages.Count() - 1).Omschrijving() != spec.package) {
                packages.Add().SetOmschrijving(spec.package);
            }
            TFileItem& entry = packages.Items(packages.Count() - 1).Bestanden().Add();
            entry.SetDestinationDir(spec.destination);
            entry.SetFilename(spec.name);
            entry.SetFlags(spec.flags);
            entry.SetVersieIndex(spec.versieIndex);
            // An entry without a body gets size 0.
            entry.SetFilesize(static_cast<int32_t>(spec.body.size()));
            if (!spec.body.empty()) {
                entry.SetSourceURL(files_->Url("/files/"));
                // XOR with a nonzero constant always changes the value, so the CRC cannot match.
                entry.SetCRC(spec.crcMatches ? CrcOf(spec.body) : CrcOf(spec.body) ^ 0x5A5A);
            }
        }
        // Signing comes before tamper, so tamper's changes are not in the signed statement.
        if (signWith) Sign(set, index, specs);
        if (tamper) tamper(set);
        // The document's own variables are added last, after signing and tampering.
        for (const auto& [name, value] : variables) {
            TVariableItem& variable = set.Variables().Add();
            variable.SetVarName(name);
            variable.SetVarValue(value);
        }
        // The release becomes the service's answer to getAppEx.
        server.SetResult(WriteCanonical(set));
    }

    void Run() {
        Create();
        // Sixty seconds of the manual clock to finish the run.
        RunUntilClosed(60'000);
    }

    int IndexOf(const std::string& folder) const {
        const std::string text = ReadFileBytes(folder + "updates.ini");
        const size_t at = text.find("VersionIndex=");
        // The digits after the 13-character key; -1 when the file has no such key.
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + 13));
    }
    // The per-file counter lines, in the order they were shown.
    std::vector<std::string> CounterTexts() const {
        std::vector<std::string> texts;
        for (const auto& text : view.progressTexts) {
            if (text.rfind("Bestand ", 0) == 0) texts.push_back(text);
        }
        return texts;
    }
    bool Logged(const std::string& line) const {
        // Matches a whole log line: the closing bracket, three spaces, the text, CRLF.
        return SessionLog().find("]   " + line + "\r\n") != std::string::npos;
    }
    std::vector<std::string> Requested() const {
        std::vector<std::string> lines;
        for (const auto& request : files_->Requests()) {
            // Only the request line of each request, up to its first CRLF.
            lines.push_back(request.substr(0, request.find("\r\n")));
        }
        return lines;
    }

    // The publisher's statement of the release, signed, carried as the publisher's
    // answer carries it.
    void Sign(TUpdateDefinities& set, int index, const std::vector<FileSpec>& specs) {
        TReleaseStatement statement;
        statement.store = storeId;
        statement.index = index;
        statement.previous = previous;
        statement.activation = "20200101";
        statement.published = "20200101120000";
        statement.expires = expires;
        for (const FileSpec& spec : specs) {
            // A destination of the program folder starts with the 9 characters "$EXEDIR$/"; any
            // other is taken as the 10-character data folder prefix.
            const bool program = spec.destination.rfind("$EXEDIR$/", 0) == 0;
            // For "$EXEDIR$/docs/" the folder is "docs/", trimmed to "docs", giving path
            // docs/lees.txt.
            std::string folder = spec.destination.substr(program ? 9 : 10);
            if (!folder.empty() && folder.back() == '/') folder.pop_back();
            const std::string path = folder.empty() ? spec.name : folder + "/" + spec.name;
            const std::string area = program ? "program" : "data";
            // Scripts are signed by name, size and hash, deletions by area and path, and changes
            // by path, size, hash and flag bits.
            if (spec.flags.Contains(ffSQL)) {
                statement.scripts.push_back(
                    {spec.name, static_cast<int64_t>(spec.body.size()), Sha256Hex(spec.body)});
            } else if (spec.body.empty()) {
                statement.deletions.push_back({area, path});
            } else {
                statement.changes.push_back({area, path, static_cast<int64_t>(spec.body.size()),
                                             Sha256Hex(spec.body), spec.flags.Bits()});
            }
        }
        // The edit runs before signing, so the signature covers the edited statement.
        if (editStatement) editStatement(statement);
        TVariableItem& carried = set.Variables().Add();
        // The statement travels as a document variable named after the release's index.
        carried.SetVarName("SIGNED_RELEASE_" + std::to_string(index));
        carried.SetVarValue(EncodeForVariable(SignText(WriteStatement(statement), *signWith)));
    }

    // The peer that serves the files; Publish replaces it each time.
    std::unique_ptr<CaptureServer> files_;
    // Extra variables of the served document, added outside the signature.
    std::vector<std::pair<std::string, std::string>> variables;  // the document's own
    // Empty: the release is published without a statement.
    std::optional<TSecretKey> signWith;
    std::string expires;
    std::string storeId = "winkel-1";
    // The index the statement names as the release before this one.
    int32_t previous = 5;  // the release the signed one names before it
    // The index the pinned-key test publishes at; a case can raise it.
    int32_t answerIndex = 6;
    // Changes the statement after it is built and before it is signed.
    std::function<void(TReleaseStatement&)> editStatement;
    // Changes the definitions after signing.
    std::function<void(TUpdateDefinities&)> tamper;
};

TEST_F(UpdateRun, ThreeFilesInTwoPackagesCountToSixAndRaiseEveryFolder) {
    WriteFileBytes(programDir + "tool.dll", "oud");
    WriteFileBytes(programDir + "tool.dll_bkp", "heel oud");
    WriteFileBytes(programDir + "weg.txt", "verdwijnt");
    // Three entries in two packages; the deletion has no body, so two files are fetched.
    Publish(6, {
                   {"Programma", "$EXEDIR$", "tool.dll", "nieuw", {ffOverwrite}},
                   {"Programma", "$EXEDIR$", "weg.txt", "", {ffDelete, ffOverwrite}},
                   {"Handleiding", "$EXEDIR$/docs", "lees mij.txt", "hallo", {}},
               });
    // Every file takes 1.1 s of the manual clock.
    std::vector<size_t> etaShownBefore;
    // Each counter line first records how many ETA lines were shown before it, then advances the
    // clock 1.1 s.
    view.onProgressText = [this, &etaShownBefore] {
        etaShownBefore.push_back(view.etaTexts.size());
        loop.Sleep(1100);
    };
    Run();

    // Every entry is counted once while downloading and once while processing: three entries, six
    // steps.
    EXPECT_EQ(CounterTexts(), (std::vector<std::string>{
                                  "Bestand 1/6 \"tool.dll\", Gedownload: 2 b/10 b",
                                  "Bestand 2/6 \"weg.txt\", Gedownload: 2 b/10 b",
                                  "Bestand 3/6 \"lees mij.txt\", Gedownload: 5 b/10 b",
                                  "Bestand 4/6 \"tool.dll\", Verwerkt: 7 b/10 b",
                                  "Bestand 5/6 \"weg.txt\", Verwerkt: 7 b/10 b",
                                  "Bestand 6/6 \"lees mij.txt\", Verwerkt: 10 b/10 b",
                              }));
    // Not after the first file although a second had passed; after the second, four of
    // six files to go at 1.1 s each.
    ASSERT_GE(etaShownBefore.size(), 3u);
    EXPECT_EQ(etaShownBefore[1], 0u);
    EXPECT_EQ(etaShownBefore[2], 1u);
    ASSERT_FALSE(view.etaTexts.empty());
    // Four files left at 1.1 s each make 4.4 s, shown as 0:00:04.
    EXPECT_EQ(view.etaTexts[0], "Resterende tijd: 0:00:04");

    // Only the two entries with bodies are requested, the space escaped as %20.
    EXPECT_EQ(Requested(), (std::vector<std::string>{"GET /files/tool.dll HTTP/1.1",
                                                     "GET /files/lees%20mij.txt HTTP/1.1"}));
    EXPECT_EQ(ReadFileBytes(programDir + "tool.dll"), "nieuw");
    // Overwriting keeps the replaced content as the backup, pushing out the older backup.
    EXPECT_EQ(ReadFileBytes(programDir + "tool.dll_bkp"), "oud");
    EXPECT_FALSE(std::filesystem::exists(programDir + "weg.txt"));
    // A deleted file leaves no backup.
    EXPECT_FALSE(std::filesystem::exists(programDir + "weg.txt_bkp"));
    EXPECT_TRUE(view.HasText("Bestand \"weg.txt\" is verwijderd"));
    EXPECT_EQ(ReadFileBytes(programDir + "docs/lees mij.txt"), "hallo");

    EXPECT_TRUE(view.HasText("Update is voltooid!"));
    EXPECT_TRUE(view.HasText("Tresk Update code: [0000]"));
    EXPECT_TRUE(Logged("Tresk Update code: [0000]"));
    EXPECT_TRUE(Logged("VersionIndex (exe) updated to 6"));
    // The release asked for from index 5 is in place: no folder is left behind it, or
    // every later session would fetch and apply it again.
    EXPECT_EQ(IndexOf(programDir), 6);
    EXPECT_EQ(IndexOf(dbDir), 6);
    EXPECT_EQ(IndexOf(dataDir), 6);
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
}

TEST_F(UpdateRun, ElevenMismatchesWithTheCheckOffArePlacedAndGiveCode000B) {
    // With the check off, a CRC mismatch is counted but the file is still placed.
    WriteSettings("FileCheck=0\r\n");
    std::vector<FileSpec> specs;
    // Twelve files; only the first, where i == 0 sets crcMatches, has a matching CRC.
    for (int i = 0; i < 12; ++i) {
        specs.push_back({"Alles",
                         "$EXEDIR$",
                         "f" + std::to_string(i) + ".txt",
                         "inhoud " + std::to_string(i),
                         {},
                         i == 0});
    }
    Publish(6, specs);
    Run();

    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ReadFileBytes(programDir + "f" + std::to_string(i) + ".txt"),
                  "inhoud " + std::to_string(i));
    }
    EXPECT_TRUE(view.HasText("Update is voltooid!"));
    // Eleven mismatches, reported in the update code as [000B].
    EXPECT_TRUE(view.HasText("Tresk Update code: [000B]"));
    EXPECT_EQ(IndexOf(programDir), 6);
}

// The walk ends at the failing entry: nothing fetched after it but what a second transfer
// asked for ahead (and nothing of that kept), nothing placed.
TEST_F(UpdateRun, AMismatchWithTheCheckOnFailsTheRunAndLeavesTheDestinationAlone) {
    for (const int transfers : {1, 2}) {
        SCOPED_TRACE(transfers);
        // With two transfers the second file may be requested before the first one's check fails.
        WriteSettings("Transfers=" + std::to_string(transfers) + "\r\n");
        SetIndexes(5, 5, 5);
        WriteFileBytes(programDir + "tool.dll", "oud");
        Publish(6, {
                       {"Programma", "$EXEDIR$", "tool.dll", "nieuw", {ffOverwrite}, false},
                       {"Programma", "$EXEDIR$", "later.txt", "later", {}},
                   });
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        // The close after the run asks whether to repeat it.
        view.answers = {TMsgResult::No};
        Run();

        bool crcLine = false;
        for (const auto& text : view.Texts())
            crcLine |= text.rfind("!Ongeldig CRC voor tool.dll (", 0) == 0;
        EXPECT_TRUE(crcLine);
        EXPECT_TRUE(
            view.HasText("!Update mislukt, bericht: [Exception] Updaten van tool.dll (5 b) is "
                         "mislukt, neem contact op met uw beheerder!"));
        EXPECT_TRUE(view.HasText("Tresk Update code: [0001]"));
        EXPECT_GE(files_->Requests().size(), 1u);
        // At most one request per transfer: nothing was asked after the failing entry's check.
        EXPECT_LE(files_->Requests().size(), static_cast<size_t>(transfers));
        // Whatever was fetched ahead was not kept in the download folder.
        EXPECT_FALSE(std::filesystem::exists(root.path() + "tmp/ZRT/later.txt"));
        EXPECT_EQ(ReadFileBytes(programDir + "tool.dll"), "oud");
        // Nothing was placed, so no backup was made.
        EXPECT_FALSE(std::filesystem::exists(programDir + "tool.dll_bkp"));
        EXPECT_FALSE(std::filesystem::exists(programDir + "later.txt"));
        // Every folder keeps index 5, so the next session tries the release again.
        EXPECT_EQ(IndexOf(programDir), 5);
        EXPECT_EQ(IndexOf(dbDir), 5);
        EXPECT_EQ(IndexOf(dataDir), 5);
        EXPECT_EQ(form->ExitStatus(), soRunIncomplete);
        EXPECT_TRUE(view.closed);
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].text,
                  "De update is niet succesvol verlopen!\r\n\r\nWilt u de update herhalen?");
        form.reset();
    }
}

TEST_F(UpdateRun, AChangedDatabaseIndexWritesTheResyncSignal) {
    struct Case {
        int dbIndex;
        int versieIndex;
        bool signal;
    };
    // A database folder at 5 under an entry of index 6 writes the signal; one already at 6 under
    // an entry of 7 does not.
    for (const Case& c : {Case{5, 6, true}, Case{6, 7, false}}) {
        SCOPED_TRACE(c.dbIndex);
        SetIndexes(6, c.dbIndex, 6);
        // The program folder at 5 makes the release due, whatever the database folder holds.
        WriteFileBytes(programDir + "updates.ini", UpdatesIni(5));
        // Removed so only this round's run can have written the signal.
        std::filesystem::remove(programDir + "pelmar.nu");
        // A patch without statements still takes the database folder's lock.
        Publish(6, {{"Database",
                     "$DATADIR$/database",
                     "patch.sql",
                     "[info]\r\naantal=0\r\ndb=omnar.mdb\r\n",
                     {ffSQL},
                     true,
                     c.versieIndex}});
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        Run();

        EXPECT_TRUE(view.HasText("Update is voltooid!"));
        EXPECT_EQ(IndexOf(dbDir), 6);
        EXPECT_EQ(IndexOf(programDir), 6);
        ASSERT_EQ(std::filesystem::exists(programDir + "pelmar.nu"), c.signal);
        if (c.signal) {
            // The signal's text padded with 4096 spaces, stored as UTF-16LE bytes.
            EXPECT_EQ(ReadFileBytes(programDir + "pelmar.nu"),
                      platform::Utf8ToUtf16LEBytes("Resync de rentes!" + std::string(4096, ' ')));
        }
        form.reset();
    }
}

TEST_F(UpdateRun, EntriesWithTheSameNamePlaceTheirOwnFilesInBothModes) {
    // Both the direct and the threaded run.
    for (const std::string threaded : {"0", "1"}) {
        SCOPED_TRACE(threaded);
        WriteSettings("Threaded=" + threaded + "\r\n");
        SetIndexes(5, 5, 5);
        // Cleared so the previous round's file in sub cannot count for this one.
        std::filesystem::remove_all(programDir + "sub");
        // Two entries with the same name in two folders and two packages.
        Publish(6, {
                       {"Een", "$EXEDIR$", "same.txt", "eerste", {}},
                       {"Twee", "$EXEDIR$/sub", "same.txt", "tweede", {}},
                   });
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        Run();

        EXPECT_TRUE(view.HasText("Tresk Update code: [0000]"));
        EXPECT_EQ(ReadFileBytes(programDir + "same.txt"), "eerste");
        EXPECT_EQ(ReadFileBytes(programDir + "sub/same.txt"), "tweede");
        EXPECT_EQ(IndexOf(programDir), 6);
        form.reset();
    }
}

TEST_F(UpdateRun, AnInterruptionDuringADownloadEndsTheRunAsAnInterruption) {
    // A threaded run with Method=0; the last argument of Publish makes the peer stall.
    WriteSettings("Threaded=1\r\nMethod=0\r\n");
    WriteFileBytes(programDir + "tool.dll", "oud");
    Publish(6, {{"Programma", "$EXEDIR$", "tool.dll", "nieuw", {ffOverwrite}}}, true);
    // The user confirms the interruption while the transfer waits for the peer.
    view.answers = {TMsgResult::Yes};
    // Checks every 5 ms of the clock until the peer has a request, so the interruption comes while
    // the download waits.
    std::function<void()> interruptOnceAsked = [&] {
        if (files_->Requests().empty()) {
            loop.At(loop.NowMs() + 5, interruptOnceAsked);
        } else {
            // The title double-click asks whether to interrupt; the queued Yes confirms.
            form->lbl_TitleDblClick();
        }
    };
    loop.At(loop.NowMs() + 5, interruptOnceAsked);
    Run();

    EXPECT_TRUE(view.closed);
    // The interrupted download was not retried.
    EXPECT_EQ(files_->Requests().size(), 1u);
    for (const auto& text : view.Texts()) {
        // An interrupted download reports neither a failed download, a failed update nor an update
        // code.
        EXPECT_EQ(text.rfind("!Download van", 0), std::string::npos) << text;
        EXPECT_EQ(text.rfind("!Update mislukt", 0), std::string::npos) << text;
        EXPECT_EQ(text.rfind("Tresk Update code", 0), std::string::npos) << text;
    }
    EXPECT_EQ(SessionLog().find("Error during DoExecuteUpdate"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(programDir + "tool.dll"), "oud");
    EXPECT_EQ(IndexOf(programDir), 5);
    // Nothing placed, the index stays 5, and the status stays 0.
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
}

// What a killed run left (its write probe, a half-written copy or member) goes at the next
// session's start; a fresh one may be another workstation's and stays.
TEST_F(UpdateRun, AKilledRunsLeftoversGoAtTheNextSessionStart) {
    // Writes a leftover and sets its modification time 600 s back, leaving the access time
    // (UTIME_OMIT).
    const auto stale = [](const std::string& path) {
        WriteFileBytes(path, "half");
        const struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    };
    std::filesystem::create_directories(dbDir + "sub");
    stale(programDir + "test_1234.###.~treskAb12Cd");
    stale(programDir + "tool.dll.~treskQwErTy");
    // A leftover inside a subfolder of the database folder.
    stale(dbDir + "sub/member.txt.~treskzzzzzz");
    // Written just now, so it counts as a copy still being written.
    WriteFileBytes(dataDir + "busy.dat.~treskNOWnow", "being written");
    server.SetResult(Definitions(5));
    Run();

    EXPECT_TRUE(view.HasText("Er zijn momenteel geen updates!"));
    EXPECT_FALSE(std::filesystem::exists(programDir + "test_1234.###.~treskAb12Cd"));
    EXPECT_FALSE(std::filesystem::exists(programDir + "tool.dll.~treskQwErTy"));
    EXPECT_FALSE(std::filesystem::exists(dbDir + "sub/member.txt.~treskzzzzzz"));
    EXPECT_TRUE(std::filesystem::exists(dataDir + "busy.dat.~treskNOWnow"));
    // The program folder held two stale leftovers, and the log counts them.
    EXPECT_TRUE(
        Logged("2 achtergebleven tijdelijke bestanden verwijderd uit \"" + programDir + "\""));
}

// What another workstation relies on: a folder whose lock it took while this run worked
// is not raised, though the run completed; the folders it did not touch are.
TEST_F(UpdateRun, AFolderAnotherUpdaterLockedDuringTheRunKeepsItsIndex) {
    // One file to place; the data folder's lock is taken while the run works.
    Publish(6, {{"Programma", "$EXEDIR$", "tool.dll", "nieuw", {}}});
    bool taken = false;
    // At the first counter line, another updater's lock is written into the data folder's file,
    // once.
    view.onProgressText = [&] {
        if (taken) return;
        WriteFileBytes(dataDir + "updates.ini", UpdatesIni(5, "ANDERE"));
        taken = true;
    };
    view.answers = {TMsgResult::No};
    Create();
    // The other updater still works when this session ends: its lock is released then.
    loop.At(loop.NowMs() + 20'000,
            [this] { WriteFileBytes(dataDir + "updates.ini", UpdatesIni(5)); });
    RunUntilClosed(60'000);

    EXPECT_TRUE(view.HasText("Update is voltooid!"));
    EXPECT_EQ(IndexOf(programDir), 6);
    EXPECT_EQ(IndexOf(dbDir), 6);
    // The data folder, locked by the other updater during the run, stays at 5; the others are
    // raised to 6.
    EXPECT_EQ(IndexOf(dataDir), 5);
}

// An entry that would act outside the installation refuses the whole run before its first
// download: nothing is fetched, written or deleted, and the line names the entry.
TEST_F(UpdateRun, AnEntryOutsideTheInstallationRefusesTheRunBeforeItsFirstAction) {
    const std::string victim = work.file("victim");
    struct Case {
        const char* what;
        FileSpec hostile;
        // Document variables to add for this case.
        std::vector<std::pair<std::string, std::string>> variables;
        // Text the failure line must contain.
        const char* named;
    } cases[] = {
        {"steps above the program folder",
         {"Programma", "$EXEDIR$/../../x/", "evil.txt", "kwaad", {}},
         {},
         "Bestand \"evil.txt\" zou buiten de installatie komen"},
        {"a document variable named like a built-in folder",
         {"Programma", "$EXEDIR$/.ssh", "authorized_keys", "kwaad", {}},
         {{"EXEDIR", work.path() + "home"}},
         "Bestand \"authorized_keys\" zou buiten de installatie komen"},
        {"a file name that is a path",
         {"Programma",
          "$EXEDIR$",
          "../../" + std::filesystem::path(work.path()).filename().string() + "/victim",
          "",
          {ffDelete}},
         {},
         "is geen naam maar een pad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetIndexes(5, 5, 5);
        WriteFileBytes(victim, "blijft");
        variables = c.variables;
        // A plain first entry ahead of the offending one shows the refusal comes before any
        // download.
        Publish(6, {{"Programma", programDir, "first.txt", "eerst", {}}, c.hostile});
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        view.answers = {TMsgResult::No};
        Run();

        bool named = false;
        for (const auto& text : view.Texts()) {
            named |= text.rfind("!Update mislukt, bericht: [Exception] ", 0) == 0 &&
                     text.find(c.named) != std::string::npos;
        }
        EXPECT_TRUE(named) << testing::PrintToString(view.Texts());
        // The check runs before the first download, so nothing is requested.
        EXPECT_TRUE(files_->Requests().empty());
        EXPECT_FALSE(std::filesystem::exists(programDir + "first.txt"));
        EXPECT_FALSE(std::filesystem::exists(root.path() + "../x"));
        EXPECT_FALSE(std::filesystem::exists(work.path() + "home"));
        // The file named by the path entry is untouched.
        EXPECT_EQ(ReadFileBytes(victim), "blijft");
        EXPECT_EQ(IndexOf(programDir), 5);
        EXPECT_EQ(form->ExitStatus(), soRunIncomplete);
        form.reset();
    }
}

// The download folder is one per user: a second session of the user on this workstation
// would take and remove the first one's copies, and then find its own copy gone.
TEST_F(UpdateRun, ASecondSessionOfTheUserLeavesTheRunningOnesDownloadsAlone) {
    SetIndexes(5, 5, 5);
    Publish(6, {{"Programma", programDir, "first.txt", "eerst", {}}});
    // The per-user download folder under TMPDIR.
    const std::string folder = root.path() + "tmp/ZRT/";
    std::filesystem::create_directories(folder);
    // Owner-only, as the folder of this user.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Holding an exclusive lock on the folder's lock file stands for another running session of
    // the same user.
    platform::FileDescriptor other(
        ::open((folder + ".session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
    view.answers = {TMsgResult::No};
    Run();
    bool named = false;
    for (const auto& text : view.Texts()) {
        named |= text.rfind(
                     "!Update mislukt, bericht: [Exception] Op deze werkplek is al een "
                     "andere update van deze gebruiker bezig",
                     0) == 0;
    }
    EXPECT_TRUE(named) << testing::PrintToString(view.Texts());
    // The run stops before asking for any file.
    EXPECT_TRUE(files_->Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(programDir + "first.txt"));
    EXPECT_EQ(IndexOf(programDir), 5);
    EXPECT_EQ(form->ExitStatus(), soRunIncomplete);
    form.reset();

    // Once the other session ended, the next one runs.
    other.Close();
    // A fresh peer and answer for the second run.
    Publish(6, {{"Programma", programDir, "first.txt", "eerst", {}}});
    view = ScriptedView();
    view.closeQuery = [this] { return form->FormCloseQuery(); };
    Run();
    EXPECT_EQ(ReadFileBytes(programDir + "first.txt"), "eerst");
    EXPECT_EQ(IndexOf(programDir), 6);
}

// A patch whose statement failed did not change the database: the run is incomplete and
// the database folder keeps its index, so the next session runs the patch again.
TEST_F(UpdateRun, AFailedPatchLeavesTheRunIncompleteAndTheDatabaseIndexAlone) {
    // One statement against a database that does not exist, so the patch's statement fails.
    Publish(6,
            {{"Database",
              "$DATADIR$/database",
              "patch.sql",
              "[info]\r\naantal=1\r\ndb=bestaatniet\r\n[Query1]\r\nQryAccess=UPDATE t SET x=1\r\n",
              {ffSQL}}});
    view.answers = {TMsgResult::No};
    Run();

    EXPECT_TRUE(view.HasText("!Database wijziging #1 voor bestaatniet is mislukt"));
    EXPECT_TRUE(view.HasText(
        "!Update niet volledig! Een of meerdere onderdelen zijn nog niet bijgewerkt."));
    EXPECT_FALSE(view.HasText("Update is voltooid!"));
    EXPECT_EQ(IndexOf(dbDir), 5);
    EXPECT_EQ(form->ExitStatus(), soRunIncomplete);
    // The service hears how it ended: the database folder still at 5, one entry failed (the
    // update code counts failed downloads only).
    const auto calls = server.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().operation, "log");
    // Exit 3 with index 5: one entry counted, and that one failed.
    EXPECT_THAT(calls.back().args[2],
                ::testing::MatchesRegex("tresk-outcome 1 host=[^ ]+ end=incomplete code=0000 "
                                        "exit=3 index=5 files=1 failures=1"));
}

// With the publisher's key pinned, the run installs only what the key signed: each kind of
// tampering refuses the whole run before its first action and leaves the installation
// byte for byte as it was.
TEST_F(UpdateRun, WithAPinnedKeyOnlyWhatThePublisherSignedIsInstalled) {
    const TSecretKey publisher = GenerateSecretKey();
    const TSecretKey stranger = GenerateSecretKey();
    // In the order the service lists them: by path within each folder.
    const std::vector<FileSpec> release = {
        {"Programma", "$EXEDIR$/docs/", "lees.txt", "hallo", {}},
        {"Programma", "$EXEDIR$/", "tool.dll", "nieuw", {ffOverwrite}},
        {"Programma", "$EXEDIR$/", "weg.txt", "", {ffDelete}},
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // The start of the line that must appear; one starting with '!' is the whole line, any
        // other follows the trust-error prefix.
        const char* refusal;  // nullptr: the release applies
    } cases[] = {
        {"signed as published", [] {}, nullptr},
        {"an extra entry",
         [this] {
             // The extra entry is added after signing, so the statement does not list it.
             tamper = [](TUpdateDefinities& set) {
                 TFileItem& extra =
                     set.Applicaties().Items(0).Packages().Items(0).Bestanden().Add();
                 extra.SetDestinationDir("$EXEDIR$/");
                 extra.SetFilename("extra.sh");
                 extra.SetVersieIndex(6);
                 extra.SetFlags({ffPostExec});
             };
         },
         "Bestand extra.sh ($EXEDIR$/) staat niet zo in de ondertekende release 6"},
        {"a destination moved",
         [this] {
             tamper = [](TUpdateDefinities& set) {
                 set.Applicaties()
                     .Items(0)
                     .Packages()
                     .Items(0)
                     .Bestanden()
                     .Items(0)
                     .SetDestinationDir("$DATADIR$/docs/");
             };
         },
         "Bestand lees.txt ($DATADIR$/docs/) staat niet zo in de ondertekende release 6"},
        {"a flag added",
         [this] {
             tamper = [](TUpdateDefinities& set) {
                 set.Applicaties().Items(0).Packages().Items(0).Bestanden().Items(1).SetFlags(
                     {ffOverwrite, ffPostExec});
             };
         },
         "Bestand tool.dll ($EXEDIR$/) staat niet zo in de ondertekende release 6"},
        {"content changed after signing",
         [this] {
             // changes[1] is tool.dll: its signed hash no longer matches the body that is served.
             editStatement = [](TReleaseStatement& s) { s.changes[1].sha256 = Sha256Hex("nieuX"); };
         },
         // Held to its signed size and SHA-256 the moment its body is complete.
         "!Download van bestand tool.dll is mislukt!"},
        {"signed by another key", [&, this] { signWith = stranger; },
         "Release 6 is niet ondertekend door een vertrouwde sleutel"},
        {"expired", [this] { expires = "20200201000000"; },
         "Release 6 is verlopen op 20200201000000"},
        {"statement stripped",
         [this] { tamper = [](TUpdateDefinities& set) { set.Variables().Clear(); }; },
         "Release 6 heeft geen ondertekende verklaring"},
        {"the key revoked",
         [&, this] { WriteFileBytes(programDir + "revoked.txt", publisher.Public().Id() + "\n"); },
         "Release 6 is niet ondertekend door een vertrouwde sleutel"},
        {"the program folder moved by an added variable",
         [this] {
             variables = {{"exeDir", root.path() + "elders"}};
         },
         "Het antwoord definieert de ingebouwde variabele EXEDIR"},
        {"the data folder moved by an added variable",
         [this] {
             variables = {{"DATADIR", programDir}};
         },
         "Het antwoord definieert de ingebouwde variabele DATADIR"},
        {"a destination led elsewhere through a variable of its own",
         [this] {
             variables = {{"MAP", root.path() + "elders"}};
             tamper = [](TUpdateDefinities& set) {
                 set.Applicaties()
                     .Items(0)
                     .Packages()
                     .Items(0)
                     .Bestanden()
                     .Items(1)
                     .SetDestinationDir("$MAP$/");
             };
         },
         "Bestand tool.dll ($MAP$/) staat niet zo in de ondertekende release 6"},
        {"an entry listed three times",
         [this] {
             tamper = [](TUpdateDefinities& set) {
                 TFileCollection& files =
                     set.Applicaties().Items(0).Packages().Items(0).Bestanden();
                 for (int copy = 0; copy < 2; ++copy) {
                     const TFileItem& first = files.Items(1);
                     TFileItem& again = files.Add();
                     again.SetDestinationDir(first.DestinationDir());
                     again.SetFilename(first.Filename());
                     again.SetSourceURL(first.SourceURL());
                     again.SetFlags(first.Flags());
                     again.SetVersieIndex(first.VersieIndex());
                     again.SetFilesize(first.Filesize());
                     again.SetCRC(first.CRC());
                 }
             };
         },
         "Bestand tool.dll ($EXEDIR$/) staat meer dan eens of niet op zijn plaats in het "
         "antwoord"},
        {"a signed deletion left out",
         [this] {
             tamper = [](TUpdateDefinities& set) {
                 // Item 2 is the signed deletion of weg.txt.
                 set.Applicaties().Items(0).Packages().Items(0).Bestanden().Delete(2);
             };
         },
         "Het antwoord laat program/weg.txt van release 6 weg"},
        {"a release of the window left out", [this] { SetIndexes(4, 4, 4); },
         "Het antwoord laat release 5 weg (release 6 noemt hem als de vorige)"},
        {"a release of another store signed by the same key",
         [this] {
             // A pin that binds the key to winkel-1, while the statement names another store.
             WriteFileBytes(programDir + "release.pub", PinText(signWith->Public(), "winkel-1"));
             storeId = "andere-winkel";
         },
         "Release 6 hoort bij de opslag andere-winkel, niet bij winkel-1"},
        {"an index far above the one before it", [this] { answerIndex = 1006; },
         "Release 1006 springt meer dan 1000 boven de vorige release 5"},
        {"a statement from before statements were chained",
         [this] {
             editStatement = [](TReleaseStatement& s) {
                 // A first-version statement with no store and no previous release.
                 s.version = 1;
                 s.store.clear();
                 s.previous = 0;
             };
         },
         "Release 6 heeft een verklaring zonder opslag en vorige release: de uitgever moet ze "
         "in een nieuwe opslag publiceren"},
        {"an older statement of the window expired",
         [&, this] {
             // Local indexes at 4 put release 5 in the window; its statement is signed by the
             // publisher but already expired.
             SetIndexes(4, 4, 4);
             TReleaseStatement older;
             older.store = storeId;
             older.index = 5;
             older.previous = 4;
             older.activation = "20200101";
             older.published = "20200101120000";
             older.expires = "20200201000000";
             const std::string text = SignText(WriteStatement(older), publisher);
             tamper = [text](TUpdateDefinities& set) {
                 TVariableItem& carried = set.Variables().Add();
                 carried.SetVarName("SIGNED_RELEASE_5");
                 carried.SetVarValue(EncodeForVariable(text));
             };
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field returns to the published, signed baseline before the case arranges its
        // change.
        SetIndexes(5, 5, 5);
        WriteFileBytes(programDir + "release.pub", PublicKeyText(publisher.Public()));
        std::filesystem::remove(programDir + "revoked.txt");
        std::filesystem::remove_all(programDir + "docs");
        std::filesystem::remove(programDir + "tool.dll_bkp");
        WriteFileBytes(programDir + "tool.dll", "oud");
        WriteFileBytes(programDir + "weg.txt", "weg");
        signWith = publisher;
        expires.clear();
        storeId = "winkel-1";
        previous = 5;
        answerIndex = 6;
        variables.clear();
        editStatement = nullptr;
        tamper = nullptr;
        c.arrange();
        // Taken after arrange, because some cases move the local indexes.
        const int indexBefore = IndexOf(programDir);
        Publish(answerIndex, release);
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        view.answers = {TMsgResult::No};
        Run();

        if (!c.refusal) {
            EXPECT_TRUE(view.HasText("Update is voltooid!"));
            EXPECT_EQ(ReadFileBytes(programDir + "tool.dll"), "nieuw");
            EXPECT_FALSE(std::filesystem::exists(programDir + "weg.txt"));
            EXPECT_EQ(IndexOf(programDir), 6);
        } else {
            const std::string line =
                c.refusal[0] == '!'
                    ? std::string(c.refusal)
                    : std::string("!Update mislukt, bericht: [ETrustError] ") + c.refusal;
            bool refused = false;
            for (const auto& text : view.Texts()) refused |= text.rfind(line, 0) == 0;
            EXPECT_TRUE(refused) << testing::PrintToString(view.Texts());
            EXPECT_EQ(ReadFileBytes(programDir + "tool.dll"), "oud");
            EXPECT_EQ(ReadFileBytes(programDir + "weg.txt"), "weg");
            // No backup: the refusal came before anything was placed.
            EXPECT_FALSE(std::filesystem::exists(programDir + "tool.dll_bkp"));
            EXPECT_FALSE(std::filesystem::exists(programDir + "docs"));
            EXPECT_EQ(IndexOf(programDir), indexBefore);
            EXPECT_EQ(form->ExitStatus(), soRunIncomplete);
        }
        form.reset();
    }
}

// A replayed older release (its statement validly signed) is a refusal with a pinned key,
// and "no updates" without one.
TEST_F(UpdateRun, AReplayedOlderReleaseIsRefusedWithAPinnedKey) {
    const TSecretKey publisher = GenerateSecretKey();
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned);
        // The installation is at 7 and the answer offers release 6.
        SetIndexes(7, 7, 7);
        if (pinned) {
            WriteFileBytes(programDir + "release.pub", PublicKeyText(publisher.Public()));
        } else {
            std::filesystem::remove(programDir + "release.pub");
        }
        signWith = publisher;
        Publish(6, {{"Programma", "$EXEDIR$/", "tool.dll", "oud", {}}});
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        view.answers = {TMsgResult::No};
        Run();
        EXPECT_EQ(view.HasText("!Update mislukt, bericht: [ETrustError] Release 6 is ouder dan "
                               "de geinstalleerde release 7"),
                  pinned);
        EXPECT_EQ(view.HasText("Er zijn momenteel geen updates!"), !pinned);
        EXPECT_EQ(form->ExitStatus(), pinned ? soRunIncomplete : soUpToDate);
        // Neither way is the older release's file placed.
        EXPECT_FALSE(std::filesystem::exists(programDir + "tool.dll"));
        form.reset();
    }
}

// A new key that the pinned one signed is trusted from the answer on; without a pinned key
// nothing is verified and the log says so.
TEST_F(UpdateRun, ASuccessorSignedByThePinnedKeyIsTrustedAndNoKeyMeansNoCheck) {
    const TSecretKey old = GenerateSecretKey();
    const TSecretKey successor = GenerateSecretKey();
    // Only the old key is pinned; the release is signed by the successor.
    WriteFileBytes(programDir + "release.pub", PublicKeyText(old.Public()));
    signWith = successor;
    // The successor's key, signed by the pinned one, travels as a document variable.
    tamper = [&](TUpdateDefinities& set) {
        TVariableItem& key = set.Variables().Add();
        key.SetVarName("SIGNED_KEY_1");
        key.SetVarValue(EncodeForVariable(SignText(SuccessorText(successor.Public()), old)));
    };
    Publish(6, {{"Programma", "$EXEDIR$/", "tool.dll", "nieuw", {}}});
    Run();
    EXPECT_TRUE(view.HasText("Update is voltooid!"));
    EXPECT_EQ(ReadFileBytes(programDir + "tool.dll"), "nieuw");
    // The service of the test is reached over plain http.
    const std::string inClear =
        "De updateserver wordt zonder TLS aangesproken: de licentiecode gaat onversleuteld over "
        "het netwerk";
    EXPECT_TRUE(Logged(inClear));
    form.reset();

    // No pin and no signature: the release is installed unchecked.
    std::filesystem::remove(programDir + "release.pub");
    SetIndexes(5, 5, 5);
    signWith.reset();
    tamper = nullptr;
    Publish(6, {{"Programma", "$EXEDIR$/", "tool.dll", "ongetekend", {}}});
    view = ScriptedView();
    view.closeQuery = [this] { return form->FormCloseQuery(); };
    Run();
    EXPECT_TRUE(view.HasText("Update is voltooid!"));
    EXPECT_TRUE(
        Logged("Releases worden niet gecontroleerd: er is geen publieke sleutel vastgelegd"));
    EXPECT_TRUE(
        view.HasText("Releases worden niet gecontroleerd: er is geen publieke sleutel vastgelegd"));
    form.reset();

    // Also when nothing is due: the site sees it on every session.
    view = ScriptedView();
    view.closeQuery = [this] { return form->FormCloseQuery(); };
    Run();
    EXPECT_TRUE(view.HasText("Er zijn momenteel geen updates!"));
    EXPECT_TRUE(
        view.HasText("Releases worden niet gecontroleerd: er is geen publieke sleutel vastgelegd"));
}

// What the workstation trusts is never an update's to change, signed or not, and a pin that
// is there but cannot be read stops the run instead of switching the check off.
TEST_F(UpdateRun, ThePinsAreNoUpdatesToWriteAndABrokenPinRefusesTheRun) {
    const TSecretKey attacker = GenerateSecretKey();
    struct Case {
        const char* what;
        std::vector<FileSpec> release;
        // When true, the pin is a link to a file that does not exist.
        bool danglingPin;
        const char* refusal;
    } cases[] = {
        {"a key installed by an unsigned answer",
         {{"Programma", "$EXEDIR$/", "release.pub", PublicKeyText(attacker.Public()), {}}},
         false,
         "Bestand release.pub mag niet door een update worden veranderd"},
        {"revocations deleted",
         {{"Programma", "$EXEDIR$/", "Revoked.TXT", "", {ffDelete}},
          {"Programma", "$EXEDIR$/", "tool.dll", "nieuw", {}}},
         false,
         "Bestand Revoked.TXT mag niet door een update worden veranderd"},
        {"a key installed through a folder spelled another way",
         {{"Programma", "$EXEDIR$/docs/../", "release.pub", PublicKeyText(attacker.Public()), {}}},
         false,
         "Bestand release.pub mag niet door een update worden veranderd"},
        {"a key installed under a name Windows shortens to the pin's",
         {{"Programma", "$EXEDIR$/", "release.pub. ", PublicKeyText(attacker.Public()), {}}},
         false,
         "Bestand release.pub. mag niet door een update worden veranderd"},
        {"a pin that is a dangling link",
         {{"Programma", "$EXEDIR$/", "tool.dll", "nieuw", {}}},
         true,
         "Vastgelegde sleutel in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetIndexes(5, 5, 5);
        std::filesystem::remove(programDir + "release.pub");
        // Every round starts with a readable revocation list whose content is checked afterwards.
        WriteFileBytes(programDir + "revoked.txt", "# geen\n");
        // A link whose target does not exist makes the pin present but unreadable.
        if (c.danglingPin)
            std::filesystem::create_symlink(root.path() + "nergens.pub",
                                            programDir + "release.pub");
        Publish(6, c.release);
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        view.answers = {TMsgResult::No};
        Run();
        const std::string line =
            std::string("!Update mislukt, bericht: [ETrustError] ") + c.refusal;
        bool refused = false;
        for (const auto& text : view.Texts()) refused |= text.rfind(line, 0) == 0;
        EXPECT_TRUE(refused) << testing::PrintToString(view.Texts());
        EXPECT_EQ(form->ExitStatus(), soRunIncomplete);
        EXPECT_EQ(ReadFileBytes(programDir + "revoked.txt"), "# geen\n");
        // tool.dll never existed before the run and still does not: the refusal came before any
        // action.
        EXPECT_FALSE(std::filesystem::exists(programDir + "tool.dll"));
        EXPECT_EQ(IndexOf(programDir), 5);
        form.reset();
    }
}

}  // namespace
}  // namespace tresk::test
