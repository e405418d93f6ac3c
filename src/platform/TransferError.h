// The failure of an HTTP transfer, in the three kinds its callers treat differently: the
// server answered with an error status, the transfer itself failed, or something else did.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace tresk::platform {

enum class TransferFailure {
    HttpStatus,  // an answer whose status was not accepted
    Transport,   // connection, name, time-out, stall, size cap, redirects, interruption
    Other,       // the receiving side (a sink that cannot write) or the set-up
};

class ETransferError : public Exception {
public:
    ETransferError(TransferFailure kind, const std::string& message)
        : Exception(message, "ETransferError"), kind_(kind) {}

    // Message: "The requested URL returned error: 404 Not Found".
    static ETransferError HttpStatus(long status, const std::string& reason);
    // A transport failure because the caller asked to stop.
    static ETransferError Aborted();
    // A transport failure because there is no network: no name resolves, no route leads out.
    static ETransferError NoNetwork(const std::string& message);
    // A transport failure because the body outgrew maxBytes, or its announced size (when
    // given, 0 or more) did; refusedBytes arrived but never reached the sink. Message: "The
    // answer is larger than <maxBytes> bytes".
    static ETransferError OverCap(uint64_t maxBytes, int64_t announcedBytes, uint64_t refusedBytes);

    TransferFailure Kind() const { return kind_; }
    long Status() const { return status_; }  // HttpStatus only
    const std::string& Reason() const { return reason_; }
    bool WasAborted() const { return aborted_; }
    bool NetworkMissing() const { return noNetwork_; }
    bool WasOverCap() const { return overCap_; }
    // The body's size as the server announced it; -1: not announced (or not an OverCap).
    int64_t AnnouncedBytes() const { return announcedBytes_; }
    // Body bytes that arrived beyond those the sink took (OverCap only).
    uint64_t RefusedBytes() const { return refusedBytes_; }

private:
    TransferFailure kind_;
    long status_ = 0;
    std::string reason_;
    bool aborted_ = false;
    bool noNetwork_ = false;
    bool overCap_ = false;
    int64_t announcedBytes_ = -1;
    uint64_t refusedBytes_ = 0;
};

// The text of an error status, as ETransferError::HttpStatus words it.
std::string HttpStatusMessage(long status, const std::string& reason);

}  // namespace tresk::platform
