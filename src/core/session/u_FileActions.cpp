// The phases of one entry, the folder locks, and the actions that run or register it.
#include "core/session/u_FileActions.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/comreg/u_RegServer.h"
#include "core/session/u_FilePaths.h"
#include "core/session/u_ReportOSError.h"
#include "core/session/u_Unzip.h"

namespace tresk {

namespace {

using enum TFileFlag;
using enum TFileStatus;

// Yields the permission bits of a regular file, or nullopt when the path is missing or not a
// regular file. This lets the placement tell "no earlier file" apart from mode 0.
std::optional<mode_t> PermissionBits(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mode & 0777;
}

}  // namespace

TFileActions::TFileActions(TSessionState& state, TCopyPath downloadCopy, TEntryAction execSQL)
    : FState(state), FDownloadCopy(std::move(downloadCopy)), FExecSQL(std::move(execSQL)) {}

// Every call resets the entry to fsNone and marks the operation as running; an entry that is not
// due ends as fsSkipped. The download phase calls downloadPhase only when the entry has a source
// URL, yet it still appends the size text. Any other phase goes to ProcessingPhase.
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
    ProcessingPhase(entry);
}

// An entry is due when any locker that concerns it holds a version index below the entry's: the
// database locker for SQL patches, the app locker for the program folder, the data locker for the
// data folder. For example, entry index 7 with the app locker at 6 is due; at 7 it is skipped.
bool TFileActions::DueTest(TFileItem& entry) {
    const int32_t index = entry.VersieIndex();
    const bool due = (entry.Flags().Contains(ffSQL) && FState.dbLocker->VersionIndex() < index) ||
                     (entry.InExeDir() && FState.appLocker->VersionIndex() < index) ||
                     (entry.InDataDir() && FState.dataLocker->VersionIndex() < index);
    if (due) return true;
    TCacheLog::LogFmt("Bestand %s overgeslagen, geen eigen lock!", "ProcessFileItem",
                      entry.Filename());
    entry.SetFileStatus(fsSkipped);
    return false;
}

// Locks each folder the entry concerns if it is not locked yet. Returns true when IsOwnLock holds
// for at least one of them, and false when the entry concerns neither folder.
bool TFileActions::TakeFolderLocks(const TFileItem& entry) {
    bool own = false;
    for (const auto& [concerned, locker] :
         {std::pair{entry.InExeDir(), FState.appLocker.get()},
          std::pair{entry.InDataDir(), FState.dataLocker.get()}}) {
        if (!concerned) continue;
        if (!locker->Locked()) locker->Lock();
        own = own || locker->IsOwnLock();
    }
    return own;
}

// An SQL patch only goes to FExecSQL under the database lock. Other entries run a fixed sequence:
// deletion and overwrite steps come before the placement, and unzip, execution and registration
// come after it because they need the placed file.
void TFileActions::ProcessingPhase(TFileItem& entry) {
    FState.activity.AddActivityFmt(" %s wordt verwerkt...", entry.Filename());
    const TFileFlags flags = entry.Flags();
    if (flags.Contains(ffSQL)) {
        TFolderVersionLocker& db = *FState.dbLocker;
        if (!db.Locked()) db.Lock();
        // Without its own database lock the patch is skipped and the entry keeps status fsNone.
        if (!db.IsOwnLock()) {
            TCacheLog::Log("Database update niet uitgevoerd. Geen eigen lock!");
            return;
        }
        try {
            // Any exception from the patch action is logged and swallowed; a throw that is not a
            // std::exception is dropped without logging.
            if (FExecSQL) FExecSQL(entry);
        } catch (const std::exception& e) {
            // The patch action reports its own failures; the run goes on without it.
            TDebug::LogFmt("[%s] %s", "DoExecSQL", ExceptionClassName(e), e.what());
        } catch (...) {
        }
        return;
    }
    // When no concerned folder lock is this process's own, nothing is done to the entry.
    if (!TakeFolderLocks(entry)) return;

    // The new copy takes the bits of the file it replaces, which the backup and the
    // deletion below move out of the way before the placement.
    FReplacedMode = PermissionBits(DestinationPath(entry));
    // The guard clears FReplacedMode on every way out, including exceptions, so the next entry
    // cannot inherit this file's bits.
    struct ForgetMode {
        std::optional<mode_t>& mode;
        ~ForgetMode() { mode.reset(); }
    } forget{FReplacedMode};

    ClearDestAttributes(entry);
    if (flags.Contains(ffTemporary)) DoTemporary(entry);
    if (flags.Contains(ffUnregisterAX)) DoUnregister(entry);
    if (flags.Contains(ffDelete)) DoDelete(entry);
    if (flags.Contains(ffOverwrite)) DoOverwrite(entry);
    DoMoveFileToDest(entry);
    if (flags.Contains(ffUnZip)) DoUnzip(entry);
    if (flags.Contains(ffPreExec)) DoPreExec(entry);
    if (flags.Contains(ffRegisterAX)) DoRegister(entry);
    if (flags.Contains(ffPostExec)) DoPostExec(entry);
}

// A missing path or a directory is left alone, as is a file whose owner can already write it.
// Otherwise the owner write bit is added and the other bits are kept: 0444 becomes 0644. A chmod
// failure goes to ReportOSError.
void TFileActions::ClearFileAttributes(const std::string& path) {
    // Read-only is the owner's missing write bit; hidden and system have no counterpart.
    struct stat info {};
    const std::string native = ToNativePath(path);
    if (::stat(native.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    if ((info.st_mode & S_IWUSR) != 0) return;
    if (::chmod(native.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) {
        ReportOSError("file attribute", errno);
    }
}

void TFileActions::ClearDestAttributes(TFileItem& entry) {
    ClearFileAttributes(DestinationPath(entry));
}

// Only records the destination path in tempFiles; the file itself is not touched here.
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
    TRegServer server;
    // Both outcomes end as fsOk; only a missing file gives fsError.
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
    tresk::DoUnzip(FState.activity, entry);
}

void TFileActions::DoPreExec(TFileItem& entry) {
    const std::string path = DestinationPath(entry);
    if (!FileExists(path)) {
        FState.activity.AddActivityFmt("!Bestand %s kan niet uitgevoerd worden!",
                                       ExtractFileName(entry.Filename()));
        entry.SetFileStatus(fsError);
        return;
    }
    // The status is set to fsOk before the program runs, so the exit code never changes it; the
    // code is only logged.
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
    // The program is not run now; it is queued in postExecList for later.
    FState.postExecList.push_back(path);
    entry.SetFileStatus(fsOk);
}

// The window stays hidden while the program runs. It is shown again both after a normal return and
// before an exception is rethrown.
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
