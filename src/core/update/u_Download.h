// The download phase of one file entry: the transfer by the configured method into the
// private download folder, up to three HTTP attempts, the progress, the content check.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/common/u_Settings.h"
#include "core/service/ProxySupport.h"
#include "core/update/DownloadsAhead.h"
#include "core/update/SessionState.h"
#include "core/update/SynchedThreads.h"
#include "core/update/u_DownloadFolder.h"
#include "core/update/u_DownloadMethods.h"
#include "platform/Transfer.h"

namespace tresk {

class TFileItem;

// An answer may differ from the size the definitions give, but not without bound: four
// times that size and this much more ends an endless answer long before the disk is full.
constexpr uint64_t kBodySlackBytes = uint64_t{64} * 1024 * 1024;

class TFileDownloader {
public:
    // Reads the download settings and the proxy settings for the run it serves.
    TFileDownloader(TSessionState& state, TDownloadCopies& copies,
                    std::function<std::string()> productName, uint64_t bodySlack = kBodySlackBytes);

    // For a due entry with a source URL: fetch (unless it is to be deleted), then check.
    // Raises when the file could not be fetched or its content does not match.
    void DownloadPhase(TFileItem& entry);

    // The entries the download phase fetches, in order, so that the transfers of the next
    // small files can start while one is fetched; empty: none any more.
    void PlanAhead(std::vector<const TFileItem*> entries) { ahead_.Plan(std::move(entries)); }

    // Reports through the operation state and the last message, never by raising.
    void _DownloadFile(TFileItem& entry);
    // Up to three GETs into the open file; true on success, raises when all failed.
    bool TryDownloadFromHTTP(const TFetchOptions& options, std::string& url, int fd);
    bool CanCreateFile(const std::string& path);
    // CanCreateFile once per folder and run: the first file's probe speaks for the rest.
    bool CanCreateFileIn(const std::string& folder, const std::string& path);
    void DownloadInterceptReceive(size_t bytes, bool onUserInterfaceThread);

private:
    template <typename... Args>
    void DiagLog(const std::string& format, const Args&... args);
    void CheckContent(TFileItem& entry);
    void ShowPerFile();
    bool Transfer(const TFileItem& entry, const std::string& url, const std::string& target);
    // What a transfer of the entry asks for, the same for its turn and for a start ahead.
    TFetchOptions RequestOptions(const TFileItem& entry);
    std::unique_ptr<platform::TransferAhead> StartAhead(const TFileItem& entry);

    TSessionState& state_;
    TDownloadCopies& copies_;
    const TDownloadSettings settings_;
    const TProxySettings proxy_;
    std::function<std::string()> productName_;
    uint64_t bodySlack_;
    TSimpleThread worker_;
    // Written by the waiting thread before the worker starts; the worker only reads them.
    bool onWorker_ = false;
    int64_t perFileMax_ = 0;
    // The worker's digest of the body it received, taken over after the join.
    TSha256 received_;
    bool receivedWhole_ = false;
    // The run's downloads one after another over the connections of the ones before.
    platform::TransferChannel channel_;
    // After the channel, so that its transfers end before it.
    TDownloadsAhead ahead_;
    // Download folders where a probe could create a file in this run.
    std::set<std::string> creatableFolders_;
    bool displayed_ = false;
    uint32_t lastDisplay_ = 0;
};

}  // namespace tresk
