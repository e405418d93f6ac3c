// The update run: a due definition set walked twice (downloads, then actions), the
// programs queued for afterwards, the tally, and the raised indexes of the folders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/update/SessionState.h"
#include "core/update/u_FileActions.h"
#include "core/update/u_ReleaseCheck.h"
#include "platform/FileDescriptor.h"

namespace tresk {

class TUpdateDefinities;
class TPackageItem;
class TFileItem;

// The program folder and the data folder without trailing delimiter: what a DestinationDir
// is compared with to tell which folder locks an entry needs.
struct TFolderRoots {
    std::string exeDir;
    std::string dataDir;
};
// The data folder is the set's DATADIR variable, so the set's variables are complete.
TFolderRoots FolderRoots(TUpdateDefinities& set);
// What the run does to an entry before each phase: the folder flags, set (never cleared)
// on DestinationDir as it stands, then the expansion. The first phase sees the delivered
// folder, the second the expanded one, so a value naming the program folder counts there.
void PrepareFileItem(TUpdateDefinities& set, const TFolderRoots& roots, TFileItem& entry);

// The per-file work the run drives: one phase of one entry, and running a program.
class IFileItemProcessor {
public:
    virtual ~IFileItemProcessor() = default;
    virtual void ProcessFileItem(TFileItem& entry, TProcessPhase phase) = 0;
    virtual void RunAndWait(const std::string& path) = 0;
    // The entries the download phase will fetch, in its order (empty: no more), so that
    // their transfers may start ahead of their turns.
    virtual void PlanDownloads(std::vector<const TFileItem*> entries) = 0;
    // Where the download phase leaves the entry's copy.
    virtual std::string DownloadCopy(const TFileItem& entry) = 0;
    // The SHA-256 of the copy as it was received; empty when not known.
    virtual std::string ReceivedSha256(const TFileItem& entry) = 0;
    // What each download must be, as the publisher signed it (nullptr: not signed); the
    // lookup is asked on the downloading thread until it is replaced.
    virtual void ExpectContents(TExpectedLookup lookup) { (void)lookup; }
};

struct TUpdateRunHooks {
    std::function<std::string()> productName;
    std::function<void(double)> setLastSession;
    // The publisher keys pinned on this workstation; none: releases are not verified.
    std::function<TKeyRing()> pinnedKeys;
};

class TUpdateRun {
public:
    TUpdateRun(TSessionState& state, IFileItemProcessor& files, TUpdateRunHooks hooks)
        : state_(state), files_(files), hooks_(std::move(hooks)) {}

    bool DoExecuteUpdate(TUpdateDefinities& set);
    void ProcessUpdates(TUpdateDefinities& set);
    void ProcessPackage(int& fileCounter, int totalFiles, TProcessPhase phase,
                        TPackageItem& package, TUpdateDefinities& set);
    void ProcessPostExecs();
    bool AllUpdatesDone(TUpdateDefinities& set);
    void WarnCloseProduct();

private:
    struct TFolderLeft {
        bool app = false;
        bool db = false;
        bool data = false;
    };
    void RaiseIndexes(TUpdateDefinities& set);
    static TFolderLeft FoldersWithEntriesLeft(TUpdateDefinities& set);
    static bool MayRaise(TFolderVersionLocker& locker, bool entriesLeft, int32_t index);
    // Expands every entry's folders and refuses the run, before its first action, when an
    // entry could act outside the installation.
    void CheckEntries(TUpdateDefinities& set);
    void RefuseWritingPins(TUpdateDefinities& set);
    // Refuses the phase when a disk lacks the room its due entries need.
    void CheckRoom(TUpdateDefinities& set, TProcessPhase phase);
    // With pinned keys: the answer before the first action, each downloaded copy before
    // the processing phase.
    void CheckSignedAnswer(TUpdateDefinities& set);
    void CheckSignedDownloads(TUpdateDefinities& set);
    // One flush for all the downloaded copies before the first is placed, in place of a
    // flush per placement.
    void FlushDownloadedCopies(TUpdateDefinities& set);
    // The due entries with a file to fetch, in the order of the run.
    std::vector<const TFileItem*> DownloadsDue(TUpdateDefinities& set);
    void RunPhase(TUpdateDefinities& set, int& fileCounter, int totalFiles, TProcessPhase phase,
                  const char* packageLine);
    void ShowFileProgress(int fileCounter, int totalFiles, TProcessPhase phase,
                          const TFileItem& entry);

    TSessionState& state_;
    IFileItemProcessor& files_;
    TUpdateRunHooks hooks_;
    // Checked before the download phase and only read while it runs.
    std::optional<TReleaseCheck> releaseCheck_;
    // The download folder, this run's alone from its download phase to its end.
    std::optional<platform::FileDescriptor> downloadFolder_;
    int64_t progress_ = 0;
    int64_t progressMax_ = 0;
    uint32_t etaStart_ = 0;
    uint32_t etaRefresh_ = 0;
};

}  // namespace tresk
