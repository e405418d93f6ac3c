// One file entry in one phase of the update run: the due test, the folder locks and the
// actions that delete, back up, place, unpack, run and register the entry's file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/definitions/u_UpdateDef.h"
#include "core/update/SessionState.h"
#include "platform/FileSystem.h"

namespace tresk {

enum TProcessPhase { ppDownload = 1, ppProcess = 2 };

// The due test on folder indexes read once: a patch script by the database folder's, an
// entry by the index of each folder it lies in.
bool IsDueAt(const TFileItem& entry, int32_t appIndex, int32_t dbIndex, int32_t dataIndex);

// Whether registering or unregistering the entry starts its file as a program.
bool StartedByRegistration(const TFileItem& entry);

class TFileActions {
public:
    using TEntryAction = std::function<void(TFileItem&)>;
    using TEntryTest = std::function<bool(const TFileItem&)>;
    using TCopyPath = std::function<std::string(const TFileItem&)>;

    // Where nobody can answer, the box about a destination file that cannot be replaced
    // is answered after this wait, and the placement gives up after these many boxes.
    static constexpr int kUnattendedAnswerMs = 5000;
    static constexpr int kUnattendedRounds = 12;

    // downloadCopy names the entry's downloaded copy (the file DoMoveFileToDest places);
    // execSQL runs a database patch script, and whatever it raises is swallowed;
    // receivedThisRun tells an entry whose copy this run received whole.
    TFileActions(TSessionState& state, TCopyPath downloadCopy, TEntryAction execSQL,
                 TEntryTest receivedThisRun = {});

    // One phase for one entry: status fsNone and operation state 0, the due test, then
    // downloadPhase (only for an entry with a source URL) followed by the size on the last
    // activity line, or the processing phase. What downloadPhase raises ends the run.
    void ProcessFileItem(TFileItem& entry, TProcessPhase phase, const TEntryAction& downloadPhase);

    // True when a folder index below the entry's VersieIndex concerns it; otherwise logs
    // the skip and sets fsSkipped.
    bool DueTest(TFileItem& entry);
    // The patch script, or the folder locks and the actions in their fixed order. Raises
    // what must end the run: a failed move and the registration errors.
    void ProcessingPhase(TFileItem& entry);

    void ClearFileAttributes(const std::string& path);
    void ClearDestAttributes(TFileItem& entry);
    void DoTemporary(TFileItem& entry);
    void DoUnregister(TFileItem& entry);
    void DoDelete(TFileItem& entry);
    void DoOverwrite(TFileItem& entry);
    void DoMoveFileToDest(TFileItem& entry);
    void DoUnzip(TFileItem& entry);
    void DoPreExec(TFileItem& entry);
    void DoRegister(TFileItem& entry);
    void DoPostExec(TFileItem& entry);
    // Runs the program with the window hidden and waits for it without a time limit.
    void RunAndWait(const std::string& path);
    // Logs the operating system's error code (errno as it stands) with its text.
    void ReportOSError(const std::string& operation);
    void ReportOSError(const std::string& operation, int code);

private:
    bool TakeFolderLocks(const TFileItem& entry);
    void RunPatchScript(TFileItem& entry);
    void ReportNothingToPlace(TFileItem& entry, const std::string& target);
    void RestoreBackup(const TFileItem& entry, const std::string& target);
    // The destination still exists after deletion: ask the user to close the program that
    // holds it. False when nobody can answer and the rounds are used up.
    bool WaitForReplaceableTarget(const TFileItem& entry, int& rounds);
    // target: what the destination holds now (FileType::Missing when nothing).
    mode_t PlacedFileMode(const TFileItem& entry, const platform::FileInfo& target);
    mode_t Umask();

    TSessionState& FState;
    TCopyPath FDownloadCopy;
    TEntryAction FExecSQL;
    TEntryTest FReceivedThisRun;
    // Permission bits of the file the entry replaces, as they were before any action.
    std::optional<mode_t> FReplacedMode;
    // The entry whose folders' files DueTest has just read, while its actions run: its locks
    // go by that reading, so the file is read once per entry instead of twice, which counts
    // in an update of thousands.
    const TFileItem* FJustRead = nullptr;
    // This entry's backup holds the installed file's content, and its name is free.
    bool FBackupMade = false;
    // Read at the first placement: nothing in a run changes it, and reading it costs a
    // read of the process's status.
    std::optional<mode_t> FUmask;
    // Destination folders a probe found writable in this run: one probe each, not one
    // per file placed there.
    std::set<std::string> FWritableFolders;
};

}  // namespace tresk
