// The update run: a due definition set walked twice (downloads, then actions), the
// programs queued for afterwards, the tally, and the raised indexes of the locked folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/session/SessionState.h"
#include "core/session/u_FileActions.h"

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
};

struct TUpdateRunHooks {
    std::function<std::string()> productName;
    std::function<void(double)> setLastSession;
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
    void RaiseIndexes(TUpdateDefinities& set);
    void RunPhase(TUpdateDefinities& set, int& fileCounter, int totalFiles, TProcessPhase phase,
                  const char* packageLine);
    void ShowFileProgress(int fileCounter, int totalFiles, TProcessPhase phase,
                          const TFileItem& entry);

    TSessionState& state_;
    IFileItemProcessor& files_;
    TUpdateRunHooks hooks_;
    int64_t progress_ = 0;
    int64_t progressMax_ = 0;
    uint32_t etaStart_ = 0;
    uint32_t etaRefresh_ = 0;
};

}  // namespace tresk
