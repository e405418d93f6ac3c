// The transfers of the download methods: an HTTP GET of one URL into an open file, with
// the method's proxy, progress, abort and limits; failures typed by their category.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/common/Exception.h"

namespace tresk {

// An error status from the server: another attempt may succeed.
class EHttpStatusError : public Exception {
public:
    EHttpStatusError(long status, const std::string& reason)
        : Exception(Format("HTTP/1.1 %d %s", status, reason), "EIdHTTPProtocolException"),
          status_(status),
          reason_(reason) {}
    long Status() const { return status_; }
    const std::string& Reason() const { return reason_; }

private:
    long status_;
    std::string reason_;
};

// No usable answer (connection, name, time-out, stall, too large, interrupted): another
// attempt may succeed.
class ETransportError : public Exception {
public:
    explicit ETransportError(const std::string& message) : Exception(message, "EIdSocketError") {}
};

enum class TProxyMode {
    pmNone,            // direct, also when the environment names a proxy
    pmExplicit,        // the given server
    pmEnvironment,     // the environment's proxy when there is one
    pmEnvironmentOnly  // the environment's proxy; without one the transfer fails
};

struct TFetchOptions {
    TProxyMode proxyMode = TProxyMode::pmNone;
    std::string proxyServer;  // pmExplicit
    int32_t proxyPort = -1;
    std::string proxyUser;
    std::string proxyPassword;
    // No byte for this long ends the transfer.
    int readTimeoutMs = 10'000;
    // A body beyond this is a transport failure, so an endless answer cannot fill the disk.
    int64_t maxBytes = 0;
    std::function<void(size_t bytes)> onReceive;
    std::function<bool()> aborted;
};

struct TFetchResult {
    long status = 0;
    std::string reason;
    int64_t bytes = 0;
};

// GETs url into fd from its current start (the file is truncated first). Follows at most
// five redirects, http and https only. Returns the final status with its reason (any
// status; the caller decides); raises ETransportError when no answer came, and
// EInOutError when the file cannot be written.
TFetchResult FetchUrlToFile(const std::string& url, int fd, const TFetchOptions& options);

}  // namespace tresk
