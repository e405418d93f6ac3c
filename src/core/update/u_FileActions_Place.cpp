// The actions that make room for the new copy and put it in place: delete, back up, move.

#include <cerrno>
#include <filesystem>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Utility.h"
#include "core/update/u_FileActions.h"
#include "core/update/u_FilePaths.h"
#include "platform/FileMove.h"
#include "platform/FileSystem.h"

namespace tresk {

namespace {

using enum TFileFlag;
using enum TFileStatus;

// Between two looks at a destination that nobody can be asked about, the window stays
// responsive and an interruption is seen.
constexpr int kWaitSliceMs = 250;

}  // namespace

void TFileActions::DoDelete(TFileItem& entry) {
    if (TUtility::DeleteFileIfExists(DestinationPath(entry))) {
        entry.SetFileStatus(fsOk);
        return;
    }
    TCacheLog::LogFmt("Bestand \"%s\" kan niet worden verwijderd", "DoDelete",
                      WithSpaces(entry.Filename()));
    FState.activity.AddActivityFmt("!Bestand \"%s\" kan niet verwijderd worden!", entry.Filename());
    entry.SetFileStatus(fsError);
}

void TFileActions::DoOverwrite(TFileItem& entry) {
    const std::string backup = BackupPath(entry);
    const std::string path = DestinationPath(entry);
    // Without the installed file, an old backup may be the only copy left (a run that
    // stopped between the backup and the placement): it stays.
    if (!FileExists(path)) return;
    if (FileExists(backup) && !TUtility::DeleteFileIfExists(backup)) {
        TCacheLog::LogFmt("Kan backup-file \"%s\" niet verwijderen", "DoOverwrite", backup);
    }
    if (platform::RenameNoReplace(path, backup)) {
        FBackupMade = true;
        entry.SetFileStatus(fsOk);
        return;
    }
    const int code = errno;
    TCacheLog::LogFmt("Kan \"%s\" niet hernoemen of verwijderen", "DoOverwrite",
                      ExtractFileName(backup));
    entry.SetFileStatus(fsError);
    ReportOSError("rename file", code);
    FState.activity.AddActivityFmt("!Backupbestand \"%s\" kan niet verwijderd worden!",
                                   ExtractFileName(backup));
}

mode_t TFileActions::Umask() {
    if (!FUmask) FUmask = platform::CurrentUmask();
    return *FUmask;
}

mode_t TFileActions::PlacedFileMode(const TFileItem& entry, const platform::FileInfo& target) {
    // A file that replaces another keeps its bits; a new one gets what a newly created file
    // gets, whatever the private download copy had.
    std::optional<mode_t> mode = FReplacedMode;
    if (!mode && target.type == platform::FileType::Regular) {
        mode = static_cast<mode_t>(target.mode & 0777);
    }
    mode_t bits = mode.value_or(platform::NewFileMode(Umask()));
    if (entry.Flags().Contains(ffPreExec) || entry.Flags().Contains(ffPostExec) ||
        StartedByRegistration(entry)) {
        bits |= platform::AllowedExecuteBits(Umask());
    }
    return bits;
}

bool TFileActions::WaitForReplaceableTarget(const TFileItem& entry, int& rounds) {
    const bool unattended = FState.view.IsUnattended();
    if (unattended && (rounds >= kUnattendedRounds || FState.abortRequested)) return false;
    TMessageBoxRequest box;
    box.caption = "Foutmelding";
    box.text = Format(
        "Het bestand %s kan niet vervangen worden.\r\n\r\nWaarschijnlijk is Omnar nog actief, "
        "sluit deze af en probeer opnieuw!",
        entry.Filename());
    box.icon = TMsgIcon::Warning;
    box.buttons = TMsgButtons::Ok;
    box.unattendedAnswer = TMsgResult::Ok;
    FState.view.MessageBox(box);
    if (!unattended) return true;
    ++rounds;
    for (int waited = 0; waited < kUnattendedAnswerMs && !FState.abortRequested;
         waited += kWaitSliceMs) {
        FState.loop.Sleep(kWaitSliceMs);
        FState.loop.ProcessMessages();
    }
    return true;
}

void TFileActions::DoMoveFileToDest(TFileItem& entry) {
    const std::string source = ToNativePath(FDownloadCopy(entry));
    const std::string target = DestinationPath(entry);
    entry.SetFileStatus(fsError);
    platform::FileInfo copy;
    if (!platform::StatBrief(source, copy) || copy.type == platform::FileType::Folder) {
        // Received in this run and gone before its placement (something outside Tresk
        // removed it): the installation did not get the file, which is no success.
        if (FReceivedThisRun && FReceivedThisRun(entry)) {
            throw Exception(
                Format("Het gedownloade bestand \"%s\" is verdwenen voordat het "
                       "geplaatst kon worden!",
                       entry.Filename()));
        }
        ReportNothingToPlace(entry, target);
        return;
    }
    const std::string folder = ToNativePath(entry.DestinationDir());
    if (!FWritableFolders.contains(folder)) {
        if (IsFolderWritable(folder)) {
            FWritableFolders.insert(folder);
        } else {
            std::error_code ignored;  // a folder that stays missing makes the move below fail
            std::filesystem::create_directories(folder, ignored);
        }
    }
    platform::FileInfo installed;
    bool there =
        platform::StatBrief(target, installed) && installed.type != platform::FileType::Folder;
    const mode_t mode = PlacedFileMode(entry, installed);

    bool targetGone = true;
    int rounds = 0;
    while (there) {
        ClearFileAttributes(target);
        DoDelete(entry);
        if (FileExists(target) && !WaitForReplaceableTarget(entry, rounds)) {
            targetGone = false;
            break;
        }
        there = FileExists(target);
    }
    if (!(copy.mode & 0200)) ClearFileAttributes(source);
    // A copy the run flushed with the others waits for its folder's flush at the phase's end.
    const bool batched = FState.placementSync.Flushed(source);
    const auto durability =
        batched ? platform::MoveDurability::Deferred : platform::MoveDurability::Now;
    if (!targetGone || !platform::MoveFileNoReplace(source, target, mode, durability)) {
        const int code = targetGone ? errno : 0;
        TCacheLog::LogFmt("Kan bestand niet hernoemen van \"%s\" naar \"%s\"", "DoMoveFileToDest",
                          source, target);
        ReportOSError("", code);
        RestoreBackup(entry, target);
        entry.SetFileStatus(fsError);
        throw Exception(Format("Fout bij verplaatsen van bestand \"%s\"!", entry.Filename()));
    }
    if (batched) FState.placementSync.Placed(source, ExtractFilePath(target));
    entry.SetFileStatus(fsOk);
}

// No downloaded copy: a deletion entry says whether the file went; anything else was
// not fetched in this run and is probably current already.
void TFileActions::ReportNothingToPlace(TFileItem& entry, const std::string& target) {
    const bool exists = FileExists(target);
    if (entry.Flags().Contains(ffDelete)) {
        if (exists) {
            entry.SetFileStatus(fsError);  // the deletion has said why
        } else {
            FState.activity.AddActivityFmt("Bestand \"%s\" is verwijderd", entry.Filename());
            entry.SetFileStatus(fsOk);
        }
        return;
    }
    if (exists) {
        FState.activity.AddActivityFmt(
            "!Bestand \"%s\" kan niet worden verplaatst, waarschijnlijk is een nieuwere "
            "versie al aanwezig!",
            entry.Filename());
    } else {
        FState.activity.AddActivityFmt("!Bestand \"%s\" is waarschijnlijk al up-to-date!",
                                       entry.Filename());
    }
    entry.SetFileStatus(fsOk);
}

// The placement failed after this entry's backup took the installed file's name away:
// the backup goes back, so the installation keeps a working copy.
void TFileActions::RestoreBackup(const TFileItem& entry, const std::string& target) {
    if (!FBackupMade || FileExists(target)) return;
    const std::string backup = BackupPath(entry);
    if (platform::RenameNoReplace(backup, target)) {
        TCacheLog::LogFmt("Backup \"%s\" is teruggezet", "DoMoveFileToDest",
                          ExtractFileName(backup));
        FBackupMade = false;
        return;
    }
    const int code = errno;
    TCacheLog::LogFmt("Backup \"%s\" kan niet worden teruggezet", "DoMoveFileToDest", backup);
    ReportOSError("rename file", code);
}

}  // namespace tresk
