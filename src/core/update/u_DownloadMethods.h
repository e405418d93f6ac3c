// The transfer of a download method: one HTTP GET of a URL into an open file, with the
// method's proxy, progress, abort and limits. Failures are platform::ETransferError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/trust/Signature.h"
#include "platform/Transfer.h"
#include "platform/TransferError.h"

namespace tresk {

struct TFetchOptions {
    platform::TransferProxy proxy;
    // Proxy access without a proxy name: the environment must name one.
    bool requireEnvironmentProxy = false;
    // No byte for this long ends the transfer.
    int readTimeoutMs = 10'000;
    // A body beyond this fails the transfer, so an endless answer cannot fill the disk.
    uint64_t maxBytes = uint64_t{64} * 1024 * 1024;
    std::function<void(size_t bytes)> onReceive;
    std::function<bool()> aborted;
    std::string caFile;  // a site's own certificate authority; empty: the system's
    // Fed the body as it arrives (started anew with each call), so that checking the file
    // takes no second pass over it.
    TSha256* hash = nullptr;
};

// GETs url into fd from its start (the file is emptied first). Any status is returned
// with its reason; the caller decides what counts.
platform::TransferResponse FetchUrlToFile(const std::string& url, int fd,
                                          const TFetchOptions& options);

}  // namespace tresk
