/*
 * Drives one update run over the first application of a definition set. It checks the signed
 * answer, adds and expands the variables, and prepares and vets every entry before anything is
 * written. It then walks all packages twice through IFileItemProcessor, first fetching and then
 * processing, with room checks, download signature checks and a flush of the copies between the
 * two walks. Afterwards the queued programs run, every entry's status is tallied, and only a
 * complete run raises the three folder version indexes under their lockers. Progress and ETA live
 * in the object's fields; the rest lives in the shared TSessionState.
 */
#include "core/update/u_UpdateRun.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/common/u_CacheLog.h"
#include "core/common/u_DateTime.h"
#include "core/common/u_Settings.h"
#include "core/common/u_Utility.h"
#include "core/common/u_WinDetect.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/update/BusyCursor.h"
#include "core/update/u_Containment.h"
#include "core/update/u_DownloadFolder.h"
#include "core/update/u_FilePaths.h"
#include "core/update/u_RoomCheck.h"
#include "core/update/u_Variables.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace tresk {

namespace {

// An empty application list throws instead of indexing past the end. Only the first application is
// ever used by the run.
TApplicationItem& FirstApplication(TUpdateDefinities& set) {
    if (set.Applicaties().Count() == 0) {
        throw Exception("List index out of bounds (0)", "EListError");
    }
    return set.Applicaties().Items(0);
}

// The name is made native first, so ExtractFileName splits it on the delimiter that the rest of
// the run uses.
std::string FileNamePart(const std::string& name) {
    return ExtractFileName(ToNativePath(name));
}

// Visits the entries in package order and then file order. DownloadsDue and both phases follow the
// same order, so a download plan lines up with the turns of the download phase.
template <typename Action>
void ForEachEntry(TUpdateDefinities& set, Action action) {
    TApplicationItem& app = FirstApplication(set);
    for (int p = 0; p < app.Packages().Count(); ++p) {
        TFileCollection& files = app.Packages().Items(p).Bestanden();
        for (int f = 0; f < files.Count(); ++f) action(files.Items(f));
    }
}

// A missing variable gives an empty string. An empty dataDir root then matches no destination in
// PrepareFileItem, because of its emptiness test.
std::string VariableValue(TUpdateDefinities& set, const std::string& name) {
    const TVariableItem* item = set.Variables().FindByName(name);
    return item ? item->VarValue() : std::string();
}

}  // namespace

TFolderRoots FolderRoots(TUpdateDefinities& set) {
    return {ExcludeTrailingPathDelimiter(TUtility::ExeDir()),
            ExcludeTrailingPathDelimiter(VariableValue(set, "DATADIR"))};
}

// rfind(root, 0) == 0 is a starts-with test. For example, with exeDir "C:/App" the destination
// "C:/App/bin/" marks the entry as in the program folder.
void PrepareFileItem(TUpdateDefinities& set, const TFolderRoots& roots, TFileItem& entry) {
    const std::string& destination = entry.DestinationDir();
    if (destination.find("$EXEDIR$") != std::string::npos ||
        (!roots.exeDir.empty() && destination.rfind(roots.exeDir, 0) == 0)) {
        entry.SetInExeDir(true);
    }
    if (destination.find("$DATADIR$") != std::string::npos ||
        (!roots.dataDir.empty() && destination.rfind(roots.dataDir, 0) == 0)) {
        entry.SetInDataDir(true);
    }
    ExpandFileItem(set.Variables(), entry);
}

bool TUpdateRun::DoExecuteUpdate(TUpdateDefinities& set) {
    bool result = false;
    try {
        WarnCloseProduct();
        state_.view.ShowWindow();
        state_.loop.ProcessMessages();
        // Without a pinnedKeys hook the check gets an empty key ring. The log line below is
        // written whenever the check reports itself disabled.
        releaseCheck_.emplace(hooks_.pinnedKeys ? hooks_.pinnedKeys() : TKeyRing(),
                              GetMaxIndexJump(kDefaultMaxIndexJump));
        if (!releaseCheck_->Enabled()) {
            TCacheLog::Log(
                "Releases worden niet gecontroleerd: er is geen publieke sleutel "
                "vastgelegd");
        }
        {
            // The cursor is scoped to the two phases, so it is restored before the post-exec
            // programs run, and also when ProcessUpdates throws.
            BusyCursor cursor(state_.view);
            ProcessUpdates(set);
        }
        // An abort returns before the post-exec programs, the session stamp, the index raising and
        // the code line.
        if (state_.abortRequested) return false;
        ProcessPostExecs();
        state_.activity.AddActivity("---");
        // The session time is stored after every run that was not aborted, whether or not it
        // completed.
        hooks_.setLastSession(DateTimeNow());
        if (AllUpdatesDone(set)) {
            RaiseIndexes(set);
            state_.activity.AddActivity("Update is voltooid!");
            TCacheLog::Log("Update is voltooid!");
            result = true;
        } else {
            state_.activity.AddActivity(
                "!Update niet volledig! Een of meerdere onderdelen zijn nog niet bijgewerkt.");
            state_.activity.AddActivity(
                "!Dit kan worden opgelost door de update opnieuw uit te voeren.");
        }
    } catch (const std::exception& e) {
        state_.activity.AddActivity("");
        state_.activity.AddActivityFmt("!Update mislukt, bericht: [%s] %s", ExceptionClassName(e),
                                       std::string(e.what()));
        TCacheLog::Log(Format("Error during DoExecuteUpdate: [%s] %s", ExceptionClassName(e),
                              std::string(e.what())));
        result = false;
    }
    // The error count is shown as four hex digits; for example, 26 gives "001A".
    const std::string code = Format("Tresk Update code: [%04X]", state_.errorCount);
    state_.activity.AddActivity(code);
    TCacheLog::Log(code);
    return result;
}

// The run asked for everything since the lowest of the three indexes, so after a complete
// run every folder is at the set's index, also one that no entry touched. A folder is left
// alone when another updater holds its lock, and when an entry of it was due but left
// untouched (its lock was another's then, even if it is free now).
void TUpdateRun::RaiseIndexes(TUpdateDefinities& set) {
    // Every folder is raised to the index of the set's first application.
    const int32_t index = FirstApplication(set).VersionIndex();
    const TFolderLeft left = FoldersWithEntriesLeft(set);
    if (TFolderVersionLocker& app = *state_.appLocker; MayRaise(app, left.app, index)) {
        app.SetVersionIndex(index);
        TCacheLog::Log(Format("VersionIndex (exe) updated to %d", app.VersionIndex()));
    }
    if (TFolderVersionLocker& db = *state_.dbLocker; MayRaise(db, left.db, index)) {
        // The sibling program resynchronises only when a patch of this run changed the
        // database, not when its folder merely follows the others.
        if (left.db) {
            TUtility::SaveTextFile(TUtility::ExeDir() + "pelmar.nu",
                                   "Resync de rentes!" + std::string(4096, ' '), false);
        }
        db.SetVersionIndex(index);
        TCacheLog::Log(Format("VersionIndex (db) updated to %d", db.VersionIndex()));
    }
    if (TFolderVersionLocker& data = *state_.dataLocker; MayRaise(data, left.data, index)) {
        data.SetVersionIndex(index);
        TCacheLog::Log(Format("VersionIndex (data) updated to %d", data.VersionIndex()));
    }
}

// Every entry that was not skipped counts for its folder, whether its status is fsOk or fsNone. An
// entry flagged for both the program and the data folder marks both.
TUpdateRun::TFolderLeft TUpdateRun::FoldersWithEntriesLeft(TUpdateDefinities& set) {
    TFolderLeft left;
    ForEachEntry(set, [&left](const TFileItem& entry) {
        if (entry.FileStatus() == TFileStatus::fsSkipped) return;
        // A patch script concerns the database folder only, whatever its destination.
        if (entry.Flags().Contains(TFileFlag::ffSQL)) {
            left.db = true;
            return;
        }
        left.app = left.app || entry.InExeDir();
        left.data = left.data || entry.InDataDir();
    });
    return left;
}

// A folder this updater locked went through the run under that lock. A folder it never
// locked is taken now, unless an entry of it was due: then its lock was another's.
bool TUpdateRun::MayRaise(TFolderVersionLocker& locker, bool entriesLeft, int32_t index) {
    // An index is never lowered or rewritten. For example, a folder at 12 with a target of 12
    // returns false.
    if (locker.VersionIndex() >= index) return false;
    // A lock that is already held permits a raise only when it is this updater's own.
    if (locker.Locked()) return locker.IsOwnLock();
    if (entriesLeft) return false;
    // A folder nothing was written to (a read-only share, say) stays where it is without
    // failing the run that completed.
    try {
        locker.Lock();
    } catch (const std::exception& e) {
        TCacheLog::Log(Format("VersionIndex van \"%s\" niet bijgewerkt: [%s] %s", locker.Folder(),
                              ExceptionClassName(e), std::string(e.what())));
        return false;
    }
    // Lock may succeed without making the lock this updater's own; IsOwnLock decides.
    return locker.IsOwnLock();
}

void TUpdateRun::WarnCloseProduct() {
    // The warning applies on Win9x only. The window is hidden so the box is not covered, then
    // shown again only if it was visible before.
    if (!TWinDetect::IsWin9x()) return;
    const bool wasVisible = state_.view.WindowVisible();
    state_.view.HideWindow();
    TMessageBoxRequest box;
    box.caption = "Informatie";
    box.text = "Er zijn nieuwe updates gevonden\r\n\r\nU dient " + hooks_.productName() +
               " eerst af te sluiten!\r\nIndien dit niet wordt gedaan zijn de resultaten "
               "onvoorspelbaar,\r\nmet, mogelijk, het gevolg dat de software niet meer start!";
    box.icon = TMsgIcon::Information;
    state_.view.MessageBox(box);
    if (wasVisible) state_.view.ShowWindow();
}

void TUpdateRun::ProcessUpdates(TUpdateDefinities& set) {
    TApplicationItem& app = FirstApplication(set);
    const std::string size = TUtility::FormatSize(app.TotalSize());
    TCacheLog::Log(Format("%d updates gevonden, totale omvang: %s", app.Packages().Count(), size));
    state_.activity.AddActivityFmt("Er zijn %d updates gevonden (omvang: %s)",
                                   app.Packages().Count(), size);
    state_.activity.AddActivity("");
    // Before the built-in folders join the variables: an answer may not define them.
    CheckSignedAnswer(set);
    // Built-in folders are added only where the set lacks them, so they must follow the answer
    // check.
    AddSystemVariables(set.Variables());

    progress_ = 0;
    // Each entry's Filesize is added once per phase, so the two phases together reach this
    // maximum. For example, a 10 MB set gives a maximum of 20 MB and stands at 10 MB after the
    // downloads.
    progressMax_ = 2 * static_cast<int64_t>(app.TotalSize());
    state_.view.SetProgress(progress_, progressMax_);
    const int totalFiles = app.FileCount();
    int fileCounter = 0;
    state_.totalBytes = 0;

    // The values are expanded before CheckEntries, so each entry's expansion uses the values
    // already expanded.
    ExpandVariableValues(set.Variables());
    CheckEntries(set);
    etaStart_ = platform::TickCount32();
    // ShowFileProgress refreshes after 1000 ms since etaRefresh_. Starting 50 ms back lets the
    // first estimate appear about 950 ms into the run. The unsigned tick subtraction stays correct
    // across a counter wrap.
    etaRefresh_ = etaStart_ - 50;
    state_.activity.AddActivity("---");

    downloadFolder_.emplace(TakeDownloadFolder());
    // Room in the download folder is checked before any transfer starts.
    CheckRoom(set, ppDownload);
    {
        // Transfers run ahead end with the phase, also when a failed download ends it.
        struct EndPlanAtPhaseEnd {
            IFileItemProcessor& files;
            ~EndPlanAtPhaseEnd() {
                files.PlanDownloads({});
                files.ExpectContents(nullptr);
            }
        } endPlan{files_};
        if (releaseCheck_ && releaseCheck_->Enabled()) {
            files_.ExpectContents(
                [this](const TFileItem& entry) { return releaseCheck_->ExpectedContentOf(entry); });
        }
        // ffDelete entries are left out of the plan. The processing phase still sees them.
        files_.PlanDownloads(DownloadsDue(set));
        RunPhase(set, fileCounter, totalFiles, ppDownload, " Downloaden van %s (%s)");
    }
    state_.view.SetPerFileVisible(false);
    state_.loop.ProcessMessages();
    state_.activity.AddActivity("---");
    // After an abort the checks and the flush are skipped. RunPhase below then starts no package,
    // since its loop tests the abort flag first.
    if (!state_.abortRequested) {
        CheckSignedDownloads(set);
        CheckRoom(set, ppProcess);
        FlushDownloadedCopies(set);
    }
    // Also when an action ends the phase: what was placed is made to last before the
    // run ends, and always before a folder's index is raised.
    struct FlushFoldersAtEnd {
        TSessionState& state;
        ~FlushFoldersAtEnd() { state.placementSync.FlushFolders(); }
    } flushFolders{state_};
    RunPhase(set, fileCounter, totalFiles, ppProcess, " Verwerken van %s (%s)");
}

void TUpdateRun::FlushDownloadedCopies(TUpdateDefinities& set) {
    const int32_t app = state_.appLocker->VersionIndex();
    const int32_t db = state_.dbLocker->VersionIndex();
    const int32_t data = state_.dataLocker->VersionIndex();
    std::vector<std::string> copies;
    ForEachEntry(set, [&](TFileItem& entry) {
        // Unlike DownloadsDue, this keeps ffDelete entries that have a URL.
        if (!IsDueAt(entry, app, db, data) || entry.SourceURL().empty()) return;
        copies.push_back(ToNativePath(files_.DownloadCopy(entry)));
    });
    state_.placementSync.FlushFiles(copies);
}

std::vector<const TFileItem*> TUpdateRun::DownloadsDue(TUpdateDefinities& set) {
    const int32_t app = state_.appLocker->VersionIndex();
    const int32_t db = state_.dbLocker->VersionIndex();
    const int32_t data = state_.dataLocker->VersionIndex();
    std::vector<const TFileItem*> entries;
    ForEachEntry(set, [&](const TFileItem& entry) {
        if (IsDueAt(entry, app, db, data) && !entry.SourceURL().empty() &&
            !entry.Flags().Contains(TFileFlag::ffDelete)) {
            entries.push_back(&entry);
        }
    });
    return entries;
}

void TUpdateRun::CheckEntries(TUpdateDefinities& set) {
    const TFolderRoots roots = FolderRoots(set);
    ForEachEntry(set, [&](TFileItem& entry) { PrepareFileItem(set, roots, entry); });
    // The destinations are checked only after every entry has been expanded by PrepareFileItem
    // above.
    if (releaseCheck_ && releaseCheck_->Enabled())
        releaseCheck_->CheckDestinations(set, roots.exeDir, roots.dataDir);
    RefuseWritingPins(set);
    // The real folders, whatever the document's variables call them.
    using enum TSpecialFolder;
    // ExeDir + "../" admits the folder above the program folder as well.
    std::vector<std::string> folders = {
        TUtility::ExeDir(),
        TUtility::ExeDir() + "../",
        state_.dbLocker->Folder(),
        state_.dataLocker->Folder(),
    };
    for (const TSpecialFolder kind : {sfDesktop, sfCommonDesktop, sfProgramFiles, sfStartMenu,
                                      sfStartup, sfCommonStartup, sfSystem}) {
        folders.push_back(TUtility::SpecialFolder(kind));
    }
    RefuseEscapingEntries(set, TAllowedFolders(folders));
}

// The pins decide what this workstation trusts: an update that could replace or delete
// them, signed or not, would decide that itself.
void TUpdateRun::RefuseWritingPins(TUpdateDefinities& set) {
    ForEachEntry(set, [&](const TFileItem& entry) {
        // Patch-script entries are not compared with the pin files.
        if (entry.Flags().Contains(TFileFlag::ffSQL)) return;
        if (TouchesPinFile(entry))
            throw ETrustError(Format("Bestand %s mag niet door een update worden veranderd",
                                     FileNamePart(entry.Filename())));
    });
}

void TUpdateRun::CheckRoom(TUpdateDefinities& set, TProcessPhase phase) {
    const int32_t app = state_.appLocker->VersionIndex();
    const int32_t db = state_.dbLocker->VersionIndex();
    const int32_t data = state_.dataLocker->VersionIndex();
    const std::string downloads = DownloadFolderPath();
    // Each destination disk is compared with this value to tell whether the copy will need room
    // there.
    const uint64_t downloadDisk = FileSystemOf(downloads);
    std::vector<TRoomNeed> needs;
    // Looks each destination folder up once and reuses its file system for the other entries.
    std::map<std::string, uint64_t> diskOf;  // by destination folder: entries share a few
    ForEachEntry(set, [&](TFileItem& entry) {
        if (!IsDueAt(entry, app, db, data)) return;
        if (phase == ppDownload) {
            // In the download phase, only entries that have a URL and a positive Filesize claim
            // room in the download folder.
            if (!entry.SourceURL().empty() && entry.Filesize() > 0) {
                needs.push_back({downloads, static_cast<uint64_t>(entry.Filesize())});
            }
            return;
        }
        // A copy on the destination's own disk is renamed into place and needs no room;
        // an archive's members are weighed by the extraction itself.
        if (entry.Flags().Contains(TFileFlag::ffSQL)) return;
        platform::FileInfo info;
        const std::string copy = files_.DownloadCopy(entry);
        // An entry whose copy is not on disk needs no room in the processing phase.
        if (!platform::StatBrief(copy, info)) return;
        auto [disk, fresh] = diskOf.try_emplace(entry.DestinationDir());
        if (fresh) disk->second = FileSystemOf(entry.DestinationDir());
        if (disk->second == downloadDisk) return;
        needs.push_back({entry.DestinationDir(), static_cast<uint64_t>(info.size)});
    });
    RefuseWithoutRoom(needs);
}

void TUpdateRun::CheckSignedAnswer(TUpdateDefinities& set) {
    if (!releaseCheck_ || !releaseCheck_->Enabled()) return;
    // The lowest of the three folder indexes is passed, so the answer covers the folder that is
    // furthest behind.
    const int32_t lowest =
        std::min({state_.appLocker->VersionIndex(), state_.dbLocker->VersionIndex(),
                  state_.dataLocker->VersionIndex()});
    releaseCheck_->CheckAnswer(set, lowest, UtcStampNow());

    // Reached only when CheckAnswer returned without throwing.
    TCacheLog::Log("De releases van de update zijn ondertekend door een vertrouwde sleutel");
}

void TUpdateRun::CheckSignedDownloads(TUpdateDefinities& set) {
    if (!releaseCheck_ || !releaseCheck_->Enabled()) return;
    const int32_t app = state_.appLocker->VersionIndex();
    const int32_t db = state_.dbLocker->VersionIndex();
    const int32_t data = state_.dataLocker->VersionIndex();
    ForEachEntry(set, [&](TFileItem& entry) {
        if (!IsDueAt(entry, app, db, data)) return;
        const std::string copy = files_.DownloadCopy(entry);
        // A copy that is not on disk is not checked here.
        if (FileExists(copy))
            releaseCheck_->CheckDownload(entry, copy, files_.ReceivedSha256(entry));
    });
}

// fileCounter is shared by both phases, so it runs from 1 up to 2 * totalFiles.
void TUpdateRun::RunPhase(TUpdateDefinities& set, int& fileCounter, int totalFiles,
                          TProcessPhase phase, const char* packageLine) {
    TApplicationItem& app = FirstApplication(set);
    for (int i = 0; i < app.Packages().Count() && !state_.abortRequested; ++i) {
        TPackageItem& package = app.Packages().Items(i);
        state_.activity.AddActivityFmt(packageLine, package.Omschrijving(),
                                       TUtility::FormatSize(package.Bestanden().TotalSize()));
        ProcessPackage(fileCounter, totalFiles, phase, package, set);
    }
}

void TUpdateRun::ProcessPackage(int& fileCounter, int totalFiles, TProcessPhase phase,
                                TPackageItem& package, TUpdateDefinities& set) {
    const TFolderRoots roots = FolderRoots(set);
    TFileCollection& files = package.Bestanden();
    // The abort flag is tested before each entry. ProcessMessages below is where the user can set
    // it.
    for (int i = 0; i < files.Count() && !state_.abortRequested; ++i) {
        TFileItem& entry = files.Items(i);
        PrepareFileItem(set, roots, entry);
        // The status is reset before each phase, so AllUpdatesDone sees what the processing phase
        // left and not what the download set.
        entry.SetFileStatus(TFileStatus::fsNone);
        files_.ProcessFileItem(entry, phase);

        ++fileCounter;
        // Adds each entry's Filesize in both phases, so progress_ reaches the 2 * TotalSize
        // maximum only after both walks.
        progress_ += entry.Filesize();
        state_.view.SetProgress(progress_, progressMax_);
        ShowFileProgress(fileCounter, totalFiles, phase, entry);
        state_.loop.ProcessMessages();
    }
}

void TUpdateRun::ShowFileProgress(int fileCounter, int totalFiles, TProcessPhase phase,
                                  const TFileItem& entry) {
    const char* format = phase == ppDownload ? "Bestand %d/%d \"%s\", Gedownload: %s/%s"
                                             : "Bestand %d/%d \"%s\", Verwerkt: %s/%s";
    state_.view.SetProgressText(
        Format(format, fileCounter, 2 * totalFiles, FileNamePart(entry.Filename()),
               TUtility::FormatSize(progress_ / 2), TUtility::FormatSize(progressMax_ / 2)));
    const uint32_t now = platform::TickCount32();
    // The estimate needs at least two entries. It is the remaining steps times the average time
    // per step: for 10 files (20 steps) at step 5 after 10 s, (20 - 5) * 10 / 5 gives 30 s.
    if (now - etaRefresh_ >= 1000 && fileCounter > 1) {
        const double elapsedSeconds = (now - etaStart_) / 1000.0;
        const int seconds = static_cast<int>(
            std::lround((2.0 * totalFiles - fileCounter) * elapsedSeconds / fileCounter));
        state_.view.SetETAText(Format("Resterende tijd: %s", TUtility::FormatSecs(seconds)));
        etaRefresh_ = now;
    }
}

void TUpdateRun::ProcessPostExecs() {
    if (state_.postExecList.empty()) return;
    state_.activity.AddActivity("");
    // The queue is worked first-in first-out. Each path is removed after its attempt, including
    // when the file is missing, so the loop ends.
    while (!state_.postExecList.empty()) {
        // The path is copied because its element is erased at the end of the pass.
        const std::string path = state_.postExecList.front();
        if (FileExists(path)) {
            TCacheLog::Log(Format("Uitvoeren van \"%s\"", path));
            state_.activity.AddActivityFmt("Uitvoeren van %s", ExtractFileName(path));
            files_.RunAndWait(path);
            TCacheLog::Log("Uitvoeren voltooid");
            state_.activity.AddActivityFmt("%s voltooid", ExtractFileName(path));
        } else {
            TCacheLog::Log(Format("Bestand \"%s\" kan niet uitgevoerd of gevonden worden", path));
            state_.activity.AddActivityFmt("Bestand %s niet gevonden!", path);
        }
        state_.postExecList.erase(state_.postExecList.begin());
    }
}

// Every entry is logged. Only fsError makes the run incomplete; fsNone and fsSkipped count as
// done.
bool TUpdateRun::AllUpdatesDone(TUpdateDefinities& set) {
    bool result = true;
    TApplicationItem& app = FirstApplication(set);
    for (int p = 0; p < app.Packages().Count(); ++p) {
        TPackageItem& package = app.Packages().Items(p);
        for (int f = 0; f < package.Bestanden().Count(); ++f) {
            const TFileItem& entry = package.Bestanden().Items(f);
            const char* format = "## Update (niets): \"%s\" met bestand \"%s\".";
            switch (entry.FileStatus()) {
                case TFileStatus::fsOk:
                    format = "## Update verwerkt: \"%s\" met bestand \"%s\".";
                    break;
                case TFileStatus::fsSkipped:
                    format = "## Update skipped: \"%s\" met bestand \"%s\".";
                    break;
                case TFileStatus::fsError:
                    format = "## Update misgegaan: \"%s\" met bestand \"%s\".";
                    result = false;
                    break;
                case TFileStatus::fsNone:
                    break;
            }
            TCacheLog::Log(Format(format, package.Omschrijving(), entry.Filename()));
        }
    }
    return result;
}

}  // namespace tresk
