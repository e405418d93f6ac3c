#include "core/update/u_DownloadMethods.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/update/Sha256Pipe.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

namespace tresk {

namespace {

using platform::ETransferError;
using platform::TransferFailure;

constexpr long kPartialContent = 206;
// A body beyond this is hashed on a thread of its own; a smaller one costs less inline
// than a thread does.
constexpr uint64_t kInlineHashBytes = uint64_t{4} << 20;
constexpr long kRangeNotSatisfiable = 416;

bool EnvironmentNamesProxy(const std::string& url) {
    const bool https = url.rfind("https:", 0) == 0;
    for (const char* name : {https ? "https_proxy" : "http_proxy",
                             https ? "HTTPS_PROXY" : "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

[[noreturn]] void RaiseFileError() {
    throw ETransferError(TransferFailure::Other, std::strerror(errno));
}

// The end of the file, which also leaves the position there; a description of the file
// would also fetch its identity, which is no cheap question on every system.
uint64_t SizeOf(int fd) {
    const int64_t end = platform::SeekFile(fd, 0, SEEK_END);
    if (end < 0) RaiseFileError();
    return static_cast<uint64_t>(end);
}

// A fresh file is left alone: truncating one makes ext4 flush the whole file at its close.
void EmptyFile(int fd) {
    if ((SizeOf(fd) > 0 && !platform::TruncateFile(fd, 0)) ||
        platform::SeekFile(fd, 0, SEEK_SET) != 0) {
        RaiseFileError();
    }
}

// The digest of a resumed file covers the bytes it already holds; they are read once,
// before the rest arrives, and the file is then positioned after them.
void HashExistingPart(int fd, uint64_t bytes, TSha256* hash) {
    if (hash) {
        std::vector<char> buffer(1 << 20);
        uint64_t done = 0;
        while (done < bytes) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(buffer.size(), bytes - done));
            const int64_t n = platform::ReadAt(fd, buffer.data(), want, static_cast<int64_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) RaiseFileError();
            hash->Update(buffer.data(), static_cast<size_t>(n));
            done += static_cast<uint64_t>(n);
        }
    }
    if (platform::SeekFile(fd, static_cast<int64_t>(bytes), SEEK_SET) < 0) RaiseFileError();
}

// "bytes 100-199/200": 100. Anything else: not the start of a range.
int64_t RangeStart(const std::string& contentRange) {
    if (contentRange.rfind("bytes ", 0) != 0) return -1;
    char* end = nullptr;
    const long long start = std::strtoll(contentRange.c_str() + 6, &end, 10);
    return end != contentRange.c_str() + 6 && *end == '-' ? start : -1;
}

// A weak ETag says nothing about the bytes, so it cannot join two answers together.
std::string ValidatorOf(const std::vector<std::string>& headers) {
    const std::string etag = platform::HeaderValue(headers, "ETag");
    if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
    return platform::HeaderValue(headers, "Last-Modified");
}

// ranged: the request goes on after the held bytes of the answer with resume's validator.
platform::TransferRequest RequestFor(const std::string& url, const TFetchOptions& options,
                                     bool ranged, uint64_t held) {
    platform::TransferRequest request;
    request.url = url;
    request.proxy = options.proxy;
    request.caFile = options.caFile;
    request.limits = FetchLimits(options, ranged ? held : 0);
    request.headers = {"User-Agent: TreskUpdater"};
    if (ranged) {
        request.headers.push_back("Range: bytes=" + std::to_string(held) + "-");
        // A file changed on the server since is sent whole instead of spliced on.
        request.headers.push_back("If-Range: " + options.resume->validator);
    }
    return request;
}

platform::TransferResponse Fetch(const std::string& url, int fd, const TFetchOptions& options) {
    TResumePoint* const resume = options.resume;
    const uint64_t held = SizeOf(fd);
    // A part that fills the cap leaves nothing to go on with: the file comes whole.
    const bool ranged = resume && !resume->validator.empty() && held > 0 && held < options.maxBytes;
    if (!ranged) EmptyFile(fd);
    const platform::TransferRequest request = RequestFor(url, options, ranged, held);
    if (options.hash) *options.hash = TSha256();
    // Hashed inline at first; once the body shows itself large, on a thread of its own.
    std::optional<TSha256Pipe> pipe;
    uint64_t hashedInline = 0;

    platform::TransferHandlers handlers;
    bool told = false;
    // Decides, once the answer is known, where its bytes go: after the part the file holds
    // when the server continues it, from the start otherwise.
    const auto begin = [&](long status, const std::vector<std::string>& headers) {
        told = true;
        if (status == kPartialContent) {
            if (!ranged || RangeStart(platform::HeaderValue(headers, "Content-Range")) !=
                               static_cast<int64_t>(held)) {
                if (resume) resume->validator.clear();
                throw EInOutError("Het deel dat de server stuurt sluit niet aan");
            }
            HashExistingPart(fd, held, options.hash);
        } else if (ranged) {
            EmptyFile(fd);
        }
        if (!resume) return;
        // The file now holds bytes of this answer: only a successful one can be continued.
        resume->validator = status == 200 || status == kPartialContent ? ValidatorOf(headers) : "";
        if (resume->onValidator) resume->onValidator(resume->validator);
    };
    handlers.answer = begin;
    handlers.sink = [fd, &options, &pipe, &hashedInline](std::string_view bytes) {
        if (!platform::WriteAll(fd, bytes)) throw EInOutError(std::strerror(errno));
        if (options.hash) {
            if (!pipe && hashedInline >= kInlineHashBytes) pipe.emplace(*options.hash);
            if (pipe) {
                pipe->Update(bytes);
            } else {
                options.hash->Update(bytes.data(), bytes.size());
                hashedInline += bytes.size();
            }
        }
        if (options.onReceive) options.onReceive(bytes.size());
    };
    handlers.abort = options.aborted;
    std::optional<platform::TransferResponse> taken;
    if (options.ahead && options.ahead->Serves(request)) taken = options.ahead->Take(handlers);
    platform::TransferResponse response =
        taken             ? std::move(*taken)
        : options.channel ? platform::RunTransfer(*options.channel, request, handlers)
                          : platform::RunTransfer(request, handlers);
    if (!told) begin(response.status, response.headers);
    if (pipe) pipe->Finish();
    return response;
}

}  // namespace

platform::TransferResponse FetchUrlToFile(const std::string& url, int fd,
                                          const TFetchOptions& options) {
    if (options.requireEnvironmentProxy && !EnvironmentNamesProxy(url)) {
        throw ETransferError(TransferFailure::Transport, "Er is geen proxyserver ingesteld");
    }
    platform::TransferResponse response = Fetch(url, fd, options);
    // The part held may be the whole file already (a run stopped before it used it), or
    // no longer fit: the file is fetched whole.
    if (response.status == kRangeNotSatisfiable && options.resume) {
        options.resume->validator.clear();
        response = Fetch(url, fd, options);
    }
    return response;
}

std::unique_ptr<platform::TransferAhead> FetchAhead(const std::string& url,
                                                    const TFetchOptions& options,
                                                    uint64_t keepBytes) {
    if (!options.channel) return nullptr;
    if (options.requireEnvironmentProxy && !EnvironmentNamesProxy(url)) return nullptr;
    try {
        return std::make_unique<platform::TransferAhead>(
            *options.channel, RequestFor(url, options, false, 0), keepBytes);
    } catch (const ETransferError&) {
        return nullptr;
    }
}

bool FetchedWhole(const platform::TransferResponse& response) {
    return response.status == 200 || response.status == kPartialContent;
}

platform::TransferLimits FetchLimits(const TFetchOptions& options, uint64_t held) {
    platform::TransferLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(options.readTimeoutMs);
    limits.stallTimeout = std::chrono::milliseconds(options.readTimeoutMs);
    limits.maxBodyBytes = options.maxBytes - std::min(held, options.maxBytes);
    limits.maxReceiveBytesPerSecond = options.maxBytesPerSecond;
    limits.floorBytesPerSecond = options.floorBytesPerSecond;
    limits.floorWindow = options.floorWindow;
    // A capped transfer must not look stalled by its own cap.
    if (options.maxBytesPerSecond > 0) {
        limits.floorBytesPerSecond =
            std::min(limits.floorBytesPerSecond, options.maxBytesPerSecond / 4);
    }
    return limits;
}

}  // namespace tresk
