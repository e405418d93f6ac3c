#include "platform/Transfer.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/Curl.h"
#include "platform/RateGate.h"
#include "platform/TransferError.h"
#include "platform/TransferWatch.h"

namespace tresk::platform {

namespace {

// An HTTP proxy given without a port is asked on port 80, as the Windows clients do.
constexpr long kDefaultProxyPort = 80;

// libcurl's default of 16 KiB costs a receive, a write and a poll per 16 KiB: on a fast
// link those calls, not the bytes, set the pace of a large download.
constexpr long kReceiveBufferBytes = 256 * 1024;

// Under a rate ceiling a read takes a tenth of a second's bytes, so that the pauses
// between them are short and no burst goes down a thin line.
long ReceiveBufferBytes(const TransferLimits& limits) {
    constexpr uint64_t kSmallest = 1024;
    if (limits.maxReceiveBytesPerSecond == 0) return kReceiveBufferBytes;
    return static_cast<long>(
        std::clamp<uint64_t>(limits.maxReceiveBytesPerSecond / 10, kSmallest, kReceiveBufferBytes));
}

// What the callbacks share with the transfer loop.
struct Receiver {
    Receiver(const TransferRequest& forRequest, const TransferHandlers& withHandlers)
        : request(forRequest), handlers(withHandlers) {}

    const TransferRequest& request;
    const TransferHandlers& handlers;
    long status = 0;  // of the last status line seen
    std::string reason;
    uint64_t headerBytes = 0;
    uint64_t bodyBytesSeen = 0;            // also those refused
    uint64_t bodyBytes = 0;                // taken by the sink
    std::vector<std::string> headerLines;  // of the last answer
    bool answerTold = false;
    // With a rate ceiling: the gate, and the total a piece held back would make (0: none).
    std::optional<RateGate> gate;
    uint64_t heldBack = 0;
    bool refusedStatus = false;
    bool overCap = false;
    std::exception_ptr handlerFailure;
};

// A name that does not resolve, or a network the system has no route to, says that this
// computer is not connected; a server that refuses or does not answer says nothing of that.
bool NetworkMissing(CURL* easy, CURLcode result) {
    if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY) return true;
    if (result != CURLE_COULDNT_CONNECT) return false;
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    return osError == ENETUNREACH || osError == ENETDOWN;
}

std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

void TrimLineEnd(std::string& text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

// Keeps code and reason of the last status line (a redirect or a proxy's 407 precedes the
// real answer).
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& receiver = *static_cast<Receiver*>(user);
    const size_t bytes = size * count;
    receiver.headerBytes += bytes;
    const std::string_view line(data, bytes);
    if (line.substr(0, 5) != "HTTP/") {
        std::string header(line);
        TrimLineEnd(header);
        if (!header.empty()) receiver.headerLines.push_back(std::move(header));
        return bytes;
    }
    receiver.headerLines.clear();
    const size_t code = line.find(' ');
    if (code == std::string_view::npos) return bytes;
    const size_t reason = line.find(' ', code + 1);
    receiver.status = std::strtol(std::string(line.substr(code + 1, 3)).c_str(), nullptr, 10);
    receiver.reason = reason == std::string_view::npos ? "" : std::string(line.substr(reason + 1));
    TrimLineEnd(receiver.reason);
    return bytes;
}

// Returning fewer bytes than offered makes libcurl end the transfer; a piece that comes
// before the rate ceiling allows it is paused, and libcurl offers it again once the
// transfer loop lets it go on.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& receiver = *static_cast<Receiver*>(user);
    const size_t bytes = size * count;
    if (receiver.gate &&
        receiver.gate->AllowedAt(receiver.bodyBytes + bytes) > RateGate::Clock::now()) {
        receiver.heldBack = receiver.bodyBytes + bytes;
        return CURL_WRITEFUNC_PAUSE;
    }
    receiver.bodyBytesSeen += bytes;
    if (receiver.request.requireOk && receiver.status != 200) {
        receiver.refusedStatus = true;
        return 0;
    }
    if (receiver.bodyBytes + bytes > receiver.request.limits.maxBodyBytes) {
        receiver.overCap = true;
        return 0;
    }
    try {
        if (!receiver.answerTold && receiver.handlers.answer) {
            receiver.handlers.answer(receiver.status, receiver.headerLines);
        }
        receiver.answerTold = true;
        if (receiver.handlers.sink) receiver.handlers.sink(std::string_view(data, bytes));
        receiver.bodyBytes += bytes;
        if (receiver.handlers.progress) receiver.handlers.progress(receiver.bodyBytes);
    } catch (...) {
        receiver.handlerFailure = std::current_exception();
        return 0;
    }
    return bytes;
}

template <typename T>
void Set(CURL* handle, CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) throw ETransferError(TransferFailure::Other, curl_easy_strerror(code));
}

void SetProxy(CURL* handle, const TransferProxy& proxy) {
    switch (proxy.kind) {
        case TransferProxy::Kind::None:
            Set(handle, CURLOPT_PROXY, "");  // also no proxy from the environment
            return;
        case TransferProxy::Kind::Server:
            Set(handle, CURLOPT_PROXY, proxy.server.c_str());
            Set(handle, CURLOPT_PROXYPORT, kDefaultProxyPort);
            Set(handle, CURLOPT_NOPROXY, "");  // the settings decide, not the environment
            break;
        case TransferProxy::Kind::Environment:
            break;
    }
    if (!proxy.userName.empty()) {
        Set(handle, CURLOPT_PROXYUSERNAME, proxy.userName.c_str());
        Set(handle, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        Set(handle, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
}

// Everything the handle points to (request, headers, receiver, error buffer) outlives it.
void Configure(CURL* handle, const TransferRequest& request, const CurlHeaderList& headers,
               Receiver& receiver, char* errorBuffer) {
    const TransferLimits& limits = request.limits;
    Set(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_URL, request.url.c_str());
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    Set(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
    if (request.method == TransferMethod::Post) {
        Set(handle, CURLOPT_POST, 1L);
        Set(handle, CURLOPT_POSTFIELDS, request.body.data());
        Set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        Set(handle, CURLOPT_HTTPGET, 1L);
    }
    Set(handle, CURLOPT_HTTPHEADER, headers.get());
    SetProxy(handle, request.proxy);
    Set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) Set(handle, CURLOPT_CAINFO, request.caFile.c_str());
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    Set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    Set(handle, CURLOPT_BUFFERSIZE, ReceiveBufferBytes(limits));
    Set(handle, CURLOPT_WRITEFUNCTION, OnBody);
    Set(handle, CURLOPT_WRITEDATA, &receiver);
    Set(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    Set(handle, CURLOPT_HEADERDATA, &receiver);
}

uint64_t BytesMoved(CURL* handle, const Receiver& receiver) {
    curl_off_t sent = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    return receiver.headerBytes + receiver.bodyBytesSeen + static_cast<uint64_t>(sent);
}

bool AbortAsked(const TransferHandlers& handlers) {
    if (!handlers.abort) return false;
    try {
        return handlers.abort();
    } catch (...) {
        throw ETransferError(TransferFailure::Other, MessageOf(std::current_exception()));
    }
}

// Runs libcurl until the transfer ends, asking for an abort and checking the stall limits
// at least every poll interval. Returns libcurl's result.
// A piece held back by the rate ceiling goes on once its time has come; until then the
// loop waits no longer than that.
std::chrono::milliseconds ReleaseHeldBack(CURL* handle, Receiver& receiver,
                                          std::chrono::milliseconds wait) {
    if (receiver.heldBack == 0) return wait;
    const auto due = receiver.gate->AllowedAt(receiver.heldBack);
    const auto now = RateGate::Clock::now();
    if (due > now) {
        return std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }
    receiver.heldBack = 0;
    const CURLcode resumed = curl_easy_pause(handle, CURLPAUSE_CONT);
    if (resumed != CURLE_OK) {
        throw ETransferError(TransferFailure::Other, curl_easy_strerror(resumed));
    }
    return std::chrono::milliseconds(0);
}

CURLcode Drive(CURLM* multi, CURL* handle, const TransferRequest& request,
               const TransferHandlers& handlers, Receiver& receiver) {
    const TransferLimits& limits = request.limits;
    TransferWatch watch(limits.stallTimeout, limits.floorBytesPerSecond, limits.floorWindow,
                        TransferWatch::Clock::now());
    for (;;) {
        int running = 0;
        CURLMcode state = curl_multi_perform(multi, &running);
        if (state != CURLM_OK) {
            throw ETransferError(TransferFailure::Other, curl_multi_strerror(state));
        }
        if (running == 0) break;
        if (AbortAsked(handlers)) throw ETransferError::Aborted();
        switch (watch.Observe(BytesMoved(handle, receiver), TransferWatch::Clock::now())) {
            case TransferWatch::Verdict::Silent:
                throw ETransferError(TransferFailure::Transport,
                                     "The transfer stalled: nothing received for " +
                                         std::to_string(limits.stallTimeout.count()) + " ms");
            case TransferWatch::Verdict::TooSlow:
                throw ETransferError(TransferFailure::Transport,
                                     "The transfer stalled: slower than " +
                                         std::to_string(limits.floorBytesPerSecond) +
                                         " bytes per second over " +
                                         std::to_string(limits.floorWindow.count()) + " ms");
            case TransferWatch::Verdict::Moving:
                break;
        }
        const auto wait = ReleaseHeldBack(handle, receiver, limits.pollInterval);
        state = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        if (state != CURLM_OK) {
            throw ETransferError(TransferFailure::Other, curl_multi_strerror(state));
        }
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    return result;
}

}  // namespace

std::string HeaderValue(const std::vector<std::string>& headers, std::string_view name) {
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        const bool named =
            colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0;
        if (!named) continue;
        const size_t begin = line.find_first_not_of(" \t", colon + 1);
        if (begin == std::string::npos) return {};
        return line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
    }
    return {};
}

struct TransferChannel::Handles {
    // The multi handle holds the connections an ended transfer leaves open; the easy
    // handle keeps the name and TLS session caches.
    CurlMulti multi = NewCurlMulti();
    CurlEasy easy = NewCurlEasy();
};

TransferChannel::TransferChannel() : handles_(std::make_unique<Handles>()) {}
TransferChannel::~TransferChannel() = default;

TransferResponse RunTransfer(const TransferRequest& request, const TransferHandlers& handlers) {
    TransferChannel channel;
    return RunTransfer(channel, request, handlers);
}

TransferResponse RunTransfer(TransferChannel& channel, const TransferRequest& request,
                             const TransferHandlers& handlers) {
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Receiver receiver(request, handlers);
    if (request.limits.maxReceiveBytesPerSecond > 0) {
        receiver.gate.emplace(request.limits.maxReceiveBytesPerSecond,
                              static_cast<uint64_t>(ReceiveBufferBytes(request.limits)),
                              RateGate::Clock::now());
    }
    CurlHeaderList headers;
    for (const auto& header : request.headers) headers.Add(header);
    // No waiting for a "100 Continue" from servers that never send it.
    if (request.method == TransferMethod::Post) headers.Add("Expect:");
    CURL* const easy = channel.handles().easy.get();
    CURLM* const multi = channel.handles().multi.get();
    // Nothing of an earlier transfer's options (a body, a proxy, a rate) carries over; the
    // connections and caches do. Reset again once this transfer is detached, so that the
    // kept handle points to none of this call's buffers.
    curl_easy_reset(easy);
    struct ForgetOptions {
        CURL* easy;
        ~ForgetOptions() { curl_easy_reset(easy); }
    } forget{easy};
    Configure(easy, request, headers, receiver, errorBuffer);
    const CurlMultiAttachment attachment(multi, easy);

    const CURLcode result = Drive(multi, easy, request, handlers, receiver);
    if (receiver.handlerFailure) {
        throw ETransferError(TransferFailure::Other, MessageOf(receiver.handlerFailure));
    }
    if (receiver.refusedStatus) throw ETransferError::HttpStatus(receiver.status, receiver.reason);
    if (receiver.overCap || result == CURLE_FILESIZE_EXCEEDED) {
        throw ETransferError(
            TransferFailure::Transport,
            "The answer is larger than " + std::to_string(request.limits.maxBodyBytes) + " bytes");
    }
    if (result != CURLE_OK) {
        const std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
        if (NetworkMissing(easy, result)) throw ETransferError::NoNetwork(detail);
        if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE) {
            throw ETransferError(TransferFailure::Transport,
                                 "The server's certificate is not trusted: " + detail);
        }
        throw ETransferError(TransferFailure::Transport, detail);
    }
    TransferResponse response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    response.reason = receiver.reason;
    response.bodyBytes = receiver.bodyBytes;
    response.headers = std::move(receiver.headerLines);
    if (request.requireOk && response.status != 200) {
        throw ETransferError::HttpStatus(response.status, response.reason);
    }
    return response;
}

}  // namespace tresk::platform
