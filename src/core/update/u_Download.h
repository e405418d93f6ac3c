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
#include "core/update/ExpectedContent.h"
#include "core/update/SessionState.h"
#include "core/update/SynchedThreads.h"
#include "core/update/u_DownloadFolder.h"
#include "core/update/u_DownloadMethods.h"
#include "platform/Transfer.h"
#include "platform/TransferError.h"

namespace tresk {

class TFileItem;

// An answer may differ from the size the definitions give, but not without bound: four
// times that size and this much more ends an endless answer long before the disk is full.
// A file whose content is expected (ExpectContents) gets no slack: its size is exact.
constexpr uint64_t kBodySlackBytes = uint64_t{64} * 1024 * 1024;

class TFileDownloader {
public:
    // What an entry's file must be; null: nothing is known beyond the definitions. Asked on
    // the downloading thread, at each of the entry's transfers (one started ahead included);
    // what it points to stays as it is while the run downloads.

    // Reads the download settings and the proxy settings for the run it serves.
    TFileDownloader(TSessionState& state, TDownloadCopies& copies,
                    std::function<std::string()> productName, uint64_t bodySlack = kBodySlackBytes);

    // From here on a file the lookup knows may not grow past its expected size (a larger
    // answer, announced or not, fails the attempt at once), and each attempt's copy is held
    // to the size and SHA-256 as soon as its body is complete: a copy that differs is
    // removed and the attempt counts as failed. Without a lookup, or where it gives null,
    // the size the definitions give bounds the answer loosely (kBodySlackBytes) and the
    // content is left to the checks after the download.
    void ExpectContents(TExpectedLookup lookup) { expected_ = std::move(lookup); }

    // For a due entry with a source URL: fetch (unless it is to be deleted), then check.
    // Raises when the file could not be fetched or its content does not match.
    void DownloadPhase(TFileItem& entry);

    // The entries the download phase fetches, in order, so that the transfers of the next
    // small files can start while one is fetched; empty: none any more.
    void PlanAhead(std::vector<const TFileItem*> entries) { ahead_.Plan(std::move(entries)); }

    // Reports through the operation state and the last message, never by raising.
    void _DownloadFile(TFileItem& entry);
    // Up to three GETs into the open file; true on success, raises when all failed.
    bool TryDownloadFromHTTP(const TFileItem& entry, const TFetchOptions& options, std::string& url,
                             int fd);
    // What a transfer of the entry asks for, the same for its turn and for a start ahead.
    TFetchOptions RequestOptions(const TFileItem& entry);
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
    std::unique_ptr<platform::TransferAhead> StartAhead(const TFileItem& entry);
    const TExpectedContent* ExpectedFor(const TFileItem& entry) const;
    // After an attempt's transfer ended with the whole answer: takes the digest, and holds
    // the copy to the expected content. False: the copy was refused and emptied.
    bool Accept(const TFileItem& entry, int fd, const TFetchOptions& options);
    // After an attempt failed: the copy of an answer that outgrew the expected size is
    // refused and emptied too.
    void RefuseOverCap(const TFileItem& entry, const platform::ETransferError& failure, int fd,
                       const TFetchOptions& options);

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
    std::string receivedSha256_;
    bool receivedWhole_ = false;
    TExpectedLookup expected_;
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
