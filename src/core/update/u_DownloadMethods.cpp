#include "core/update/u_DownloadMethods.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/FileDescriptor.h"

namespace tresk {

namespace {

bool EnvironmentNamesProxy(const std::string& url) {
    const bool https = url.rfind("https:", 0) == 0;
    for (const char* name : {https ? "https_proxy" : "http_proxy",
                             https ? "HTTPS_PROXY" : "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

platform::TransferResponse FetchUrlToFile(const std::string& url, int fd,
                                          const TFetchOptions& options) {
    using platform::ETransferError;
    using platform::TransferFailure;
    if (options.requireEnvironmentProxy && !EnvironmentNamesProxy(url)) {
        throw ETransferError(TransferFailure::Transport, "Er is geen proxyserver ingesteld");
    }
    // An earlier attempt may have written more than this one will.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        throw ETransferError(TransferFailure::Other, std::strerror(errno));
    }
    platform::TransferRequest request;
    request.url = url;
    request.proxy = options.proxy;
    request.caFile = options.caFile;
    request.limits.connectTimeout = std::chrono::milliseconds(options.readTimeoutMs);
    request.limits.stallTimeout = std::chrono::milliseconds(options.readTimeoutMs);
    request.limits.maxBodyBytes = options.maxBytes;
    request.headers = {"User-Agent: TreskUpdater"};
    platform::TransferHandlers handlers;
    if (options.hash) *options.hash = TSha256();
    handlers.sink = [fd, &options](std::string_view bytes) {
        if (!platform::WriteAll(fd, bytes)) throw EInOutError(std::strerror(errno));
        if (options.hash) options.hash->Update(bytes.data(), bytes.size());
        if (options.onReceive) options.onReceive(bytes.size());
    };
    handlers.abort = options.aborted;
    return platform::RunTransfer(request, handlers);
}

}  // namespace tresk
