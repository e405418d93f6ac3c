// The transfer of a download method: one HTTP GET of a URL into an open file, with the
// method's proxy, progress, abort and limits. Failures are platform::ETransferError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/trust/Signature.h"
#include "platform/Transfer.h"
#include "platform/TransferAhead.h"
#include "platform/TransferError.h"

namespace tresk {

// Where a download that stopped part-way can go on from: the validator of the answer whose
// bytes the file holds. Empty: the file's bytes are of no known answer.
struct TResumePoint {
    std::string validator;  // a strong ETag, else the Last-Modified date
    // Told the validator of each answer before its first byte is written, so that it can
    // be kept beside the file for a later session.
    std::function<void(const std::string& validator)> onValidator;
};

struct TFetchOptions {
    platform::TransferProxy proxy;
    // Proxy access without a proxy name: the environment must name one.
    bool requireEnvironmentProxy = false;
    // No byte for this long ends the transfer.
    int readTimeoutMs = 10'000;
    // A file beyond this fails the transfer, so an endless answer cannot fill the disk; a
    // continued answer may bring what the held part leaves of it.
    uint64_t maxBytes = uint64_t{64} * 1024 * 1024;
    // Less than this rate over the window ends the transfer, and so does running longer than
    // maxBytes take at it (platform::TransferTimeLimit). Under a ceiling (maxBytesPerSecond)
    // the floor is a quarter of it at most, so that a capped transfer is not cut by its cap.
    uint64_t floorBytesPerSecond = 4 * 1024;
    std::chrono::milliseconds floorWindow{std::chrono::seconds(60)};
    std::function<void(size_t bytes)> onReceive;
    std::function<bool()> aborted;
    std::string caFile;  // a site's own certificate authority; empty: the system's
    // Fed the body as it arrives (started anew with each call), so that checking the file
    // takes no second pass over it.
    TSha256* hash = nullptr;
    // Kept connections to reuse; none: a connection of this transfer's own.
    platform::TransferChannel* channel = nullptr;
    // A ceiling on the receiving rate; 0: none.
    uint64_t maxBytesPerSecond = 0;
    // Given: a file that holds the start of the answer with this validator is continued
    // with a range request; the answer then says whether it still fits. Updated with the
    // validator of every answer received.
    TResumePoint* resume = nullptr;
    // The same GET started ahead on the channel: its answer serves a fetch from the file's
    // start in place of a new transfer (once; a retry fetches anew).
    platform::TransferAhead* ahead = nullptr;
};

// GETs url into fd: from its start (the file is emptied first), or after the bytes it
// holds when options.resume allows. Any status is returned with its reason; the caller
// decides what counts (a 206 only ever completes a resumed file).
platform::TransferResponse FetchUrlToFile(const std::string& url, int fd,
                                          const TFetchOptions& options);

// The GET that FetchUrlToFile(url, an empty file, options) makes, started on
// options.channel ahead of its turn, keeping up to keepBytes of the answer. Null where that
// call would not reach the server (method 4 without a proxy) or libcurl cannot start it.
std::unique_ptr<platform::TransferAhead> FetchAhead(const std::string& url,
                                                    const TFetchOptions& options,
                                                    uint64_t keepBytes);

// Whether an answer FetchUrlToFile returned left the whole body in the file.
bool FetchedWhole(const platform::TransferResponse& response);

// The limits of the GET that FetchUrlToFile makes when the file holds `held` bytes it goes
// on from (0: it starts from the first byte).
platform::TransferLimits FetchLimits(const TFetchOptions& options, uint64_t held);

}  // namespace tresk
