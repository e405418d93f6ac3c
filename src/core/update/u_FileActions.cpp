// The phases of one entry, the folder locks, and the actions that run or register it.
#include "core/update/u_FileActions.h"

#include <cerrno>
#include <system_error>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/comreg/u_RegServer.h"
#include "core/trust/KeyRing.h"
#include "core/update/u_FilePaths.h"
#include "core/update/u_ReportOSError.h"
#include "core/update/u_Unzip.h"
#include "platform/FileMove.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace tresk {

namespace {

using enum TFileFlag;
using enum TFileStatus;

// Registration starts a program (" /regserver"); a library is loaded instead.
bool IsStartedProgram(const std::string& path) {
    return platform::UpperCase(ExtractFileExt(path)) == ".EXE";
}

// A program that registration is about to start gets the execute bits the umask allows,
// also when an earlier placement left it without them.
void AllowStart(const std::string& path) {
    if (!IsStartedProgram(path)) return;
    platform::FileInfo info;
    if (!platform::StatBrief(path, info) || info.type != platform::FileType::Regular) return;
    const unsigned wanted = info.mode | platform::AllowedExecuteBits();
    if (wanted != info.mode && !platform::SetPathMode(path, wanted)) {
        ReportOSError("file attribute", errno);
    }
}

}  // namespace

bool IsDueAt(const TFileItem& entry, int32_t appIndex, int32_t dbIndex, int32_t dataIndex) {
    const int32_t index = entry.VersieIndex();
    return (entry.Flags().Contains(ffSQL) && dbIndex < index) ||
           (entry.InExeDir() && appIndex < index) || (entry.InDataDir() && dataIndex < index);
}

bool StartedByRegistration(const TFileItem& entry) {
    return (entry.Flags().Contains(ffRegisterAX) || entry.Flags().Contains(ffUnregisterAX)) &&
           IsStartedProgram(entry.Filename());
}

TFileActions::TFileActions(TSessionState& state, TCopyPath downloadCopy, TEntryAction execSQL,
                           TEntryTest receivedThisRun)
    : FState(state),
      FDownloadCopy(std::move(downloadCopy)),
      FExecSQL(std::move(execSQL)),
      FReceivedThisRun(std::move(receivedThisRun)) {}

void TFileActions::ProcessFileItem(TFileItem& entry, TProcessPhase phase,
                                   const TEntryAction& downloadPhase) {
    entry.SetFileStatus(fsNone);
    FState.SetOperationState(osRunning);
    if (!DueTest(entry)) return;
    if (phase == ppDownload) {
        if (!entry.SourceURL().empty() && downloadPhase) downloadPhase(entry);
        FState.activity.AppendActivityText(" " + TUtility::FormatSize(entry.Filesize()) +
                                           ", voltooid..");
        return;
    }
    FJustRead = &entry;
    struct ForgetReading {
        const TFileItem*& entry;
        ~ForgetReading() { entry = nullptr; }
    } forget{FJustRead};
    ProcessingPhase(entry);
}

bool TFileActions::DueTest(TFileItem& entry) {
    const int32_t index = entry.VersieIndex();
    // Each concerned folder's file is read, and once: the locks taken for the entry right
    // after go by the same reading.
    bool due = false;
    for (const auto& [concerned, locker] :
         {std::pair{entry.Flags().Contains(ffSQL), FState.dbLocker.get()},
          std::pair{entry.InExeDir(), FState.appLocker.get()},
          std::pair{entry.InDataDir(), FState.dataLocker.get()}}) {
        if (concerned && locker->VersionIndex() < index) due = true;
    }
    if (due) return true;
    TCacheLog::LogFmt("Bestand %s overgeslagen, geen eigen lock!", "ProcessFileItem",
                      entry.Filename());
    entry.SetFileStatus(fsSkipped);
    return false;
}

bool TFileActions::TakeFolderLocks(const TFileItem& entry) {
    bool own = false;
    for (const auto& [concerned, locker] :
         {std::pair{entry.InExeDir(), FState.appLocker.get()},
          std::pair{entry.InDataDir(), FState.dataLocker.get()}}) {
        if (!concerned) continue;
        const bool locked = FJustRead == &entry ? locker->LockedAsLastRead() : locker->Locked();
        if (!locked) locker->Lock();
        own = own || locker->IsOwnLock();
    }
    return own;
}

void TFileActions::ProcessingPhase(TFileItem& entry) {
    FState.activity.AddActivityFmt(" %s wordt verwerkt...", entry.Filename());
    const TFileFlags flags = entry.Flags();
    if (flags.Contains(ffSQL)) {
        TFolderVersionLocker& db = *FState.dbLocker;
        if (!db.Locked()) db.Lock();
        if (!db.IsOwnLock()) {
            TCacheLog::Log("Database update niet uitgevoerd. Geen eigen lock!");
            return;
        }
        RunPatchScript(entry);
        return;
    }
    if (!TakeFolderLocks(entry)) return;

    // The new copy takes the bits of the file it replaces, which the backup and the
    // deletion below move out of the way before the placement. One look serves both this
    // and the read-only attribute: a look for a name that is not there costs a scan of the
    // whole folder on some systems.
    platform::FileInfo installed;
    const bool present = platform::StatBrief(DestinationPath(entry), installed);
    if (present && installed.type == platform::FileType::Regular) {
        FReplacedMode = static_cast<mode_t>(installed.mode & 0777);
    }
    FBackupMade = false;
    struct ForgetMode {
        std::optional<mode_t>& mode;
        ~ForgetMode() { mode.reset(); }
    } forget{FReplacedMode};

    if (present && installed.type != platform::FileType::Folder && !(installed.mode & 0200)) {
        ClearDestAttributes(entry);
    }
    // A failed action is never undone by a later one's success: the entry stays failed,
    // so the run stays incomplete and the folder's index is not raised. A failed backup
    // or extraction also stops the actions after it: placing without a backup could lose
    // the installed file, and running or registering a half-unpacked archive helps nobody.
    // A file that was not there to unregister, or that the deletion could not remove,
    // is the placement's to judge: it replaces the file or reports it still there.
    enum class OnFailure { Remember, Stop, LeaveToPlacement };
    bool failed = false;
    const auto run = [&](bool wanted, void (TFileActions::*action)(TFileItem&),
                         OnFailure onFailure = OnFailure::Remember) {
        if (!wanted) return true;
        (this->*action)(entry);
        if (entry.FileStatus() != fsError || onFailure == OnFailure::LeaveToPlacement) {
            return true;
        }
        failed = true;
        return onFailure != OnFailure::Stop;
    };
    const bool completed =
        run(flags.Contains(ffTemporary), &TFileActions::DoTemporary) &&
        run(flags.Contains(ffUnregisterAX), &TFileActions::DoUnregister,
            OnFailure::LeaveToPlacement) &&
        run(flags.Contains(ffDelete), &TFileActions::DoDelete, OnFailure::LeaveToPlacement) &&
        run(flags.Contains(ffOverwrite), &TFileActions::DoOverwrite, OnFailure::Stop) &&
        run(true, &TFileActions::DoMoveFileToDest) &&
        run(flags.Contains(ffUnZip), &TFileActions::DoUnzip, OnFailure::Stop) &&
        run(flags.Contains(ffPreExec), &TFileActions::DoPreExec) &&
        run(flags.Contains(ffRegisterAX), &TFileActions::DoRegister) &&
        run(flags.Contains(ffPostExec), &TFileActions::DoPostExec);
    if (!completed) {
        TCacheLog::LogFmt("Verdere acties voor \"%s\" overgeslagen na een fout", "ProcessingPhase",
                          entry.Filename());
    }
    if (failed) entry.SetFileStatus(fsError);
}

// Whatever the patch action raises ends only this entry; the run goes on without it but
// stays incomplete, so the next session offers the patch again.
void TFileActions::RunPatchScript(TFileItem& entry) {
    if (!FExecSQL) return;
    try {
        FExecSQL(entry);
        return;
    } catch (const std::exception& e) {
        TCacheLog::LogFmt("Database patch \"%s\" is mislukt: [%s] %s", "ProcessingPhase",
                          entry.Filename(), ExceptionClassName(e), std::string(e.what()));
        FState.activity.AddActivityFmt("!Database patch %s is mislukt: %s", entry.Filename(),
                                       std::string(e.what()));
    } catch (...) {
        TCacheLog::LogFmt("Database patch \"%s\" is mislukt", "ProcessingPhase", entry.Filename());
    }
    entry.SetFileStatus(fsError);
}

void TFileActions::ClearFileAttributes(const std::string& path) {
    // Read-only is the owner's missing write bit; hidden and system have no counterpart.
    platform::FileInfo info;
    const std::string native = ToNativePath(path);
    if (!platform::StatBrief(native, info) || info.type == platform::FileType::Folder) return;
    if ((info.mode & 0200) != 0) return;
    if (!platform::SetPathMode(native, info.mode | 0200)) {
        ReportOSError("file attribute", errno);
    }
}

void TFileActions::ClearDestAttributes(TFileItem& entry) {
    ClearFileAttributes(DestinationPath(entry));
}

void TFileActions::DoTemporary(TFileItem& entry) {
    FState.tempFiles.push_back(IncludeTrailingPathDelimiter(ToNativePath(entry.DestinationDir())) +
                               ToNativePath(WithSpaces(entry.Filename())));
}

void TFileActions::DoUnregister(TFileItem& entry) {
    const std::string path = DestinationPath(entry);
    if (!FileExists(path)) {
        TCacheLog::LogFmt("Bestand \"%s\" kan niet gevonden worden voor de-registratie",
                          "DoUnregister", entry.Filename());
        FState.activity.AddActivityFmt("!Bestand %s niet gevonden (reg-)", entry.Filename());
        entry.SetFileStatus(fsError);
        return;
    }
    AllowStart(path);
    TRegServer server;
    if (server.Unregister(path)) {
        TCacheLog::LogFmt("Bestand \"%s\" reageert niet op de-registratie", "DoUnregister",
                          entry.Filename());
        FState.activity.AddActivityFmt("Registratie van \"%s\" is ongedaan gemaakt",
                                       entry.Filename());
    } else {
        TCacheLog::LogFmt("Bestand \"%s\" kan niet ge-de-registreerd worden", "DoUnregister",
                          entry.Filename());
        FState.activity.AddActivityFmt("Registratie van \"%s\" is niet ongedaan te maken!",
                                       entry.Filename());
    }
    entry.SetFileStatus(fsOk);
}

void TFileActions::DoUnzip(TFileItem& entry) {
    // An archive that the entry still runs or registers (a self-extracting one) stays
    // until the session ends, as a temporary file.
    const TFileFlags flags = entry.Flags();
    // The pins decide what this workstation trusts; no archive unpacks over them.
    TZipLimits limits;
    if (IsSameFolder(entry.DestinationDir(), TUtility::ExeDir()))
        limits.reservedNames = {kPinnedKeyFile, kRevokedKeysFile};
    if (!flags.Contains(ffPreExec) && !flags.Contains(ffPostExec) &&
        !flags.Contains(ffRegisterAX)) {
        tresk::DoUnzip(FState.activity, entry, limits);
        return;
    }
    tresk::DoUnzip(FState.activity, entry, limits,
                   [this](const std::string& archive) { FState.tempFiles.push_back(archive); });
}

void TFileActions::DoPreExec(TFileItem& entry) {
    const std::string path = DestinationPath(entry);
    if (!FileExists(path)) {
        FState.activity.AddActivityFmt("!Bestand %s kan niet uitgevoerd worden!",
                                       ExtractFileName(entry.Filename()));
        entry.SetFileStatus(fsError);
        return;
    }
    entry.SetFileStatus(fsOk);
    RunAndWait(path);
}

void TFileActions::DoRegister(TFileItem& entry) {
    const std::string path = DestinationPath(entry);
    if (!FileExists(path)) {
        FState.activity.AddActivityFmt("!Bestand %s niet gevonden (reg+)!", entry.Filename());
        entry.SetFileStatus(fsError);
        return;
    }
    AllowStart(path);
    TRegServer server;
    if (!server.Register(path)) {
        entry.SetFileStatus(fsError);
        return;
    }
    FState.activity.AddActivityFmt("Registratie van \"%s\" is voltooid", entry.Filename());
    entry.SetFileStatus(fsOk);
}

void TFileActions::DoPostExec(TFileItem& entry) {
    const std::string path = DestinationPath(entry);
    if (!FileExists(path)) {
        TCacheLog::LogFmt("Bestand \"%s\" kan niet worden uitgevoerd!", "DoPostExec",
                          entry.Filename());
        FState.activity.AddActivityFmt("!Bestand %s kan niet uitgevoerd worden!",
                                       ExtractFileName(entry.Filename()));
        entry.SetFileStatus(fsError);
        return;
    }
    FState.postExecList.push_back(path);
    entry.SetFileStatus(fsOk);
}

void TFileActions::RunAndWait(const std::string& path) {
    FState.view.HideWindow();
    int code = 0;
    try {
        // Quoted: placed names may carry spaces.
        code = TUtility::ExecAndWait("\"" + path + "\"", TShowWindow::swShowNormal, kInfiniteWait);
    } catch (...) {
        FState.view.ShowWindow();
        throw;
    }
    TCacheLog::LogFmt("Errorcode %d from \"%s\"", "RunAndWait", code, path);
    FState.view.ShowWindow();
}

void TFileActions::ReportOSError(const std::string& operation) {
    ReportOSError(operation, errno);
}

void TFileActions::ReportOSError(const std::string& operation, int code) {
    tresk::ReportOSError(operation, code);
}

}  // namespace tresk
