// The update run of the window: the run driver with the per-file units behind it.
#include "core/session/f_Main.h"
#include "core/update/u_Download.h"
#include "core/update/u_ExecSQL.h"
#include "core/update/u_FileActions.h"
#include "core/update/u_ReleaseCheck.h"
#include "core/update/u_UpdateRun.h"

namespace tresk {

namespace {

// One phase of one entry: the due test and the download or the actions.
class TFileItemProcessor : public IFileItemProcessor {
public:
    // Holds references only: the actions, downloader and copies are locals or members that
    // DoExecuteUpdate keeps alive for the whole run. Phases go to the actions with the
    // downloader's DownloadPhase as their download step; planning and expected contents go to the
    // downloader; copies and received hashes come from the shared copies.
    TFileItemProcessor(TFileActions& actions, TFileDownloader& downloader, TDownloadCopies& copies)
        : actions_(actions), downloader_(downloader), copies_(copies) {}

    void ProcessFileItem(TFileItem& entry, TProcessPhase phase) override {
        actions_.ProcessFileItem(entry, phase,
                                 [this](TFileItem& item) { downloader_.DownloadPhase(item); });
    }
    void RunAndWait(const std::string& path) override { actions_.RunAndWait(path); }
    void PlanDownloads(std::vector<const TFileItem*> entries) override {
        downloader_.PlanAhead(std::move(entries));
    }
    std::string DownloadCopy(const TFileItem& entry) override { return copies_.CopyOf(entry); }
    std::string ReceivedSha256(const TFileItem& entry) override {
        return copies_.ReceivedSha256(entry);
    }
    void ExpectContents(TExpectedLookup lookup) override {
        downloader_.ExpectContents(std::move(lookup));
    }

private:
    TFileActions& actions_;
    TFileDownloader& downloader_;
    TDownloadCopies& copies_;
};

}  // namespace

bool Tfrm_Main::DoExecuteUpdate(TUpdateDefinities& set) {
    // Copies from an earlier run are dropped so that none is taken for an entry of this one.
    copies_.Clear();
    auto productName = [this] { return GetProductName(); };
    TFileDownloader downloader(state_, copies_, productName);
    // The actions find an entry's downloaded copy, run its SQL from that copy, and count it as
    // received when its SHA-256 is not empty.
    TFileActions actions(
        state_, [this](const TFileItem& entry) { return copies_.CopyOf(entry); },
        [this](TFileItem& entry) { DoExecSQL(state_, entry, copies_.CopyOf(entry)); },
        [this](const TFileItem& entry) { return !copies_.ReceivedSha256(entry).empty(); });
    TFileItemProcessor processor(actions, downloader, copies_);
    TUpdateRunHooks hooks;
    hooks.productName = productName;
    // The run writes the last session time through SetlaatsteSessie, into the same registry value
    // ShowLastSession reads.
    hooks.setLastSession = [this](double value) { SetlaatsteSessie(value); };
    hooks.pinnedKeys = [] { return PinnedKeys(); };
    TUpdateRun run(state_, processor, hooks);
    return run.DoExecuteUpdate(set);
}

}  // namespace tresk
