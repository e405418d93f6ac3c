/*
 * Downloads one URL into an already open file descriptor through libcurl. FetchUrlToFile truncates
 * the file, configures a handle and shares one Sink among three callbacks. OnBody writes the body
 * and counts it against the limit, OnHeader keeps the reason phrase of each status line, and
 * OnProgress checks for an abort and for a stall. After the transfer, the flags the callbacks set
 * are examined before libcurl's result code. That way the raised error names the actual cause
 * instead of libcurl's generic write or callback failure.
 */
#include "core/session/u_DownloadMethods.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/service/Curl.h"
#include "platform/FileDescriptor.h"

namespace tresk {

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kDefaultProxyPort = 80;
constexpr long kMaxRedirects = 5;

// Per-transfer state shared by the callbacks. Each flag records why a callback stopped the
// transfer, so the caller can raise the matching error.
struct Sink {
    int fd = -1;
    const TFetchOptions* options = nullptr;
    int64_t bytes = 0;
    bool overLimit = false;
    bool writeFailed = false;
    int writeErrno = 0;
    bool aborted = false;
    bool stalled = false;
    Clock::time_point lastProgress = Clock::now();
    curl_off_t lastDown = 0;
    std::string reason;
};

// Returning fewer bytes than were delivered makes libcurl end the transfer. For example, with
// maxBytes 1000 and 900 bytes already written, a 200-byte chunk gives 1100 > 1000: overLimit is
// set and none of that chunk is written.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->options->maxBytes > 0 &&
        sink->bytes + static_cast<int64_t>(bytes) > sink->options->maxBytes) {
        sink->overLimit = true;
        return 0;
    }
    if (!platform::WriteAll(sink->fd, std::string_view(data, bytes))) {
        sink->writeFailed = true;
        sink->writeErrno = errno;
        return 0;
    }
    sink->bytes += static_cast<int64_t>(bytes);
    if (sink->options->onReceive) sink->options->onReceive(bytes);
    return bytes;
}

// Header lines arrive one at a time, so the status line of each redirect overwrites the reason and
// the last one wins. "HTTP/1.1 404 Not Found\r\n" gives "Not Found"; "HTTP/2 200\r\n" has no
// second space and gives an empty reason.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        const size_t code = line.find(' ');
        const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
        sink->reason = reason == std::string::npos ? std::string() : line.substr(reason + 1);
        while (!sink->reason.empty() && (sink->reason.back() == '\r' || sink->reason.back() == '\n')) {
            sink->reason.pop_back();
        }
    }
    return size * count;
}

// Called by libcurl several times a second, also while nothing arrives: the place for the
// user's interruption and for a server that stops sending.
int OnProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->options->aborted && sink->options->aborted()) {
        sink->aborted = true;
        return 1;
    }
    const Clock::time_point now = Clock::now();
    // Any change in the downloaded count restarts the stall clock. With readTimeoutMs at 10000,
    // ten seconds at the same count mark the transfer stalled. A nonzero return makes libcurl
    // abort the transfer.
    if (downNow != sink->lastDown) {
        sink->lastDown = downNow;
        sink->lastProgress = now;
        return 0;
    }
    if (now - sink->lastProgress < std::chrono::milliseconds(sink->options->readTimeoutMs)) {
        return 0;
    }
    sink->stalled = true;
    return 1;
}

template <typename T>
void Set(CURL* handle, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) throw ETransportError(curl_easy_strerror(code));
}

// Checks the scheme's proxy variable and all_proxy, each in lower and upper case. A set but empty
// value counts as unset.
bool EnvironmentNamesProxy(const std::string& url) {
    const bool https = url.rfind("https:", 0) == 0;
    for (const char* name : {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : "HTTP_PROXY",
                             "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

void SetProxy(CURL* handle, const std::string& url, const TFetchOptions& options) {
    switch (options.proxyMode) {
        case TProxyMode::pmNone:
            // An empty proxy string makes libcurl connect directly, even when the environment
            // names a proxy.
            Set(handle, CURLOPT_PROXY, "");
            break;
        case TProxyMode::pmExplicit:
            Set(handle, CURLOPT_PROXY, options.proxyServer.c_str());
            Set(handle, CURLOPT_PROXYPORT,
                options.proxyPort >= 0 ? static_cast<long>(options.proxyPort) : kDefaultProxyPort);
            // An empty no-proxy list sends every host through the given server, regardless of any
            // exemptions in the environment.
            Set(handle, CURLOPT_NOPROXY, "");
            if (!options.proxyUser.empty()) {
                Set(handle, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
                Set(handle, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
                Set(handle, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
            }
            break;
        case TProxyMode::pmEnvironment:
            break;  // libcurl reads the environment itself
        case TProxyMode::pmEnvironmentOnly:
            if (!EnvironmentNamesProxy(url)) {
                throw ETransportError("Er is geen proxyserver ingesteld");
            }
            break;
    }
}

}  // namespace

TFetchResult FetchUrlToFile(const std::string& url, int fd, const TFetchOptions& options) {
    // Truncating and rewinding lets a retry reuse the same descriptor and start from an empty
    // file.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        throw EInOutError(std::strerror(errno));
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.fd = fd;
    sink.options = &options;
    CurlEasy easy = NewCurlEasy();
    CURL* handle = easy.get();
    Set(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_URL, url.c_str());
    // Only http and https are allowed, both for the first request and for every redirect.
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Set(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    Set(handle, CURLOPT_USERAGENT, "TreskUpdater");
    // readTimeoutMs also bounds how long the connection may take to open.
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.readTimeoutMs));
    SetProxy(handle, url, options);
    Set(handle, CURLOPT_NOPROGRESS, 0L);
    Set(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Set(handle, CURLOPT_XFERINFODATA, &sink);
    Set(handle, CURLOPT_WRITEFUNCTION, OnBody);
    Set(handle, CURLOPT_WRITEDATA, &sink);
    Set(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    Set(handle, CURLOPT_HEADERDATA, &sink);
    if (options.maxBytes > 0) {
        Set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    }

    const CURLcode code = curl_easy_perform(handle);
    // The checks run in a fixed priority: write failure, user abort, size limit, stall, then
    // libcurl's own error text.
    if (sink.writeFailed) throw EInOutError(std::strerror(sink.writeErrno));
    if (sink.aborted) throw ETransportError("De overdracht is onderbroken");
    if (sink.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        throw ETransportError(Format("Het antwoord is groter dan %d bytes",
                                     static_cast<long long>(options.maxBytes)));
    }
    if (sink.stalled) {
        throw ETransportError(
            Format("Geen gegevens ontvangen gedurende %d ms", options.readTimeoutMs));
    }
    if (code != CURLE_OK) throw ETransportError(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    TFetchResult result;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.reason = sink.reason;
    result.bytes = sink.bytes;
    return result;
}

}  // namespace tresk
